// The third step of a pass of the translation search (KIMBIN): the symmetry and normalisation
// members of COTRA that the coefficients and the later steps read.
//
// The operation table holds the stored operations of the group and, for a centrosymmetric one,
// their inverted copies (operation I + NSYMM: rotation -R, translation (1 - t) mod 1); lattice
// centring is not part of it. MULS(I, J) is the operation whose rotation is rotation I times
// rotation J; translations play no part in it. EMIN is put on one of four steps, each with its
// expected mean E^2 above it, and BBB is the constant that makes the expected mean of the
// coefficients zero.
#pragma once

#include <cstdint>

namespace tormex {

struct CotraRecord;
struct CrysaRecord;
struct KimbraHandOver;
struct KimbraSettings;
struct PassScale;
struct PiekRecord;

// Fills EMIN (rounded to its step and written back), EO2AV, BBB, TT, IRR and MULS of COTRA for the
// crystal data of the pass and the scattering fractions of the pass, clears RHO, SH and NPK of PIEK,
// sets the map type of the hand-over to the translation map and lists the values and the
// operations (the multiplication table too under extended print). A product of two rotations
// that is not in the table ends the run.
void KIMBIN(const KimbraSettings& settings, const CrysaRecord& crystal, const PassScale& scale, CotraRecord& COTRA,
            PiekRecord& PIEK, KimbraHandOver& hand_over);

// The step 1..4 of an EMIN (0, 0.5, 1.0, 1.5: the nearest, halves upward); a value below -0.25
// takes the first.
int32_t emin_step(float EMIN);

}  // namespace tormex

// The contact check of the translation search (DISCHK): the candidate shifts of a pass are cut by
// height, and for every shift that stays the atoms of the moved fragment that run into the
// fragment's own symmetry images are counted, with the shortest such distance and the atom pairs
// that coincide by symmetry. The fragment is read afresh from ATOMS.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CotraRecord;
struct CrysaRecord;
struct FragmentAtoms;
struct KimbraSettings;
struct PiekRecord;

// Positions the table of symmetry images holds: (NSYMC - 1) x NLATT x NAT of them. A model with
// more is not checked (each of its shifts is taken as free of contacts).
inline constexpr int32_t kContactImages = 10000;

// The lower-triangular matrix Q that takes a fractional difference to Angstrom in the frame of
// the contact check (z along c, y in the b,c plane): X = Q11 d1, Y = Q21 d1 + Q22 d2,
// Z = Q31 d1 + Q32 d2 + Q33 d3. CELL: a, b, c, alpha, beta, gamma.
Mat33f contact_frame(FSpan<const float> CELL);

// The distance in Angstrom of a fractional difference d in the frame Q, or a negative value when
// it lies beyond DMAX: each Cartesian component is compared with DMAX before the next one is
// formed, and the square with DMAX2, before any square root.
float contact_distance(const Mat33f& Q, const Vec3f& d, float DMAX, float DMAX2);

// The contact check of the shifts 1..NPK of PIEK (highest first) for the fragment of ATOMS on the
// settings' unit, read again into the atom list. ISAME(IS) gets the pairs of
// shift IS closer than 0.63 Angstrom; MXP2 is the length of ISAME (at least NPK). Leaves the
// moved shifts in PIEK.SH, the heights (never rising along the list) in PIEK.RHO, the counts of
// atoms with a bad contact in PIEK.IBOTS, the shortest distances in PIEK.BOTS (999.0: none within
// 3.0 Angstrom) and the shortened list in PIEK.NPK; the fragment of ATOMS is the current atom
// list and ATOMS stays open. Needs COTRA.IRR and COTRA.TT of the pass, and the crystal data of the
// pass (cell, lattice, operator count).
void DISCHK(const KimbraSettings& settings, const CrysaRecord& crystal, FragmentAtoms& atoms, const CotraRecord& COTRA,
            PiekRecord& PIEK, FSpan<int32_t> ISAME, int32_t MXP2);

}  // namespace tormex

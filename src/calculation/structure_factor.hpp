// Structure factors of the current model: the refresh of the model's tables after the atom list
// changed (FCALII), the structure factor of one reflection (FCALC1), one value per symmetry
// equivalent for data expanded to P1 (FCALC2) and the structure factor with each atom's share
// (FCALC7).
//
// The named routines move values between the shared records; the sums over atoms and operators
// are the pure functions below, which the benchmark times and the cross-checks call. Phases are
// taken to 1/10000 of a turn and read from the sine table; no trigonometric function is evaluated
// inside a sum.
#pragma once

#include <cstdint>

#include "calculation/atom_contributions.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/angles.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The grid position of a reflection: truncated point IS, the fraction STLDEL beyond it and the
// nearest point ISS.
struct GridPosition {
    int32_t IS = 1;
    float STLDEL = 0.0f;
    int32_t ISS = 1;
};
GridPosition grid_position(float STL);

// Form factor f0 + f' of each type J = 1..NTYPE whose CELPAR(J) is positive, interpolated at the
// grid position into FFF(J); the other types keep their value.
void interpolate_form_factors(const GridPosition& g, FSpan2<const float> FF, FSpan<const float> CELPAR,
                              int32_t NTYPE, FSpan<float> FFF);

// Translation phase h.t of each operator J = 2..NSYMM with ITRS(J) set, in turns, into ADTRIG(J).
void translation_phases(FSpan<const float> HKL, FSpan2<const float> TSYMM, FSpan<const int32_t> ITRS,
                        int32_t NSYMM, FSpan<float> ADTRIG);

// What the sums of one reflection read besides the atoms: the equivalent indices HKLX(3, NSYMM),
// the translation phases, the form factors at the reflection and the sine table.
struct ReflectionTerms {
    FSpan2<const float> HKLX;
    FSpan<const float> ADTRIG;
    int32_t NSYMM = 1;
    bool centric = false;            // ICENT = 2: the inversion partners are implied
    FSpan<const float> FFF;          // f0 + f' per type at the reflection
    FSpan2<const float> SFAC;        // SFAC(11, J) = f'' of type J
    float STL2 = 0.0f;
    FSpan<const float> SICO;
};

// Individual temperature factors: FAP, FBP summed over atoms 1..NAT and the NSYMM operators,
// without the factor ASYMCL. An anisotropic atom (B22 above zero) has one exponential per
// operator, any other is isotropic with its B; an atom of type 0 contributes nothing.
void sum_individual(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                    float& FAP, float& FBP);

// Overall temperature factor: the same sums with occupancy and form factor only (no B, no f'').
void sum_overall(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                 float& FAP, float& FBP);

// Per-atom sums of the automatic mode: with overall temperature factor TBPOV when KEYT is 1,
// else each atom's own isotropic B; each atom's real share into parts.share_re and, for a
// noncentrosymmetric group, its imaginary share into parts.share_im (rows 1..NAT).
void sum_with_atom_parts(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                         int32_t KEYT, float TBPOV, AtomContributions& parts, float& FAP, float& FBP);

// P1 sum at one index HKL (no translation, no occupancy or temperature factor).
void sum_p1(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, FSpan<const float> HKL,
            FSpan<const float> FFF, FSpan<const float> SICO, float& FAP, float& FBP);

// Phase in degrees, 0 <= phase < 360, of (FAP, FBP); 0 when the amplitude FP is 0.001 or less.
float phase_degrees(float FAP, float FBP, float FP, float degree = kRadiansPerDegree);

// Saved values of the per-reflection routines: form factors of the current reflection per type
// and translation phases per operator, one copy per routine.
struct StructureFactorState {
    FArray<float, 10> FFF;
    FArray<float, 24> ADTRIG;
};
TORMEX_SAVED(StructureFactorState, fcalc1_state);
TORMEX_SAVED(StructureFactorState, fcalc2_state);
TORMEX_SAVED(StructureFactorState, fcalc7_state);

// Refreshes ITAT, CELPAR, PSQ, P1SQ, BPAV (and BP with individual temperature factors), SUMF2P,
// EXPBP and EXPBR for atoms 1..NAT of the atom list; ends the run when STLMAX needs more than
// the tables hold or the cell contents scatter nothing.
void FCALII();

// Structure factor of the reflection in FCALCA (HKLX(., 1), STL, STL2) for the atom list:
// ISS, HKLX, FAP, FBP, FP, PHIP of FCALCA.
void FCALC1(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7);

// Expanded data: amplitude and phase of the P1 model at every new equivalent index, marks for the
// repeats; ISS, HKLX, IDHKL, EPSIL, EPSIL2, FPEXP of FCALCA.
void FCALC2(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7);

// Structure factor with each atom's share, into the rows of the automatic mode's table `parts`
// (row i for atom i of ATXYZ); ETAO2 the scattering power of the whole structure at the
// reflection.
void FCALC7(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7, float& ETAO2, AtomContributions& parts);

}  // namespace tormex

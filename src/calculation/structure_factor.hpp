// Structure factors of the current model: the refresh of the model's tables after the atom list
// changed (FCALII), the structure factor of one reflection (FCALC1), one value per symmetry
// equivalent for data expanded to P1 (FCALC2) and the structure factor with each atom's share
// (FCALC7).
//
// This is the one structure-factor engine of the system: the pass, the automatic R2 mode, the
// Friedel-pair analysis and the calculated reflection file all sum through it. The named routines
// move values between the shared records; the sums over atoms and operators are the pure
// functions below, which the benchmarks time and the cross-checks call. Phases are read from the
// sine table (SineTable); no trigonometric function is evaluated inside a sum.
#pragma once

#include <cstdint>

#include "calculation/atom_contributions.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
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

// What the sums of one reflection read besides the atoms, as views of the caller's arrays: the
// equivalent indices HKLX(3, NSYMM), the translation phases, the form factors at the reflection
// and the sine table. prepare_reflection turns them into the engine's own terms.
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

// ---- The engine ------------------------------------------------------------------------------
//
// Every structure-factor sum of the system runs through the few loops of structure_factor.cpp
// over the terms below, set once per reflection: per operator the rotated indices and the
// translation phase, per type f0 + f' and f'', s^2 and the sine table.

// One operator at one reflection: the rotated indices h R and the translation phase h t in turns.
struct OperatorTerms {
    float h1 = 0.0f, h2 = 0.0f, h3 = 0.0f;
    float t = 0.0f;
};

struct PreparedReflection {
    int32_t NSYMM = 1;
    bool centric = false;
    FArray<OperatorTerms, 24> op;
    FArray<float, 10> f;    // f0 + f' per type
    FArray<float, 10> fpp;  // f'' per type
    float STL2 = 0.0f;
    SineTable sine;
    explicit PreparedReflection(FSpan<const float> SICO) : sine(SICO) {}
};

// The engine's terms from the views of a caller that keeps its own.
PreparedReflection prepare_reflection(const ReflectionTerms& r);

// Rotated indices h R of operator J of the loaded group, as integers (operator 1 is the identity).
Vec3i rotated_indices(const Vec3i& h, int32_t J);

// The operator terms of the reflection HKL (whole numbers) for the loaded group: the rotated
// indices of every operator into p.op and HKLX(., 2..NSYMM) (column 1 is the caller's), and the
// translation phases of the operators ITRS marks (0 for the others). Sets p.NSYMM.
void operator_terms(FSpan<const float> HKL, FSpan2<float> HKLX, PreparedReflection& p);

// The terms of the reflection HKL (whole numbers) at sin(theta)/lambda STL, s^2 = STL2, for the
// loaded group and the model's tables: form factors at the grid position into the saved FFF of
// structure_factor_state (types without model atoms keep their value), the rotated indices of
// every operator into HKLX(., 1..NSYMM) and the translation phases of the operators ITRS marks.
// `centric` says whether the sums take the inversion partners as implied.
PreparedReflection reflection_terms(FSpan<const float> HKL, float STL, float STL2, bool centric, GridPosition& g,
                                    FSpan2<float> HKLX);

// The four sums of a Friedel pair over the atoms and operators with individual temperature
// factors: Fc(h) = |(A + AF, B + BF)| and Fc(-h) = |(A - AF, B - BF)| (times ASYMCL).
struct FriedelPairSums {
    float A = 0.0f, B = 0.0f, AF = 0.0f, BF = 0.0f;
};
FriedelPairSums sum_friedel_pair(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT,
                                 const PreparedReflection& r);

// Individual temperature factors: FAP, FBP summed over atoms 1..NAT and the NSYMM operators,
// without the factor ASYMCL. An anisotropic atom (B22 above zero) has one exponential per
// operator, any other is isotropic with its B; an atom of type 0 contributes nothing.
void sum_individual(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                    float& FAP, float& FBP);
// The same from the views of a caller that keeps its own terms.
void sum_individual(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                    float& FAP, float& FBP);

// Overall temperature factor: the same sums with occupancy and form factor only (no B, no f'').
void sum_overall(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                 float& FAP, float& FBP);

// Per-atom sums of the automatic mode: with overall temperature factor TBPOV when KEYT is 1,
// else each atom's own isotropic B; each atom's real share into parts.share_re and, for a
// noncentrosymmetric group, its imaginary share into parts.share_im (rows 1..NAT).
void sum_with_atom_parts(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const PreparedReflection& r,
                         int32_t KEYT, float TBPOV, AtomContributions& parts, float& FAP, float& FBP);

// P1 sum at one index HKL (no translation, no occupancy or temperature factor).
void sum_p1(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, FSpan<const float> HKL,
            FSpan<const float> FFF, FSpan<const float> SICO, float& FAP, float& FBP);

// Phase in degrees, 0 <= phase < 360, of (FAP, FBP); 0 when the amplitude FP is 0.001 or less.
float phase_degrees(float FAP, float FBP, float FP, float degree = kRadiansPerDegree);

// The saved value of the per-reflection routines (FCALC1, FCALC2, FCALC7 and the pair routine of
// the Friedel-pair analysis): the form factor of each type at the last reflection. A type without
// model atoms is not interpolated and keeps the value it had.
struct StructureFactorState {
    FArray<float, 10> FFF;
};
TORMEX_SAVED(StructureFactorState, structure_factor_state);

// Refreshes ITAT, CELPAR, PSQ, P1SQ, BPAV (and BP with individual temperature factors), SUMF2P,
// EXPBP and EXPBR for atoms 1..NAT of the atom list; ends the run when STLMAX needs more than
// the tables hold or the cell contents scatter nothing.
void FCALII();

// Structure factor of the reflection in FCALCA (HKLX(., 1), STL, STL2) for the atom list:
// ISS, HKLX, FAP, FBP, FP, PHIP of FCALCA.
void FCALC1(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7);

// The structure factor of one reflection for the model: FA and FB the sums over the atoms and
// operators, F the amplitude (with ASYMCL and, with an overall temperature factor, EXPBP(ISS)),
// PHI its phase in degrees and ISS the nearest grid point. FCALC1 gives the same values.
struct CalculatedFactor {
    float FA = 0.0f;
    float FB = 0.0f;
    float F = 0.0f;
    float PHI = 0.0f;
    int32_t ISS = 1;
};

// The structure factor of stored reflection r for atoms 1..min(XDATX.NAT, NAT7) of ATXYZ, with the
// model's tables as FCALII left them. Works in the saved form factors as FCALC1 does; touches no
// other shared record.
CalculatedFactor calculated_factor(const StoredReflection& r, ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT,
                                   int32_t NAT7);

// Expanded data: amplitude and phase of the P1 model at every new equivalent index, marks for the
// repeats; ISS, HKLX, IDHKL, EPSIL, EPSIL2, FPEXP of FCALCA.
void FCALC2(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7);

// The expansion to P1 of one stored reflection as a value: the grid point ISS, epsilon and the
// epsilon of the rotation parts EPSIL2, the repeat marks IDHKL of the equivalents (k: the same as
// copy k, -k: its Friedel mate, 0: new), and per copy J = 1..NSYMM the amplitude and phase in
// degrees, or for a repeat of the earlier copy K the mark -K and the phase of K (at least 0.0001),
// negated for its Friedel mate. FCALC2 gives the same values through FCALCA.
struct ExpandedFactor {
    int32_t ISS = 1;
    float EPSIL = 1.0f;
    float EPSIL2 = 1.0f;
    FArray<int32_t, 24> IDHKL;
    FArray<float, 2, 24> FPEXP;
};

// The expansion of stored reflection r for atoms 1..NAT of ATXYZ, with the model's tables as
// FCALII or FCALCI left them. Works in the saved form factors as FCALC2 does; touches no other
// shared record.
ExpandedFactor expanded_factor(const StoredReflection& r, ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT,
                               int32_t NAT);

// Structure factor with each atom's share, into the rows of the automatic mode's table `parts`
// (row i for atom i of ATXYZ); ETAO2 the scattering power of the whole structure at the
// reflection.
void FCALC7(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7, float& ETAO2, AtomContributions& parts);

}  // namespace tormex

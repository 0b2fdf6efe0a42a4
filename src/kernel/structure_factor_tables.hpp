// The tables every structure-factor sum uses, and the work record of the reflection being
// computed.
//
// FCALX: a sine table over one turn in 10000 steps (and a further quarter turn, so the cosine of
// step k is SICO(k + 2500)); the form factor of each atom type, the temperature terms of the model
// and of the rest of the structure, and the summed squared form factors of the cell contents and
// of the model, all on a grid of sin(theta)/lambda with point IS at (IS - 1) * 0.0025; and the 13
// scattering coefficients of each type.
//
// Look-up rules (every user follows them):
// - phase: step = phase_step(TRIG), sin = SICO(step), cos = SICO(step + 2500);
// - form factor at s: linear interpolation between grid points INT(400 s + 1) and the next;
// - temperature terms and squared sums: at the nearest grid point NINT(400 s + 1);
// - f'' of type J is SFAC(11, J); f' is inside FF.
//
// An atom whose element is not among the cell contents has type index ITAT = 0 after FCALCI and
// belongs in no structure-factor sum.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct FcalxRecord {
    FArray<float, 12500> SICO;
    FArray<float, 500, 10> FF;   // FF(IS, J): form factor of type J, f' included
    FArray<float, 500> EXPBP;    // exp(-BP s^2)
    FArray<float, 500> EXPBR;    // exp(-BR s^2)
    FArray<float, 500> SUMF2;    // sum over types of CELALL(J) FF(IS, J)^2
    FArray<float, 500> SUMF2P;   // sum over types of CELPAR(J) FF(IS, J)^2
    FArray<float, 13, 10> SFAC;  // a1 b1 a2 b2 a3 b3 a4 b4 c, f', f'', cross-section, radius
};

struct FcalcaRecord {
    FArray<float, 10> CELPAR;    // atoms of each type in the cell according to the model
    FArray<int32_t, 24> ITRS;    // 1 when operator J carries a translation
    FArray<float, 3, 24> HKLX;   // the reflection (column 1) and its equivalents
    FArray<int32_t, 24> IDHKL;   // repeat and Friedel marks of the equivalents
    float HCODE = 0.0f;          // packed code of the reflection
    float FOBS = 0.0f;
    float SIG = 0.0f;
    float STL = 0.0f;
    float STL2 = 0.0f;
    int32_t ISS = 0;             // nearest grid point of STL
    float ENORM = 0.0f;
    float FP = 0.0f;             // model amplitude
    float PHIP = 0.0f;           // model phase, degrees
    float FAP = 0.0f;
    float FBP = 0.0f;
    float EPSIL = 0.0f;
    float EPSIL2 = 0.0f;
    float SF2 = 0.0f;
    float SF2P = 0.0f;
    FArray<float, 2, 24> FPEXP;  // per equivalent: amplitude and phase, or repeat marks
};

TORMEX_SAVED(FcalxRecord, FCALX);
TORMEX_SAVED(FcalcaRecord, FCALCA);

// Sets up FCALX and the per-type and per-operator fields of FCALCA for the loaded crystal data
// (crysda still open on IFILE(3)), the resolution STLMAX of the data and the model atoms
// 1..NAT of XDATX in ATXYZ(10, NAT7), IZAT, ITAT. Changes the atom list in place: occupancies
// are divided by the site multiplicity (unless the data are expanded to P1) and anisotropic
// terms are scaled by the reciprocal cell. Writes IZTYPE, BPAV, PSQ, P1SQ and, when atoms carry
// their own temperature factors, BP (the Z-squared weighted mean of B, or of B(eq) for an
// anisotropic atom). Every failure ends the run.
void FCALCI(AtomSites ATXYZ, FSpan<const int32_t> IZAT, FSpan<int32_t> ITAT, int32_t NAT7);

// SICO(k) = sin(2 pi k / (4 M1)) for k = 1..5 M1, M1 = M div 5: one turn in 4 M1 steps and a
// further quarter turn, with exact zeros at the half and the full turn.
void SICOT(FSpan<float> SICO, int32_t M);

// Step of the sine table for a phase of TRIG turns: 1..10000, a whole number of turns giving
// 10000. Inline: every structure-factor sum calls it once per atom and operator.
inline int32_t phase_step(float TRIG) {
    if (TRIG < 0.0f) TRIG = TRIG - 0.0001f;
    int32_t itrig = INT(TRIG * 10000.0f + 0.5f) % 10000;
    if (itrig <= 0) itrig = itrig + 10000;
    return itrig;
}

// Nearest grid point NINT(400 s + 1) of sin(theta)/lambda s.
int32_t nearest_grid_point(float stl);

// The last step of sin(theta)/lambda tables: a reflection whose interpolation needs a point beyond
// it (400 STL + 1 >= 500) cannot be computed.
inline constexpr int32_t kTableSteps = 500;

// Whether a reflection of sin(theta)/lambda STL lies inside the tables filled up to point ismax
// (its interpolation reads point INT(400 STL + 1) + 1, its look-ups the nearest point).
bool inside_tables(float STL, int32_t ismax);

// Form factor of type J at sin(theta)/lambda s, interpolated in FF.
float interpolated_form_factor(int32_t J, float stl);

// The number of grid points for the data: INT(400 STLMAX + 0.04) + 2; more than 500 is an
// error stop.
int32_t grid_points_for(float STLMAX);

// Set-up steps of the tables (called in this order by the set-up from the crystal-data file):
// ITRS from the translations of the operators.
void set_translation_flags();
// CELPAR and ITAT from the model (occupancies already per image): each atom adds factor times
// its occupancy to every type of its atomic number; atoms of no type get ITAT 0 and one listing
// warning names how many there are.
void count_model_types(ConstAtomSites ATXYZ, FSpan<const int32_t> IZAT, FSpan<int32_t> ITAT, int32_t NAT,
                       float factor);
// BPAV from one B value per atom (the isotropic B, or B(eq) of an anisotropic atom), weighted by
// Z squared; the listing lines, and BP = BPAV. Atomic numbers all zero are an error stop.
void set_model_average_b(FSpan<const float> B, FSpan<const int32_t> IZAT, int32_t NAT);
// The grid tables FF, EXPBP, EXPBR, SUMF2, SUMF2P for points 1..ismax; STL and STL2 of FCALCA
// are left at the last point.
void fill_grid_tables(int32_t ismax);
// PSQ and P1SQ from the squared sums at the second grid point; cell contents that scatter
// nothing are an error stop.
void set_scattering_fractions(bool expand);

}  // namespace tormex

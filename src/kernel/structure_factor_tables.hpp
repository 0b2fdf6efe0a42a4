// The tables every structure-factor sum uses, and the work record of the reflection being
// computed.
//
// FCALX: the sine table (SineTable below says its layout); the form factor of each atom type, the
// temperature terms of the model and of the rest of the structure, and the summed squared form
// factors of the cell contents and of the model, all on a grid of sin(theta)/lambda with point IS
// at (IS - 1) * 0.0025; and the 13 scattering coefficients of each type.
//
// Look-up rules (every user follows them):
// - phase: through SineTable (step of the phase, then its sine and cosine);
// - form factor at s: linear interpolation between grid points INT(400 s + 1) and the next;
// - temperature terms and squared sums: at the nearest grid point NINT(400 s + 1);
// - f'' of type J is SFAC(11, J); f' is inside FF.
//
// An atom whose element is not among the cell contents has type index ITAT = 0 after FCALCI and
// belongs in no structure-factor sum.
#pragma once

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// SICO(k) = sin(2 pi k / (4 M1)) for k = 1..5 M1, M1 = M div 5: one turn in 4 M1 steps and a
// further quarter turn, with exact zeros at the half and the full turn.
void SICOT(FSpan<float> SICO, int32_t M);

// The sine table of the structure-factor sums: one turn in kStepsPerTurn steps and a further
// quarter turn, so the cosine of a step is the sine a quarter turn on. This class alone knows the
// size and the offset; a sum asks it for the step of a phase and the sine and cosine there, and
// no trigonometric function is evaluated inside a sum.
class SineTable {
public:
    static constexpr int32_t kStepsPerTurn = 10000;
    static constexpr int32_t kQuarterTurn = kStepsPerTurn / 4;
    static constexpr int32_t kSize = kStepsPerTurn + kQuarterTurn;

    // A view of a table of kSize values filled by fill().
    explicit SineTable(FSpan<const float> SICO) : v_(SICO) {
        require(SICO.size() >= kSize, "SineTable", "a table of " + std::to_string(SICO.size()) + " values");
    }

    static void fill(FSpan<float> SICO) { SICOT(SICO, kSize); }

private:
    static constexpr float kTurn = static_cast<float>(kStepsPerTurn);
    static constexpr float kOneStep = 1.0f / kTurn;
    static constexpr float kClamp = static_cast<float>(kIntegerClamp);
    // Whole turns that bring any rounded phase less one to zero or above, within 32 bits.
    static constexpr uint32_t kTurnsUp = static_cast<uint32_t>(kStepsPerTurn) * 200001u;
    static_assert(kTurnsUp > static_cast<uint32_t>(kIntegerClamp) &&
                  kTurnsUp <= 0xFFFFFFFFu - static_cast<uint32_t>(kIntegerClamp));

public:

    // Step of a phase of TRIG turns: 1..kStepsPerTurn, a whole number of turns giving
    // kStepsPerTurn. A negative phase is moved down by a further step before rounding; the
    // rounded value is cut to +-kIntegerClamp as INT cuts it. Every sum takes it once per atom and
    // operator, so it is written for few instructions and no branches (the sign of a phase is as
    // good as random from one atom to the next).
    static int32_t step(float TRIG) {
#ifdef __SSE2__
        const __m128 t = _mm_set_ss(TRIG);
        const __m128 below = _mm_cmplt_ss(t, _mm_setzero_ps());
        const __m128 moved = _mm_sub_ss(t, _mm_and_ps(below, _mm_set_ss(kOneStep)));
        const __m128 v = _mm_add_ss(_mm_mul_ss(moved, _mm_set_ss(kTurn)), _mm_set_ss(0.5f));
        // max returns its second operand for a NaN, which INT takes as the lowest value.
        const __m128 cut = _mm_min_ss(_mm_max_ss(v, _mm_set_ss(-kClamp)), _mm_set_ss(kClamp));
        const int32_t rounded = _mm_cvttss_si32(cut);
#else
        if (TRIG < 0.0f) TRIG = TRIG - kOneStep;
        const int32_t rounded = INT(TRIG * kTurn + 0.5f);
#endif
        // The step is the value in 1..kStepsPerTurn that equals `rounded` modulo a turn: whole
        // turns bring rounded - 1 to zero or above, where an unsigned remainder is cheap.
        const uint32_t up = static_cast<uint32_t>(rounded - 1) + kTurnsUp;
        return static_cast<int32_t>(up % static_cast<uint32_t>(kStepsPerTurn)) + 1;
    }

#ifdef __SSE2__
    // The steps of four phases at once, each the one step() gives (the same operations lane by
    // lane), into steps[0..3].
    static void steps_of_four(__m128 TRIG, int32_t (&steps)[4]) {
        const __m128 below = _mm_cmplt_ps(TRIG, _mm_setzero_ps());
        const __m128 moved = _mm_sub_ps(TRIG, _mm_and_ps(below, _mm_set1_ps(kOneStep)));
        const __m128 v = _mm_add_ps(_mm_mul_ps(moved, _mm_set1_ps(kTurn)), _mm_set1_ps(0.5f));
        const __m128 cut = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-kClamp)), _mm_set1_ps(kClamp));
        const __m128i up =
            _mm_add_epi32(_mm_cvttps_epi32(cut), _mm_set1_epi32(static_cast<int32_t>(kTurnsUp - 1u)));
        // The quotient by the steps of a turn as a multiply and shift (lanes 0 and 2, then 1 and
        // 3), and the remainder up - quotient * turn.
        static_assert(kStepsPerTurn == 10000, "the multiplier below divides by 10000");
        const __m128i magic = _mm_set1_epi32(static_cast<int32_t>(0xD1B71759u));
        const __m128i turn = _mm_set1_epi32(kStepsPerTurn);
        const __m128i q02 = _mm_srli_epi64(_mm_mul_epu32(up, magic), 45);
        const __m128i q13 = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(up, 32), magic), 45);
        const __m128i p02 = _mm_and_si128(_mm_mul_epu32(q02, turn), _mm_set1_epi64x(0xFFFFFFFFll));
        const __m128i p13 = _mm_slli_epi64(_mm_mul_epu32(q13, turn), 32);
        const __m128i step = _mm_add_epi32(_mm_sub_epi32(up, _mm_or_si128(p02, p13)), _mm_set1_epi32(1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(steps), step);
    }
#endif

    // The sine and cosine at a step that step() or steps_of_four() gave. Those give 1..kStepsPerTurn
    // for every phase, NaN and infinities too (their tests go through the edges and the clamp),
    // and the constructor has checked that the table holds kSize values: so the look-up, the
    // innermost of every structure-factor sum (each atom under each operator), is not checked
    // again.
    float sin(int32_t step) const { return v_.data()[step - 1]; }
    float cos(int32_t step) const { return v_.data()[step + kQuarterTurn - 1]; }

private:
    FSpan<const float> v_;
};

struct FcalxRecord {
    FArray<float, SineTable::kSize> SICO;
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

// Step of the sine table for a phase of TRIG turns (SineTable::step).
inline int32_t phase_step(float TRIG) { return SineTable::step(TRIG); }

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

// Whether data reaching sin(theta)/lambda STLMAX need more grid points than the tables hold (the
// error stop of grid_points_for), and the largest sin(theta)/lambda the tables take (1.2474).
bool beyond_form_factor_tables(float STLMAX);
float form_factor_table_limit();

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

/*
 * Turns the reflections of one pass into sharpened Patterson coefficients and, alongside, sums an
 * observed peak profile along the first cell axis. DIPATT picks the step by its key: the start
 * fixes the sharpening B and clears the sums, each reflection adds to them and may append a
 * coefficient, and the end scales the sums into the constants of SINGP. The running values live in
 * dipatt_state between calls, so a start has to come before the first reflection. SINGP.SINGPK
 * serves as a running sum during the pass and becomes a peak height at its end.
 */
#include "calculation/patterson_coefficients.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/coefficient_file.hpp"
#include "calculation/pass_key.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/keyword_values.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

// Applied to the amplitude after its sign is taken off, so a strongly negative coefficient is
// kept.
constexpr float EFMIN = 0.1f;

// Clears the sums so that a second pass in the same process starts from zero; ORIGIN and PATP keep
// the values of the previous pass until the end step replaces them.
void patterson_start_pass() {
    DipattState& s = dipatt_state;
    s.PATX = FArray<float, 11>{};
    s.NNNN = FArray<int32_t, 2>{};
    SINGP.SINGPK = 0.0f;
    WR24();
    aux(" Prepare input for sharpened Patterson");
    // The B has to be taken before BP is set to 2.0 on the next line; in the other order
    // patterson_b would see the default and return BOV whatever BP had been.
    s.BPATT = patterson_b(XDATX.BOV, XDATX.BP);
    XDATX.BP = 2.0f;
    if (SYSTC.on(RunSwitch::SWPRI)) {
        s.DEL10 = 10.0f;
        aux(" QMMAIN listing for " + edit_A(SYSTB.CCODE.view(), 6) + ", OPTION: Prepare input for PROGRAM ORIENT");
        // At least 1, because the listing takes a remainder by it; 5000 reflections give every
        // 25th.
        s.NPP = std::max(1, XDATX.NREFL / 200);
        aux(" Print every " + edit_I(s.NPP, 3) + "th- reflection" + " (accepted for sharpened Patterson)");
        aux("     H   K   L  AMPL PHASE");
        SYSTB.CHOUT = "(5(F6.0, 2F4.0, F6.0, F5.0))";
        LINPRI(unit::kLis2, FSpan<const float>{}, 25, coefficient_table_layout());
    }
}

void patterson_one_reflection() {
    DipattState& s = dipatt_state;
    const float X = DIFDIF.X;
    const float st = FCALCA.STL;
    const float s2 = FCALCA.STL2;
    const float g = patterson_sharpening(s.BPATT, st, s2);
    // The intensity without origin removal: the peak sums need the origin peak, whichever
    // sub-option the coefficient itself follows. Reflections skipped below still count in these
    // sums.
    const float EFP = g * X * X;
    float EF = patterson_coefficient(SYSTA.kstat(StatusWord::KEYDS), g, X, CRYSA.ALATT, DIFDIF.SUMF2R, XDATX.BOV, s2);
    SINGP.SINGPK += EFP;
    // 0.6283185 is 2 pi times 0.1 Angstrom, so PATX(i) samples the profile at (i - 1) * 0.1
    // Angstrom. With h = 2 and an axis of 10 Angstrom the step is 0.1257 radians, and PATX(11), at
    // 1.0 Angstrom, adds EFP * cos(1.257).
    const float DELXH = 0.6283185f * FCALCA.HKLX(1, 1) / CRYSA.CELL(1);
    for (int i = 1; i <= 11; ++i) s.PATX(i) += EFP * std::cos(static_cast<float>(i - 1) * DELXH);
    float PHAMP = 0.0f;
    // A negative coefficient is stored as a positive amplitude with phase 180, which is the same
    // Fourier term.
    if (EF < 0.0f) {
        EF = -EF;
        PHAMP = 180.0f;
    }
    // NNNN(2) counts the reflections seen and NNNN(1) those skipped, so their difference is the
    // number written.
    ++s.NNNN(2);
    if (EF < EFMIN) {
        ++s.NNNN(1);
        return;
    }
    const bool print = SYSTC.on(RunSwitch::SWPRI);
    if (print && s.NNNN(2) == 1) {
        if (EF > 1000.0f) s.DEL10 = 100.0f;
        aux("+" + edit_X(27) + "(AMPL/" + edit_F(s.DEL10, 4, 0) + ")");
        aux("");
    }
    append_coefficient(FCALCA.HKLX(1, 1), FCALCA.HKLX(2, 1), FCALCA.HKLX(3, 1), EF, PHAMP);
    if (print && s.NNNN(2) % s.NPP == 0) {
        const FArray<float, 5> item = {FCALCA.HKLX(1, 1), FCALCA.HKLX(2, 1), FCALCA.HKLX(3, 1), EF / s.DEL10, PHAMP};
        LINPRI(0, item, 5);
    }
}

void patterson_end_pass() {
    DipattState& s = dipatt_state;
    if (SYSTC.on(RunSwitch::SWPRI)) LINPRI(-1, FSpan<const float>{}, 25);
    close_coefficient_file();
    listing("");
    listing(" Origin removed sharpened PATTERSON function");
    listing(" ((" + edit_F(XDATX.SCALE, 7, 4) + "*Fobs)**2 - ORIGIN) * (0.2+STL)**2 * exp(" + edit_F(s.BPATT, 6, 3) +
            "*STL2)");
    WR24();
    const int32_t written = s.NNNN(2) - s.NNNN(1);
    const auto report_counts = [&] {
        WR24();
        aux("");
        aux(edit_I(DIFDIF.NR - written, 8) + " Reflections with amplitude <" + edit_F(EFMIN, 5, 2) + " skipped");
        aux(edit_I(written, 8) + " Reflections accepted (written to binfft file)");
    };
    // The count and the divisors are tested before anything is divided, so that no undefined
    // constant reaches the programs that take them as whole numbers.
    if (DIFDIF.NR < 10) {
        report_counts();
        KERNER(320, "DIPATT");
    }
    // Hydrogen is left out of the atom count that the single peak is averaged over; a cell with 40
    // C, 48 H and 8 O gives 48.
    float SUMAL = 0.0f;
    for (int i = 1; i <= CRYSA.NTYPE; ++i) {
        if (!(CRYSB.CELATY(i) == "H ")) SUMAL += CRYSA.CELALL(i);
    }
    if (!(SUMAL > 0.0f)) {
        report_counts();
        KERROR(" Only hydrogen in the cell contents: no Patterson constants", 0, "DIPATT");
    }
    if (!(s.PATX(1) > 0.0f)) {
        report_counts();
        KERROR(" Sharpened intensities sum to zero: no Patterson constants", 0, "DIPATT");
    }
    SINGP.SINGPK = 2.0f * CRYSA.ASYMM * SINGP.SINGPK / CRYSA.VOLUM;
    SINGP.SINGPK = SINGP.SINGPK / SUMAL;
    // Taken before PATX is normalised, since PATX(1) is set to 1 further down and the origin
    // height would be lost.
    const float PATX1 = 2.0f * CRYSA.ASYMM * s.PATX(1) / CRYSA.VOLUM;
    aux(" Output ORIENT parameters:");
    aux(" Patterson origin peak height =" + edit_F(PATX1, 9, 2));
    aux(" Averaged single peak maximum =" + edit_F(SINGP.SINGPK, 9, 2));
    // Starts at 2 so that PATX(1) stays the divisor for the whole loop; negative ripples are cut
    // to zero.
    for (int i = 2; i <= 11; ++i) {
        if (s.PATX(i) < 0.0f) s.PATX(i) = 0.0f;
        s.PATX(i) = s.PATX(i) / s.PATX(1);
    }
    s.PATX(1) = 1.0f;
    listing(" Observed Patterson peak shape");
    listing(std::string("   xa = 0.0  0.1   0.2   0.3   0.4   0.5 ") + "  0.6   0.7   0.8   0.9   1.0 A");
    std::string shape = " P(xa)=" + edit_F(s.PATX(1), 5, 2);
    for (int i = 2; i <= 11; ++i) shape += edit_F(s.PATX(i), 6, 3);
    listing(shape);
    SINGP.ORIGIN = PATX1;
    // Shifted by one because the centre, fixed at 1, is not stored in PATP; the points at 0.9 and
    // 1.0 Angstrom are listed but not kept.
    for (int i = 1; i <= 8; ++i) SINGP.PATP(i) = s.PATX(i + 1);
    smooth_profile(SINGP.PATP);
    listing("");
    listing(" Peak profile (smoothed):");
    listing(" for x.a = 0.0   0.1   0.2   0.3   0.4   0.5   0.6   0.7   0.8");
    std::string smoothed = " shape   = 1.000";
    for (int i = 1; i <= 8; ++i) smoothed += edit_F(SINGP.PATP(i), 6, 3);
    listing(smoothed);
    report_counts();
}

}  // namespace

float patterson_sharpening(float BPATT, float s, float s2) { return (0.2f + s) * (0.2f + s) * std::exp(BPATT * s2); }

// With origin removal a weak reflection goes negative: g = 1, X = 2, ALATT = 1, SUMF2R = 5 and BOV
// = 0 give 4 - 5 = -1.
float patterson_coefficient(int32_t KEYDS, float g, float X, float ALATT, float SUMF2R, float BOV, float s2) {
    if (KEYDS == 0) return g * (X * X - ALATT * SUMF2R * std::exp(-2.0f * BOV * s2));
    return g * X * X;
}

// Compared in thousandths, so rounding noise in BP does not pass for a chosen value: 2.0004 counts
// as the default, 2.001 does not.
float patterson_b(float BOV, float BP) { return NINT(1000.0f * BP) != 2000 ? BP : BOV; }

// Works outwards, each point being capped by its inner neighbour, so the order of the loop
// matters. With PATP(1) = 0.90 and PATP(2) = 0.95 the second becomes 0.90 * 0.96 = 0.864. The
// first point is not tested for a negative value here; the end step has already cut it.
void smooth_profile(FArray<float, 8>& PATP) {
    for (int i = 2; i <= 8; ++i) {
        if (PATP(i) < 0.0f) PATP(i) = 0.0f;
        if (PATP(i - 1) < 0.2f) {
            // In the tail the inner point is lowered once more before it caps the next one: 0.15
            // and 0.14 at i = 4 become 0.135 and 0.135 * 0.92 = 0.124.
            PATP(i - 1) = 0.9f * PATP(i - 1);
            PATP(i) = std::min(0.99f, PATP(i));
        }
        PATP(i) = std::min(PATP(i), PATP(i - 1) * (1.0f - 0.02f * static_cast<float>(i)));
    }
}

void DIPATT(int32_t KEY) {
    pass_step(KEY, &patterson_start_pass, &patterson_one_reflection, &patterson_end_pass);
}

}  // namespace tormex

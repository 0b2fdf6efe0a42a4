/*
 * Turns the cross table into a single limit fraction by counting its pairs at ten levels and
 * locating where the count falls to IFPL. FRALIM sets the levels, fills the cumulative counts and
 * handles the cases with too few pairs. Only then does it call the interpolation, which relies on
 * at least IFPL pairs passing at level 2.
 */
#include "patterson/fraction_limit.hpp"

#include <algorithm>
#include <string>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The fraction of level n (n >= 2); level 1 is 0.
float level_fraction(float F1, float DF, int32_t n) { return F1 + static_cast<float>(n - 2) * DF; }

// The fraction at which the counts IPT (pairs at or above each level, falling) reach IFPL, given
// that at least IFPL pairs pass at F1: interpolated inside the first step whose count falls below
// IFPL, F2 when none does.
float interpolated_fraction(const FArray<int32_t, kFractionLevels>& IPT, float F1, float F2, float DF, int32_t IFPL) {
    for (int32_t n = 3; n <= kFractionLevels; ++n) {
        if (IPT(n) < IFPL) {
            // IPT(n - 1) >= IFPL > IPT(n): the divisor is positive.
            const float F = level_fraction(F1, DF, n - 1);
            // With F1 = 0.2, DF = 0.1, n = 5, counts 50 and 30 and IFPL = 40, F is 0.4 and the
            // result 0.4 + 0.1 * 10 / 20 = 0.45.
            const float f = F + DF * static_cast<float>(IPT(n - 1) - IFPL) / static_cast<float>(IPT(n - 1) - IPT(n));
            return std::max(F1, std::min(F2, f));
        }
    }
    return F2;
}

}  // namespace

void FRALIM(float F1, float F2, int32_t IFPL, float& FRAC, const Cros2Record& CROS2, const PatdatRecord& PATDAT,
            const ElemaRecord& ELEMA) {
    const ElemaRecord& E = ELEMA;
    const PatdatRecord& P = PATDAT;
    const Cros2Record& C = CROS2;
    // Set before the early returns, so each of them leaves 0, meaning no limit.
    FRAC = 0.0f;
    const int32_t L = E.LTHV;
    const int32_t NCO = E.NCONS;
    if (NCO <= 1) return;
    if (L < 1 || L > 10)
        throw InternalError("FRALIM: a pass of " + std::to_string(NCO) + " atoms without its lightest type (LTHV " +
                            std::to_string(L) + ")");
    if (C.NPCT < 0 || C.NPCT > MXPKS)
        throw InternalError("FRALIM: a cross table of " + std::to_string(C.NPCT) + " entries, beyond its " +
                            std::to_string(MXPKS));

    // Levels 2 to 10 span F1 to F2 in eight steps.
    const float DF = (F2 - F1) / 8.0f;
    // Pairs within a set of NCO atoms: 4 atoms give (16 - 4) / 2 = 6.
    const int32_t NCRH = (NCO * NCO - NCO) / 2;
    const float PT = P.SCPAT * static_cast<float>(E.NCELLZ(L) * E.NCELLZ(L));
    FArray<float, kFractionLevels> FPT;
    FPT(1) = 0.0f;
    for (int32_t n = 2; n <= kFractionLevels; ++n) FPT(n) = P.PATAD + PT * level_fraction(F1, DF, n);

    FArray<int32_t, kFractionLevels> IPT;
    KERNZI(0, IPT, kFractionLevels);
    // I > J takes each pair once and skips the diagonal; with fewer than two entries the counts
    // stay 0 and FRAC too.
    for (int32_t J = 1; J <= C.NPCT - 1; ++J) {
        for (int32_t I = J + 1; I <= C.NPCT; ++I) {
            const float v = C.P1X2(IPOIN1(I, J, C.NPCT));
            // Stopping at the first level missed is right only while the levels do not fall, so F2
            // must not be below F1.
            for (int32_t n = 1; n <= kFractionLevels && v >= FPT(n); ++n) ++IPT(n);
        }
    }
    if (IPT(2) < NCRH) return;

    FRAC = IFPL > IPT(2) ? F1 : interpolated_fraction(IPT, F1, F2, DF, IFPL);

    aux("       F      FPT      IPT");
    for (int32_t n = 1; n <= kFractionLevels; ++n) {
        // Level 1 lies outside the formula, which would give F1 - DF.
        const float f = n == 1 ? 0.0f : level_fraction(F1, DF, n);
        aux(edit_F(f, 10, 3) + edit_F(FPT(n), 10, 3) + edit_I(IPT(n), 10));
    }
    aux("       NCRH     IFPL   ");
    aux(edit_I(NCRH, 10) + edit_I(IFPL, 10));
    aux("       F1       F2      FRAC  ");
    aux(edit_F(F1, 10, 3) + edit_F(F2, 10, 3) + edit_F(FRAC, 10, 3));
}

}  // namespace tormex

// Wilson shell statistics of a structure-factor pass (WILSIN) and of the merge (WILSIM): the
// armed reset, the WILSON codes, the shells and the overlapping 7 x 7 bins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "reflection_fixtures.hpp"
#include "reflections/wilson_statistics.hpp"
#include "test_support.hpp"

namespace tormex::wilson_statistics_test {
namespace {

// P1, STLMAX 0.5, and tables in which the cell contents give 100 and the known part 25 at every
// resolution, without temperature terms: TUMF2 = 100, TUMF2P = 25, TUMF2R = 75.
void flat_tables() {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10, 11, 12, 90, 90, 90);
    XDATX.STLMAX = 0.5f;
    XDATX.BP = 2.5f;
    XDATX.BR = 3.5f;
    for (int i = 1; i <= 500; ++i) {
        FCALX.SUMF2(i) = 100.0f;
        FCALX.SUMF2P(i) = 25.0f;
        FCALX.EXPBP(i) = 1.0f;
        FCALX.EXPBR(i) = 1.0f;
    }
}

// A reflection at a given (sin(theta)/lambda)^2 with the known part's normalised amplitude Ep.
void add(float stl2, float fobs, float sig, float ep) {
    FCALCA.HKLX(1, 1) = 1.0f;
    FCALCA.HKLX(2, 1) = 0.0f;
    FCALCA.HKLX(3, 1) = 0.0f;
    FCALCA.STL2 = stl2;
    FCALCA.STL = std::sqrt(stl2);
    FCALCA.ISS = static_cast<int32_t>(400.0f * FCALCA.STL + 1.5f);
    FCALCA.FOBS = fobs;
    FCALCA.SIG = sig;
    FCALCA.FP = ep * 5.0f;
    WILSIN(0);
}

// (sin(theta)/lambda)^2 whose resolution coordinate 8 (STL2/STLMAX^2)^1.5 is x.
float stl2_at(double x) { return static_cast<float>(0.25 * std::pow(x / 8.0, 2.0 / 3.0)); }
// Acentric Ep whose coordinate 8 (1 - exp(-Ep^2)) is y.
float ep_at(double y) { return static_cast<float>(std::sqrt(-std::log(1.0 - y / 8.0))); }

int bins_touched() {
    int n = 0;
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 7; ++j) n += WILS.NOV(i, j);
    return n;
}

TEST(WilsonStatistics, ResetAloneChangesNothingAndTheNextAddClears) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    add(0.1f, 30.0f, 1.0f, 1.0f);
    add(0.2f, 20.0f, 1.0f, 0.5f);
    const WilsRecord before = WILS;
    WILSIN(999);
    EXPECT_EQ(std::memcmp(&before, &WILS, sizeof(WilsRecord)), 0);

    // the first adding call after a reset clears, even when the code lets it add nothing
    SYSTA.kstat(StatusWord::KEYWIL) = 4;
    add(0.1f, 30.0f, 1.0f, 1.0f);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(WILS.NOW(k), 0);
    EXPECT_EQ(bins_touched(), 0);
    EXPECT_EQ(WILS.EPMIN, 9999.0f);
    EXPECT_EQ(WILS.EPMAX, -9999.0f);
    EXPECT_EQ(WILS.BPINP, 2.5f);
    EXPECT_EQ(WILS.BRINP, 3.5f);
}

TEST(WilsonStatistics, CodeMinusTwoFillsTheShellsOnly) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    SYSTA.kstat(StatusWord::KEYWIL) = -2;
    add(0.1f, 30.0f, 1.0f, 1.0f);
    EXPECT_EQ(WILS.NOW(5), 1);  // 10 * 0.1 / 0.25 + 1 = 5
    EXPECT_FLOAT_EQ(WILS.AW(5), 9.0f);        // 900 / 100
    EXPECT_FLOAT_EQ(WILS.AAW(5), 1.0f);       // (25 + 75) / 100
    EXPECT_FLOAT_EQ(WILS.BW(5), 0.1f);
    EXPECT_EQ(bins_touched(), 0);
    EXPECT_EQ(WILS.FHMN, 0.0f);
    EXPECT_EQ(WILS.EPMIN, 9999.0f);
    EXPECT_EQ(WILS.EPMAX, -9999.0f);
}

TEST(WilsonStatistics, ShellsAtTheirLimits) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    add(0.1f * 0.25f * 0.999f, 10.0f, 1.0f, 1.0f);  // just below a tenth of STLMAX^2
    add(0.85f * 0.25f, 10.0f, 1.0f, 1.0f);
    add(0.25f, 10.0f, 2.0f, 1.0f);                  // at STLMAX: shell 9, FOBS = 5 SIG observed
    add(0.3f, 9.99f, 2.0f, 1.0f);                   // beyond STLMAX: shell 9, unobserved
    EXPECT_EQ(WILS.NOW(1), 1);
    EXPECT_EQ(WILS.NOW(9), 3);
    EXPECT_EQ(WILS.NUW(9), 1);
    int sum = 0;
    for (int k = 1; k <= 9; ++k) sum += WILS.NOW(k);
    EXPECT_EQ(sum, 4);
}

TEST(WilsonStatistics, OverlappingBins) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    // resolution 3.5, Ep 4.2: four bins
    add(stl2_at(3.5), 20.0f, 1.0f, ep_at(4.2));
    EXPECT_EQ(WILS.NOV(3, 4), 1);
    EXPECT_EQ(WILS.NOV(3, 5), 1);
    EXPECT_EQ(WILS.NOV(4, 4), 1);
    EXPECT_EQ(WILS.NOV(4, 5), 1);
    EXPECT_EQ(bins_touched(), 4);
    EXPECT_FLOAT_EQ(WILS.VA(3, 4), 4.0f);  // 400 / 100
    EXPECT_FLOAT_EQ(WILS.VC(3, 4), 0.75f);
    EXPECT_FLOAT_EQ(WILS.VS(4, 5), stl2_at(3.5));
    EXPECT_NEAR(WILS.VB(4, 4), ep_at(4.2) * ep_at(4.2) * 25.0f / 100.0f, 1e-6);

    // resolution 0.5 reaches bin 1 only, 7.5 bin 7 only
    WILSIN(999);
    add(stl2_at(0.5), 20.0f, 1.0f, ep_at(4.2));
    add(stl2_at(7.5), 20.0f, 1.0f, ep_at(4.2));
    EXPECT_EQ(WILS.NOV(1, 4) + WILS.NOV(1, 5), 2);
    EXPECT_EQ(WILS.NOV(7, 4) + WILS.NOV(7, 5), 2);
    EXPECT_EQ(bins_touched(), 4);

    // at STLMAX the resolution coordinate is 8: shell 9 and no bin
    WILSIN(999);
    add(0.25f, 20.0f, 1.0f, 1.0f);
    EXPECT_EQ(WILS.NOW(9), 1);
    EXPECT_EQ(bins_touched(), 0);
}

TEST(WilsonStatistics, EpRangeAndTheClampAtSix) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    add(stl2_at(3.5), 20.0f, 1.0f, 7.3f);
    EXPECT_FLOAT_EQ(WILS.EPMAX, 7.3f);
    EXPECT_FLOAT_EQ(WILS.EPMIN, 7.3f);
    // acentric: binned as 6.0, coordinate just below 8: J = 7 only
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(WILS.NOV(3, j) + WILS.NOV(4, j), 0);
    EXPECT_EQ(WILS.NOV(3, 7), 1);
    EXPECT_EQ(WILS.NOV(4, 7), 1);
    // the known part's share of the scattering power, Bp removed
    EXPECT_NEAR(WILS.FHMN, 7.3f * 7.3f * 25.0f / 100.0f, 1e-4);

    // from Ep = 1.442 on an acentric reflection lands in J = 7 only
    WILSIN(999);
    add(stl2_at(3.5), 20.0f, 1.0f, 1.4421f);
    EXPECT_EQ(WILS.NOV(3, 7), 1);
    EXPECT_EQ(bins_touched(), 2);
    WILSIN(999);
    add(stl2_at(3.5), 20.0f, 1.0f, 1.44f);
    EXPECT_EQ(WILS.NOV(3, 6), 1);
    EXPECT_EQ(WILS.NOV(3, 7), 1);
}

TEST(WilsonStatistics, CentricReflectionBeyondTheErrorFunctionTable) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    CRYSA.ICENT = 2;
    add(stl2_at(3.5), 20.0f, 1.0f, 3.0f * 1.414f);  // erf = 1: coordinate 8, no bin
    EXPECT_EQ(bins_touched(), 0);
    EXPECT_EQ(WILS.NOW(6), 1);  // 10 * 0.576 + 1
    add(stl2_at(3.5), 20.0f, 1.0f, 0.2f);  // erf(0.2/1.414) * 8 = 1.27: J = 1, 2
    EXPECT_EQ(WILS.NOV(3, 1) + WILS.NOV(3, 2) + WILS.NOV(4, 1) + WILS.NOV(4, 2), 4);
}

TEST(WilsonStatistics, KnownPartWithoutScatteringCountsInTheShellsOnly) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    for (int i = 1; i <= 500; ++i) FCALX.SUMF2P(i) = 0.0f;
    add(stl2_at(3.5), 20.0f, 1.0f, 0.0f);
    EXPECT_EQ(WILS.NOW(6), 1);  // 10 * 0.576 + 1
    EXPECT_EQ(bins_touched(), 0);
    EXPECT_EQ(WILS.FHMN, 0.0f);
    EXPECT_EQ(WILS.EPMAX, -9999.0f);
}

TEST(WilsonStatistics, MergeStatisticsCorrectForBrAndNormalise) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    for (int i = 1; i <= 500; ++i) FCALX.EXPBR(i) = 0.5f;
    XDATX.BOV = 2.00003f;
    WILS.NOV(1, 1) = 7;  // the 7 x 7 table is not the merge's
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    FCALCA.HKLX(1, 1) = 2.0f;
    FCALCA.HKLX(2, 1) = 0.0f;
    FCALCA.HKLX(3, 1) = 0.0f;
    FCALCA.STL2 = 0.1f;
    FCALCA.STL = std::sqrt(0.1f);
    FCALCA.FOBS = 10.0f;
    FCALCA.SIG = 3.0f;  // 10 / 0.5 = 20 >= 15: observed
    WILSIM();
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), -1);
    EXPECT_EQ(FCALCA.ISS, static_cast<int32_t>(std::sqrt(0.1f) * 400.0f + 1.5f));
    EXPECT_FLOAT_EQ(FCALCA.FOBS, 4.0f);  // 20^2 / 100 / 1
    EXPECT_FLOAT_EQ(WILS.AW(5), 4.0f);
    EXPECT_EQ(WILS.NOW(5), 1);
    EXPECT_EQ(WILS.NUW(5), 0);
    EXPECT_EQ(WILS.AAW(5), 0.0f);
    EXPECT_EQ(WILS.FHMN, 0.0f);
    EXPECT_EQ(WILS.NOV(1, 1), 7);
    EXPECT_EQ(WILS.BPINP, 2.0f);
    EXPECT_EQ(WILS.BRINP, 2.0f);
    EXPECT_EQ(WILS.BPMAX, 10.0f);
    EXPECT_EQ(WILS.BRMIN, 0.0f);
    EXPECT_EQ(FCALCA.EPSIL, 1.0f);
}

TEST(WilsonStatistics, MergeStatisticsTakeTheOverallBAndTheEpsilonFactor) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    flat_tables();
    test::set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);  // P2_1, b unique
    XDATX.BOV = 3.5f;
    FCALCA.HKLX(1, 1) = 0.0f;
    FCALCA.HKLX(2, 1) = 2.0f;
    FCALCA.HKLX(3, 1) = 0.0f;
    FCALCA.STL2 = 0.05f;
    FCALCA.STL = std::sqrt(0.05f);
    FCALCA.FOBS = 10.0f;
    FCALCA.SIG = 2.01f;  // below 5 sigma: unobserved
    WILSIM();
    EXPECT_EQ(WILS.BPINP, 3.5f);
    EXPECT_EQ(FCALCA.EPSIL, 2.0f);
    EXPECT_FLOAT_EQ(FCALCA.FOBS, 0.5f);  // 100 / (2 * 100)
    EXPECT_EQ(FCALCA.HKLX(2, 2), 2.0f);  // the equivalents were generated
    EXPECT_EQ(WILS.NUW(3), 1);
    // the flag is set once per process: a second call does not reset the sums
    WILSIM();
    EXPECT_EQ(WILS.NOW(3), 2);
}

}  // namespace
}  // namespace tormex::wilson_statistics_test

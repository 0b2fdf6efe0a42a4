// The Wilson and Wilson-Parthasarathy fits over the shells, the limits on scale and B, the
// WILSON code they leave, and the printer plot of the fitted line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reflection_fixtures.hpp"
#include "reflections/wilson_fit.hpp"
#include "reflections/wilson_statistics.hpp"
#include "test_support.hpp"

namespace tormex::wilson_fit_test {
namespace {

// Shell k as sums of n reflections with the given means.
void shell(int k, int n, int unobserved, float mean_ratio, float mean_stl2, float mean_calc = 0.0f) {
    WILS.NOW(k) = n;
    WILS.NUW(k) = unobserved;
    WILS.AW(k) = mean_ratio * static_cast<float>(n);
    WILS.BW(k) = mean_stl2 * static_cast<float>(n);
    WILS.AAW(k) = mean_calc * static_cast<float>(n);
}

// Nine shells of 100 reflections on the line ln <I/sum f^2> = ln K - 2 B s^2.
void wilson_line(float K, float B) {
    for (int k = 1; k <= 9; ++k) {
        const float s2 = 0.02f * static_cast<float>(k);
        shell(k, 100, 10, K * std::exp(-2.0f * B * s2), s2);
    }
}

void defaults() {
    XDATX.SCAMER = -1.0f;
    XDATX.BOVMER = -1.0f;
    XDATX.SCALE = 1.0f;
    XDATX.BOV = 2.0f;
    XDATX.BP = 2.0f;
    XDATX.BR = 2.0f;
}

TEST(WilsonFit, MergePlotGivesScaleAndOverallB) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    // data corrected for Br = BP = 2: the fitted B is the shift on top of BP
    wilson_line(4.0f, 1.5f);
    WILPAR();
    EXPECT_NEAR(XDATX.SCALE, 0.5f, 1e-4);
    EXPECT_NEAR(XDATX.BOV, 3.5f, 1e-3);
    EXPECT_EQ(XDATX.SCAMER, XDATX.SCALE);
    EXPECT_EQ(XDATX.BOVMER, XDATX.BOV);
    EXPECT_EQ(XDATX.BP, 2.0f);
    EXPECT_EQ(XDATX.BR, 2.0f);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 0);
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " Input values for WILSON plot:   Overall B =  2.000  Scale SC =  1.00000"));
    EXPECT_TRUE(test::has_line(aux, " $TE SCALE W.P.   0 0.000 0.000  0.5000  Bov= 3.500   -1"));
    EXPECT_TRUE(test::has_line(aux, "                                                            (sinTHETA/LAMBDA)**2"));
    EXPECT_TRUE(test::has_line(test::main_listing(),
                               " Wilson scale and overall temperat. factor:  Scale=  0.50000  Bov= 3.500"));
}

TEST(WilsonFit, ShellThresholdsAroundFourHundredReflections) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // 399 in all: four pooled shells, each needs more than 399 / 20 = 19
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    SYSTC.set(RunSwitch::SWPRI, true);
    shell(1, 10, 0, 1.0f, 0.01f);
    shell(2, 9, 0, 1.0f, 0.03f);
    shell(3, 100, 0, 0.8f, 0.05f);
    shell(4, 100, 0, 0.8f, 0.07f);
    shell(5, 50, 0, 0.5f, 0.09f);
    shell(6, 50, 0, 0.5f, 0.11f);
    shell(7, 80, 0, 0.3f, 0.13f);
    shell(8, 0, 0, 0.0f, 0.0f);
    shell(9, 0, 0, 0.0f, 0.0f);
    WILPAR();
    const auto aux = test::aux_listing();
    // the pooled shell of 19 is discarded; the others keep their order, renumbered
    EXPECT_TRUE(test::has_text(aux, "   1     200    0     0.8000  0.0600"));
    EXPECT_TRUE(test::has_text(aux, "   2     100    0     0.5000  0.1000"));
    EXPECT_TRUE(test::has_text(aux, "   3      80    0     0.3000  0.1300"));
    EXPECT_FALSE(test::has_text(aux, "   4      "));
    EXPECT_TRUE(test::has_text(aux, " Line based on         3 points,    slope is "));
}

TEST(WilsonFit, NineShellsNeedMoreThanTwentyFive) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    SYSTC.set(RunSwitch::SWPRI, true);
    wilson_line(1.0f, 1.0f);
    shell(3, 25, 0, 0.9f, 0.06f);  // exactly 25: discarded
    shell(4, 26, 0, 0.9f, 0.08f);  // 26: kept
    WILPAR();
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_text(aux, "   3      26    0"));
    EXPECT_TRUE(test::has_text(aux, "   8     100   10"));
    EXPECT_FALSE(test::has_text(aux, "   9     100"));
    EXPECT_TRUE(test::has_text(aux, " Line based on         8 points"));
}

TEST(WilsonFit, UserScaleIsKeptAndTheCodeBecomesFour) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    XDATX.SCALE = 1.0001f;
    wilson_line(4.0f, 1.5f);
    WILPAR();
    EXPECT_EQ(XDATX.SCALE, 1.0001f);
    EXPECT_NEAR(XDATX.BOV, 3.5f, 1e-3);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 4);
    EXPECT_TRUE(test::has_line(test::main_listing(), " CONDAT Scale:  1.0001 retained"));

    // 1.00004 counts as the default and is replaced
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    XDATX.SCALE = 1.00004f;
    wilson_line(4.0f, 1.5f);
    WILPAR();
    EXPECT_NEAR(XDATX.SCALE, 0.5f, 1e-4);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 0);
}

TEST(WilsonFit, UserOverallBIsKept) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    XDATX.BOV = 2.5f;
    wilson_line(4.0f, 1.5f);
    WILPAR();
    EXPECT_EQ(XDATX.BOV, 2.5f);
    EXPECT_EQ(XDATX.BOVMER, 2.5f);
    EXPECT_TRUE(test::has_line(test::main_listing(), " CONDAT B-0v:   2.5000 retained"));
}

// The temperature factor BPT = BP + shift is accepted in (0.001, 25]; shells whose ratio is 1
// give exactly no shift and the scale 1.
struct BCase {
    float bp;
    float user_scale;
    bool accepted;
    int32_t code_after;
};

TEST(WilsonFit, TemperatureFactorLimitsAndTheCodesTheyLeave) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const BCase cases[] = {
        {25.0f, 1.0f, true, 0},      // default scale replaced, B accepted
        {0.001f, 1.0f, false, -1},   // default scale replaced, B rejected
        {25.0f, 1.5f, true, 4},      // user scale kept, B accepted
        {25.001f, 1.5f, false, -1},  // user scale kept, B rejected
    };
    for (const BCase& c : cases) {
        defaults();
        SYSTA.kstat(StatusWord::KEYWIL) = -1;
        XDATX.BP = c.bp;
        XDATX.SCALE = c.user_scale;
        for (int k = 1; k <= 9; ++k) shell(k, 100, 0, 1.0f, 0.02f * static_cast<float>(k));
        WILPAR();
        EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), c.code_after) << c.bp << " " << c.user_scale;
        if (c.accepted) {
            EXPECT_FLOAT_EQ(XDATX.BOV, c.bp);
        } else {
            EXPECT_EQ(XDATX.BOV, 2.0f);
            EXPECT_EQ(XDATX.SCAMER, -1.0f);  // not set by a rejected fit
            EXPECT_EQ(XDATX.BOVMER, -1.0f);
        }
        EXPECT_EQ(XDATX.SCALE, c.user_scale);
    }
}

TEST(WilsonFit, TooFewShellsAndARejectedScaleChangeNothing) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    WILPAR();  // no reflections at all
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), -1);
    EXPECT_TRUE(test::has_line(test::main_listing(), " WILSON-PARTHASARATHY plot not possible, number of ranges:   0"));
    EXPECT_EQ(test::count_text(test::aux_listing(), "plot not possible, number of ranges:   0"), 2);

    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    shell(3, 500, 0, 1.0f, 0.05f);  // one kept shell
    WILPAR();
    EXPECT_TRUE(test::has_text(test::main_listing(), "number of ranges:   1"));
    EXPECT_EQ(XDATX.SCALE, 1.0f);

    // intensities far above the expected ones: a scale below 0.001 is refused
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -1;
    for (int k = 1; k <= 9; ++k) shell(k, 100, 0, 1.0e7f, 0.02f * static_cast<float>(k));
    WILPAR();
    EXPECT_EQ(XDATX.SCALE, 1.0f);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), -1);
    EXPECT_TRUE(test::has_text(test::main_listing(), " WIL-PAR Scale:  0.000316 not accepted"));
    EXPECT_TRUE(test::has_line(test::aux_listing(), " $TE SCALE W.P.x  0 0.000 0.000  0.0003               -1"));
}

TEST(WilsonFit, CodeFourDoesNothing) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = 4;
    wilson_line(4.0f, 1.5f);
    const WilsRecord before = WILS;
    WILPAR();
    EXPECT_EQ(XDATX.SCALE, 1.0f);
    EXPECT_EQ(WILS.AW(1), before.AW(1));
    EXPECT_FALSE(test::has_text(test::aux_listing(), "WILSON"));
}

TEST(WilsonFit, ParthasarathyPlotMovesBpAndBrTogetherOnlyWhenEqual) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // observed over calculated: ln(4) - 2 * 0.5 * s^2
    for (float br : {2.0f, 3.0f}) {
        defaults();
        SYSTA.kstat(StatusWord::KEYWIL) = 0;
        XDATX.BP = 2.0f;
        XDATX.BR = br;
        for (int k = 1; k <= 9; ++k) {
            const float s2 = 0.02f * static_cast<float>(k);
            shell(k, 100, 0, 2.0f * 4.0f * std::exp(-s2), s2, 2.0f);
        }
        WILPAR();
        EXPECT_NEAR(XDATX.SCALE, 0.5f, 1e-4);
        EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 0);
        const auto lis = test::main_listing();
        if (br == 2.0f) {
            EXPECT_NEAR(XDATX.BP, 2.5f, 1e-3);
            EXPECT_EQ(XDATX.BR, XDATX.BP);
            EXPECT_TRUE(test::has_line(lis, " WIL-PAR  Scale and Bov-value:   Scale=  0.50000  Bov= 2.500"));
        } else {
            EXPECT_EQ(XDATX.BP, 2.0f);
            EXPECT_EQ(XDATX.BR, 3.0f);
            EXPECT_TRUE(test::has_line(lis, " WIL-PAR  Scale =  0.50000 (but new Bov= 3.500 is ignored)"));
        }
        EXPECT_EQ(XDATX.SCAMER, -1.0f);
    }
}

TEST(WilsonFit, ParthasarathyFloorsOfTheShellMeans) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    defaults();
    SYSTA.kstat(StatusWord::KEYWIL) = -2;
    SYSTC.set(RunSwitch::SWPRI, true);
    for (int k = 1; k <= 9; ++k) shell(k, 100, 0, 1.0f, 0.02f * static_cast<float>(k), 1.0f);
    shell(2, 100, 0, 3.0f, 0.04f, 0.0005f);    // calculated mean below 0.001: ln of the observed alone
    shell(3, 100, 0, 0.00005f, 0.06f, 2.0f);   // observed mean below 1e-4: ln(1e-4 / 2)
    WILPAR();
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, "   2     100    0     3.0000       1.0000     0.0400       1.0986"));
    EXPECT_TRUE(test::has_line(aux, "   3     100    0     0.0001       2.0000     0.0600      -9.9035"));
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), -2);
}

// ------------------------------------------------------------------------------------------
// The printer plot.

// The last plot in the auxiliary listing: its 22 lines from the top border on.
std::vector<std::string> plot_lines() {
    const auto aux = test::aux_listing();
    std::vector<std::string> plot;
    for (std::size_t i = 0; i + 22 <= aux.size(); ++i) {
        if (aux[i].rfind(" *", 0) == 0 && aux[i].size() == 80 && aux[i].find("**") != std::string::npos &&
            aux[i + 19].find("**") != std::string::npos) {
            plot.assign(aux.begin() + static_cast<long>(i), aux.begin() + static_cast<long>(i) + 22);
        }
    }
    return plot;
}

TEST(WilsonPlot, TwoPointsGiveTheExactLine) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const FArray<float, 2> Y = {0.0f, -1.0f};
    const FArray<float, 2> X = {0.1f, 0.2f};
    const FArray<int32_t, 2> NOW = {10, 3};
    const FArray<int32_t, 2> NUW = {0, 3};  // no observed reflection: weight 1
    float C = 0.0f, S = 0.0f;
    SYSTC.set(RunSwitch::SWPRI, true);
    WILDUP(Y, X, NOW, NUW, 2, C, S);
    EXPECT_NEAR(S, -10.0f, 1e-4);
    EXPECT_NEAR(C, 1.0f, 1e-5);
    const auto plot = plot_lines();
    ASSERT_EQ(plot.size(), 22u);
    // the last point in column 71 of the row nearest to y = -1 (row 17), the first in column 36
    EXPECT_EQ(plot[16][71], 'X');
    EXPECT_EQ(plot[2][36], 'X');
    EXPECT_EQ(plot[0].substr(0, 8), " * 0.20 ");
    EXPECT_EQ(plot[19].substr(0, 8), " *-1.20 ");
    EXPECT_EQ(plot[3].substr(0, 8), " *-0.08 ");
    EXPECT_EQ(plot[20], "          0.045           0.090           0.135           0.180           0.225");
    // a steep line: one dot per row, no dotted stretches
    for (int r = 1; r <= 18; ++r) EXPECT_LE(std::count(plot[r].begin(), plot[r].end(), '.'), 2);
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " Line based on         2 points,    slope is   -10.0000"));
    EXPECT_TRUE(test::has_line(aux, " intercept is     1.0000"));
}

TEST(WilsonPlot, FlatAndShallowLines) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // equal heights: slope 0, no line; the points stay on a printed row
    const FArray<float, 3> Y = {1.0f, 1.0f, 1.0f};
    const FArray<float, 3> X = {0.1f, 0.2f, 0.3f};
    const FArray<int32_t, 3> NOW = {5, 5, 5};
    const FArray<int32_t, 3> NUW = {0, 0, 0};
    float C = 0.0f, S = 0.0f;
    WILDUP(Y, X, NOW, NUW, 3, C, S);
    EXPECT_EQ(S, 0.0f);
    EXPECT_NEAR(C, 1.0f, 1e-6);
    auto plot = plot_lines();
    ASSERT_EQ(plot.size(), 22u);
    int marks = 0;
    for (int r = 1; r <= 18; ++r) {
        EXPECT_EQ(std::count(plot[r].begin(), plot[r].end(), '.'), r % 4 == 3 ? 1 : 0) << plot[r];
        marks += static_cast<int>(std::count(plot[r].begin(), plot[r].end(), 'X'));
    }
    EXPECT_EQ(marks, 3);
    EXPECT_FALSE(test::has_text(test::aux_listing(), "Line based on"));

    // scattered points around a shallow line: dotted stretches every third column
    const FArray<float, 3> Y2 = {0.0f, 2.0f, -0.3f};
    WILDUP(Y2, X, NOW, NUW, 3, C, S);
    plot = plot_lines();
    bool stretch = false;
    for (int r = 1; r <= 18; ++r) stretch = stretch || plot[r].find(".  .  .") != std::string::npos;
    EXPECT_TRUE(stretch);
}

}  // namespace
}  // namespace tormex::wilson_fit_test

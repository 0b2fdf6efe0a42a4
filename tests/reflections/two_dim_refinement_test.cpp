// The two-dimensional refinement of scale, Bp and Br against the resolution x Ep table, and the
// checks of its result after a structure-factor pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "reflection_fixtures.hpp"
#include "reflections/post_pass_scaling.hpp"
#include "reflections/two_dim_refinement.hpp"
#include "reflections/wilson_statistics.hpp"
#include "test_support.hpp"

namespace tormex::two_dim_refinement_test {
namespace {

// A table whose cell means follow a = sc (b exp(-t dbp) + c exp(-t dbr)), off by a fixed pattern
// of up to +-noise (relative), n reflections in every cell.
void model_table(float sc, float dbp, float dbr, int n, float noise = 0.004f) {
    for (int I = 1; I <= 7; ++I) {
        for (int J = 1; J <= 7; ++J) {
            const float t = 0.1f + 0.12f * static_cast<float>(I);
            // b rises with J from 0.15 to 1.05 while c falls from 1.1 to 0.5. This changing mix
            // along the Ep bins is what lets a fit tell the Bp shift from the Br shift.
            const float b = 0.15f * static_cast<float>(J);
            const float c = 1.2f - 0.1f * static_cast<float>(J);
            // The remainder minus 3 runs from -3 to 3, so the division by 3 gives at most +-noise.
            // For I = J = 1 it is 8 % 7 - 3 = -2, or -2/3 of the noise. Along a row or a column
            // the seven remainders each occur once, so the pattern averages to zero there.
            const float wiggle = noise * static_cast<float>(((I * 3 + J * 5) % 7) - 3) / 3.0f;
            const float a = sc * (b * std::exp(-t * dbp) + c * std::exp(-t * dbr)) * (1.0f + wiggle);
            const float fn = static_cast<float>(n);
            WILS.NOV(I, J) = n;
            // Integer division: 100 per cell gives 10 unobserved, 10 per cell gives 1.
            WILS.NUV(I, J) = n / 10;
            WILS.VA(I, J) = fn * a;
            WILS.VB(I, J) = fn * b;
            WILS.VC(I, J) = fn * c;
            // The sum is of (sin(theta)/lambda)^2, half of the t in the exponent, because the
            // refinement doubles the mean. For I = 2, t is 0.34 and each reflection adds 0.17.
            WILS.VS(I, J) = fn * t / 2.0f;
        }
    }
}

// Sets the state of a pass before the refinement. BPINP and BRINP repeat the B values because
// WIL2DI centres its windows on them; a test that changes BP or BR alone leaves the windows where
// they were.
void pass_values(float bp = 2.0f, float br = 3.0f) {
    // Above 400, so the full 7 x 7 grid is used unless a test lowers it. The count is set apart
    // from the cell counts and need not equal their sum.
    XDATX.NREFL = 5000;
    XDATX.STLMAX = 0.7f;
    XDATX.SCALE = 1.0f;
    XDATX.BP = bp;
    XDATX.BR = br;
    WILS.BPINP = bp;
    WILS.BRINP = br;
    WILS.EPMIN = 0.0f;
    WILS.EPMAX = 3.0f;
    CRYSA.ICENT = 1;
}

// The numbers of the extended-print row of a parameter in the given cycle: old, shift, new, error.
std::vector<float> parameter_row(const std::vector<std::string>& aux, int cycle, const std::string& label) {
    // Counts the cycle headings passed so far; a row belongs to the requested cycle while this
    // equals it. The same labels recur in every printed cycle, so the label alone would not do.
    int seen = 0;
    for (const std::string& l : aux) {
        if (l.rfind(" Cycle", 0) == 0 && l.find("Sigma") != std::string::npos) ++seen;
        // The label fills columns 27 to 34 counted from 0 and the numbers follow from 35. The
        // length test comes first because substr throws when its start lies beyond the end of the
        // line.
        if (seen == cycle && l.size() > 35 && l.substr(27, 8) == label) {
            std::istringstream in(l.substr(35));
            std::vector<float> v(4);
            in >> v[0] >> v[1] >> v[2] >> v[3];
            return v;
        }
    }
    // An absent row gives an empty vector, so callers assert a size of 4 before they index it.
    return {};
}

TEST(TwoDimRefinement, RecoversTheModelOfTheTable) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    // The scale acts on amplitudes and the table holds intensities, so a factor of 1/1.21 in the
    // table must come back as a scale of 1.1.
    const float sc = 1.0f / (1.1f * 1.1f);
    model_table(sc, 0.5f, -0.3f, 100);
    // Neither start value is a valid outcome: the call has to set NRF to the grid size and IWILP
    // to 0 for success or 1 for failure.
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    EXPECT_EQ(NRF, 7);
    EXPECT_EQ(IWILP, 0);
    EXPECT_NEAR(XDATX.SCALE, 1.1f, 0.01f);
    // The shifts of the model add to the input values: 2.0 + 0.5 for Bp and 3.0 - 0.3 for Br.
    EXPECT_NEAR(XDATX.BP, 2.5f, 0.02f);
    EXPECT_NEAR(XDATX.BR, 2.7f, 0.02f);
    const auto aux = test::aux_listing();
    const std::string conv = test::line_with(aux, " Series has converged after");
    ASSERT_FALSE(conv.empty());
    // The text before the number is 27 characters long, and the cycle count stands in the next
    // three.
    EXPECT_GE(std::stoi(conv.substr(27, 3)), 4);  // never before cycle 4
    EXPECT_TRUE(test::has_text(aux, "    Cycle 1    Scale ="));
    // the cells are left as means, VS as twice the mean (sin(theta)/lambda)^2
    EXPECT_NEAR(WILS.VB(2, 3), 0.45f, 1e-6);
    EXPECT_NEAR(WILS.VS(2, 3), 0.34f, 1e-6);
    EXPECT_NEAR(FCALCA.SIG, 0.0f, 0.01f);  // the standard deviation of fit of the last cycle
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Two-dimensional refinement of BP and BR"));
    EXPECT_TRUE(test::has_line(lis, " Input for 2-dim. refinement:    Scale=  1.00000  Bp=  2.000  Br=  3.000"));
}

TEST(TwoDimRefinement, DistributionTableAndDroppedCells) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    model_table(1.0f, 0.0f, 0.0f, 100);
    // A cell needs more than 10 reflections. One with exactly 10 is cleared, sums included, while
    // its neighbour with 11 stays.
    WILS.NOV(2, 2) = 10;  // dropped
    WILS.NOV(3, 2) = 11;  // used
    XDATX.NREFL = 401;    // more than 400: no pooling
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    EXPECT_EQ(NRF, 7);
    EXPECT_EQ(WILS.NOV(2, 2), 0);
    EXPECT_EQ(WILS.NUV(2, 2), 0);
    EXPECT_EQ(WILS.VA(2, 2), 0.0f);
    EXPECT_EQ(WILS.VS(2, 2), 0.0f);
    EXPECT_EQ(WILS.NOV(3, 2), 11);
    // Just the count was changed, so the sum still stands for 100 reflections of 0.3 and the mean
    // becomes 30 / 11.
    EXPECT_NEAR(WILS.VB(3, 2), 100.0f * 0.3f / 11.0f, 1e-5);
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " Distribution of reflections (and unobs.) in array"));
    // resolution ranges of equal reciprocal volume; the first bin from 0
    const float s1 = 0.7f * std::cbrt(2.0f / 8.0f);
    // The bound is 0.7 times the cube root of 2/8, about 0.44. The listing prints it without the
    // leading zero, so buf + 1 supplies ".44", and the 21 characters before it make up the 24
    // compared.
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.2f", s1);
    EXPECT_EQ(test::line_with(aux, " sinTH/L range:  0.0-").substr(0, 24), std::string(" sinTH/L range:  0.0-") + (buf + 1));
    // the counts are printed before the cells are averaged or dropped
    EXPECT_TRUE(test::has_line(aux, " 0.00-0.53  All      100     100     100     100     100     100     100"));
    // A printed row is one Ep bin and its columns are the resolution bins, so the altered counts
    // of cells (2, 2) and (3, 2) appear side by side in the second row.
    EXPECT_TRUE(test::has_line(aux, " 0.36-0.68  All      100      10      11     100     100     100     100"));
    EXPECT_TRUE(test::has_line(aux, "          Unobs       10      10      10      10      10      10      10"));
    EXPECT_TRUE(test::has_line(aux, " 1.18-3.00  All      100     100     100     100     100     100     100"));
}

TEST(TwoDimRefinement, SmallDataAreRefinedOnAPooledGrid) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    model_table(0.8f, 0.2f, -0.2f, 10);  // 10 per cell: only the pooled cells hold more than 10
    // The highest count that is still pooled; 401 in the test above is the lowest that is not.
    XDATX.NREFL = 400;
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    EXPECT_EQ(NRF, 3);
    // The first group joins two bins and the third joins three, in both directions: 2 x 2 cells of
    // 10 give 40, 3 x 3 give 90, and 2 x 3 give 60.
    EXPECT_EQ(WILS.NOV(1, 1), 40);
    EXPECT_EQ(WILS.NOV(3, 3), 90);
    EXPECT_EQ(WILS.NOV(1, 3), 60);
    EXPECT_EQ(IWILP, 0);
    // cells outside the pooled grid keep what they held
    EXPECT_EQ(WILS.NOV(7, 7), 10);
}

TEST(TwoDimRefinement, SeparabilityNeedsTwoEpBinsThatAreNotNeighbours) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The refused case must run first. The listing grows through the whole test, so after a
    // successful run the checks that no cycle was printed would fail.
    for (int second : {4, 5}) {
        pass_values();
        model_table(1.0f, 0.1f, 0.1f, 100);
        for (int I = 1; I <= 7; ++I) {
            for (int J = 1; J <= 7; ++J) {
                // Emptying the count is enough: the cell then falls under the threshold and is
                // dropped, whatever its sums hold.
                if (J != 3 && J != second) WILS.NOV(I, J) = 0;
            }
        }
        const XdatxRecord before = XDATX;
        int32_t NRF = 0, IWILP = -1;
        WIL2DC(NRF, IWILP);
        const auto aux = test::aux_listing();
        if (second == 4) {
            EXPECT_EQ(IWILP, 1);
            // Comparing the whole record byte by byte shows that a refusal changes nothing in it,
            // beyond the three refined parameters.
            EXPECT_EQ(std::memcmp(&before, &XDATX, sizeof(XdatxRecord)), 0);
            EXPECT_EQ(test::count_text(aux, " is impossible for this problem: use old parameters."), 1);
            EXPECT_FALSE(test::has_text(aux, "    Cycle"));
            EXPECT_FALSE(test::has_text(aux, "Try again"));
        } else {
            EXPECT_EQ(IWILP, 0);
            EXPECT_TRUE(test::has_text(aux, "    Cycle 1"));
        }
    }
}

TEST(TwoDimRefinement, DampingAndShiftLimits) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    // The rows that parameter_row reads belong to the extended print, which this switch turns on.
    SYSTC.set(RunSwitch::SWPRI, true);
    // The true shifts of 3.0 and -2.0 exceed the first cycle's limit of 1.2, so the limits come
    // into play.
    model_table(1.0f, 3.0f, -2.0f, 100);
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    const auto aux = test::aux_listing();
    for (int cycle = 1; cycle <= 5; ++cycle) {
        // The limit widens by 0.15 per cycle: 1.2, 1.35, 1.5, 1.65, 1.8.
        const float limit = 1.2f + 0.15f * static_cast<float>(cycle - 1);
        for (const char* label : {"delta BP", "delta BR"}) {
            const auto v = parameter_row(aux, cycle, label);
            ASSERT_EQ(v.size(), 4u) << cycle << label;
            float p = v[1];
            // Damping comes before the limit, and the order shows. A raw shift of 1.3 in cycle 1
            // becomes 1.17 and passes under 1.2; limiting first would give 1.08.
            if (cycle <= 3) p *= 0.9f;
            p = std::fmax(-limit, std::fmin(limit, p));
            // The listed shift is the raw one, while new minus old is what was applied. The
            // tolerance covers the rounding of the printed numbers.
            EXPECT_NEAR(v[2] - v[0], p, 2e-4f) << "cycle " << cycle << " " << label;
        }
        const auto k = parameter_row(aux, cycle, "      K ");
        ASSERT_EQ(k.size(), 4u);
        // K may fall to no less than a fifth of its old value in one cycle.
        EXPECT_GE(k[2], k[0] / 5.0f - 1e-4f);
    }
    EXPECT_TRUE(test::has_text(aux, "+        SC(new) ="));
    EXPECT_TRUE(test::has_line(aux, "                               Par     Old     Shift     New     Error"));
}

TEST(TwoDimRefinement, ALargeBpChangeIsRefinedAgainOnTheSmallerGrid) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    model_table(1.0f, -2.6f, 0.2f, 100);
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " A large change of BP, too large."));
    EXPECT_TRUE(test::has_line(aux, " Try again; skip high order refl."));
    EXPECT_TRUE(test::has_line(test::main_listing(), " Try again; skip high order refl."));
    EXPECT_EQ(NRF, 5);
    EXPECT_EQ(IWILP, 0);
    // WIL2DC applies no window around the input value, so a negative Bp of -0.6 is returned as it
    // is; the windows belong to WIL2DI.
    EXPECT_NEAR(XDATX.BP, 2.0f - 2.6f, 0.05f);
    EXPECT_NEAR(XDATX.BR, 3.2f, 0.05f);
}

TEST(TwoDimRefinement, FailuresLeaveTheParametersBitForBit) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // nothing for Br to act on: the normal matrix is singular on 7 x 7 and again on 5 x 5
    pass_values();
    // Values with many digits reveal a parameter that was recomputed or rounded on the way instead
    // of left alone.
    XDATX.SCALE = 1.2345678f;
    XDATX.BP = 2.3456789f;
    model_table(1.0f, 0.3f, 0.3f, 100);
    // Br enters the model through the VC term alone. With VC zero its derivatives vanish, and so
    // does the determinant.
    for (int I = 1; I <= 7; ++I)
        for (int J = 1; J <= 7; ++J) WILS.VC(I, J) = 0.0f;
    const XdatxRecord before = XDATX;
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    EXPECT_EQ(IWILP, 1);
    EXPECT_EQ(NRF, 5);
    EXPECT_EQ(std::memcmp(&before, &XDATX, sizeof(XdatxRecord)), 0);
    EXPECT_EQ(test::count_text(test::main_listing(), " Try again; skip high order refl."), 1);
    // One message for each grid tried, 7 x 7 and then 5 x 5. There is no third attempt, and NRF
    // keeps the size of the last one.
    EXPECT_EQ(test::count_text(test::aux_listing(), " Determinant is zero"), 2);
}

TEST(TwoDimRefinement, ASingularMatrixWarnsAndFails) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    model_table(1.0f, 0.0f, 0.0f, 100);
    for (int I = 1; I <= 7; ++I)
        for (int J = 1; J <= 7; ++J) WILS.VC(I, J) = 0.0f;  // nothing for Br to act on
    XDATX.NREFL = 300;  // pooled: no retry
    int32_t NRF = 0, IWILP = -1;
    WIL2DC(NRF, IWILP);
    EXPECT_EQ(IWILP, 1);
    EXPECT_EQ(NRF, 3);
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " Warning: small determinant, results unreliable?"));
    EXPECT_TRUE(test::has_line(aux, " Determinant is zero: no 2-dimens. Bp Br Sc ref. plot"));
    EXPECT_FALSE(test::has_text(aux, "Try again"));
}

// ------------------------------------------------------------------------------------------
// The checks after the refinement.

TEST(PostPassScaling, WindowsFollowTheScatteringFraction) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    struct Case {
        // bmaxd is the half-width of the window on either side of the input B; in these cases it
        // equals 1 - PSQ.
        float psq;
        float bmaxd, bdmax;
    };
    const Case cases[] = {{0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.75f}, {0.25f, 0.75f, 1.0f}};
    for (const Case& c : cases) {
        // Equal inputs with shifts of +-0.1 keep both values inside even the narrowest window of
        // 0.5, so no reset line may appear.
        pass_values(2.5f, 2.5f);
        SYSTA.kstat(StatusWord::KEYWIL) = 0;
        XDATX.PSQ = c.psq;
        model_table(1.0f, 0.1f, -0.1f, 100);
        WIL2DI();
        EXPECT_NEAR(XDATX.BP, 2.6f, 0.02f) << c.psq;
        EXPECT_NEAR(XDATX.BR, 2.4f, 0.02f) << c.psq;
        EXPECT_NEAR(WILS.BPMAX, 2.5f + c.bmaxd, 1e-6) << c.psq;
        EXPECT_NEAR(WILS.BPMIN, 2.5f - c.bmaxd, 1e-6) << c.psq;
        EXPECT_NEAR(WILS.BRMAX, 2.5f + c.bmaxd, 1e-6) << c.psq;
        EXPECT_NEAR(WILS.BRMIN, 2.5f - c.bmaxd, 1e-6) << c.psq;
    }
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_text(aux, " $TE SCALE W.2D   0 0.250 0.000"));
    EXPECT_FALSE(test::has_text(aux, " $TE SCALE ---:"));
}

TEST(PostPassScaling, ValuesOutsideTheirWindowsArePulledBackWithANewScale) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    XDATX.PSQ = 0.5f;  // windows of 0.5, gap at most 0.75
    model_table(0.9f, 0.8f, -0.8f, 100);
    // FHMN goes in as a sum over the 5000 reflections, here a mean of 0.3, and WIL2DI turns it
    // into the mean.
    WILS.FHMN = 0.3f * 5000.0f;
    WIL2DI();
    // refined Bp 2.8 and Br 2.2 lie outside 1.5..2.5 and 2.5..3.5: clamped to 2.5 and 2.5; their gap
    // is below 0.75, so no pull
    EXPECT_FLOAT_EQ(XDATX.BP, 2.5f);
    EXPECT_FLOAT_EQ(XDATX.BR, 2.5f);
    // Repeats the scale calculation for the clamped values. Bp moved from 2.0 to 2.5 and Br from
    // 3.0 to 2.5, hence exponents of -0.5 and +0.5 times VS. The cells hold means by now, so each
    // counts equally.
    float num = 0.0f, den = 0.0f;
    for (int I = 1; I <= 7; ++I) {
        for (int J = 1; J <= 7; ++J) {
            den += WILS.VA(I, J);
            num += WILS.VB(I, J) * std::exp(-WILS.VS(I, J) * 0.5f) + WILS.VC(I, J) * std::exp(WILS.VS(I, J) * 0.5f);
        }
    }
    EXPECT_NEAR(XDATX.SCALE, std::sqrt(num / den), 1e-5);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Resetting of parameters required,"));
    EXPECT_TRUE(test::has_text(test::aux_listing(), " $TE SCALE ---:   0 0.500 0.000"));
}

TEST(PostPassScaling, ATooLargeGapIsClosedAroundTheWeightedMean) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    XDATX.PSQ = 0.2f;          // windows of 0.8, gap at most 1.0
    // Both inputs become 2.0 in place of the 2.0 and 3.0 of pass_values, so both windows span 1.2
    // to 2.8.
    WILS.BPINP = 2.0f;
    WILS.BRINP = 2.0f;
    XDATX.BP = 2.0f;
    XDATX.BR = 2.0f;
    model_table(1.0f, 0.7f, -0.7f, 100);  // Bp 2.7, Br 1.3: inside the windows, gap 1.4
    WILS.FHMN = 0.25f * 5000.0f;
    WIL2DI();
    // the mean share of the known part is 0.25; BM = 0.25 * 2.7 + 0.75 * 1.3 = 1.65
    EXPECT_NEAR(XDATX.BP - XDATX.BR, 1.0f, 1e-5);
    // The weighted mean survives the pull: a gap of 1.0 around 1.65 puts Bp at 1.65 + 0.75 = 2.4
    // and Br at 1.65 - 0.25 = 1.4.
    EXPECT_NEAR(0.25f * XDATX.BP + 0.75f * XDATX.BR, 1.65f, 0.02f);
    EXPECT_NEAR(WILS.FHMN, 0.25f, 1e-6);
}

TEST(PostPassScaling, HeldTemperatureFactors) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // Code 1 holds Bp, code 2 holds Br, and codes 3 and 5 hold both. A held value must come back
    // exactly; the other still reaches its model value, 2.5 - 0.2 or 2.5 + 0.2.
    for (int code : {1, 2, 3, 5}) {
        pass_values(2.5f, 2.5f);
        SYSTA.kstat(StatusWord::KEYWIL) = code;
        XDATX.PSQ = 0.5f;
        model_table(1.0f, 0.2f, -0.2f, 100);
        WIL2DI();
        if (code != 2) {
            EXPECT_EQ(XDATX.BP, 2.5f) << code;
        }
        if (code != 1) {
            EXPECT_EQ(XDATX.BR, 2.5f) << code;
        }
        if (code == 1) {
            EXPECT_NEAR(XDATX.BR, 2.3f, 0.02f);
        }
        if (code == 2) {
            EXPECT_NEAR(XDATX.BP, 2.7f, 0.02f);
        }
    }
}

TEST(PostPassScaling, ARefusedFitKeepsTheOldValues) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    pass_values();
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    // With no reflections in the cells there is nothing to fit, so WIL2DI reports a refusal and
    // prints the input values again.
    for (int I = 1; I <= 7; ++I)
        for (int J = 1; J <= 7; ++J) WILS.NOV(I, J) = 0;
    WIL2DI();
    EXPECT_EQ(XDATX.SCALE, 1.0f);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " .... not acceptable . Use old parameters:"));
    EXPECT_TRUE(test::has_line(lis, "                Scale=   1.00000   Bp=  2.000  Br=  3.000"));
}

TEST(PostPassScaling, WilsonCodesDecideWhatRuns) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // code 4 in a single-structure run: only the heading line
    pass_values();
    SYSTA.kstat(StatusWord::KEYWIL) = 4;
    // Code 4 leaves this table untouched, so the second call below can still refine it.
    model_table(1.0f, 0.2f, -0.2f, 100);
    SCALE7(false);
    EXPECT_EQ(XDATX.BP, 2.0f);
    auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " Calculate new SCALE and B values"));
    EXPECT_FALSE(test::has_text(aux, "$TE SCALE"));

    // code 4 in the pass of a heavy-atom job over its sets becomes 0: the Wilson fit (empty shells:
    // not possible) and the free refinement both run
    SCALE7(true);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 0);
    aux = test::aux_listing();
    EXPECT_TRUE(test::has_text(aux, "plot not possible, number of ranges:   0"));
    EXPECT_TRUE(test::has_text(aux, "$TE SCALE W.2D "));
    EXPECT_NEAR(XDATX.BP, 2.2f, 0.02f);

    // a negative code: the Wilson fit only
    SYSTA.kstat(StatusWord::KEYWIL) = -2;
    // The table has to be filled again because the refinement before it left means in place of
    // sums.
    model_table(1.0f, 0.2f, -0.2f, 100);
    const float bp = XDATX.BP;
    SCALE7(false);
    EXPECT_EQ(XDATX.BP, bp);
    // The single line comes from the earlier call; this one added none.
    EXPECT_EQ(test::count_text(test::aux_listing(), "$TE SCALE W.2D "), 1);

    // from recycling stage 6 on the Wilson fit is skipped, the refinement still runs
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    RECYXX.NRECYS = 6;
    model_table(1.0f, 0.2f, -0.2f, 100);
    SCALE7(false);
    aux = test::aux_listing();
    // each refused plot stands twice in lis2: once spooled, once written directly
    EXPECT_EQ(test::count_text(aux, "plot not possible"), 4);
    // The free refinement ran twice, in the heavy-atom call and in this one. The four plot
    // messages stem from the two earlier Wilson fits, so stage 6 added none.
    EXPECT_EQ(test::count_text(aux, "$TE SCALE W.2D "), 2);
}

}  // namespace
}  // namespace tormex::two_dim_refinement_test

// The difference data, the Fourier and Patterson coefficients and the coefficient file: the
// figures of their formulas, the weak-reflection list, the file layout and the count limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "calculation/difference_data.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "kernel/item_files.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "planted_road.hpp"
#include "supervisor/candidate_chain.hpp"
#include "test_support.hpp"

namespace tormex::coefficient_test {
namespace {

TEST(FourierCoefficients, MixingWeightsFollowTheScatteringFraction) {
    struct Case {
        float p, wfind, wf2, wf3;
    };
    const Case cases[] = {{0.3f, 1, 0, 0},          {0.6f, 1, 0, 0},          {0.7f, 0.667f, 0.333f, 0},
                          {0.8f, 0.333f, 0.444f, 0.222f}, {0.9f, 0, 0.333f, 0.667f}, {1.0f, 0, 0, 1}};
    for (const Case& c : cases) {
        const MixingWeights w = mixing_weights(c.p);
        EXPECT_NEAR(w.WFIND, c.wfind, 5e-4) << c.p;
        EXPECT_NEAR(w.WF2, c.wf2, 5e-4) << c.p;
        EXPECT_NEAR(w.WF3, c.wf3, 5e-4) << c.p;
        EXPECT_NEAR(w.WFIND + w.WF2 + w.WF3, 1.0f, 1e-6) << c.p;
    }
}

TEST(FourierCoefficients, SharpeningOnlyBelowOneAngstrom) {
    EXPECT_EQ(fourier_sharpening(0.5f, 3.0f), 0.0f);
    EXPECT_NEAR(fourier_sharpening(0.4f, 3.0f), 4.5f, 1e-5);
    EXPECT_EQ(fourier_sharpening(0.1f, 10.0f), 20.0f);  // capped
}

TEST(FourierCoefficients, KindsSignsAndTheReliabilityRamp) {
    CoefficientTerms t;
    t.X = 10.0f;
    t.Y = 10.0f;
    t.s = 0.5f;
    t.p = 0.5f;
    t.PHIP = 90.0f;
    // X = Y: no sigma correction of the difference, so DELF is 0 and 2Fo-Fc is WXY (2X - WXDX - Y)
    const Reliability r = reliability(t.X, t.Y, t.s, t.p, t.D123, t.X123);
    EXPECT_EQ(r.WXDY, 0.0f);
    EXPECT_EQ(r.WXY, 1.0f);
    EXPECT_FLOAT_EQ(unrefined_coefficient(CoefficientKind::TwoFoFc, t).EF, 2 * 10.0f - r.WXDX - 10.0f);
    // X < Y gives a negative correction and a negative difference: written with its absolute
    // value and the phase turned by 180 degrees (plus 360 below -0.5)
    t.X = 4.0f;
    t.s = 2.0f;  // s / X large enough for two standard deviations of correction
    EXPECT_LT(reliability(t.X, t.Y, t.s, t.p, t.D123, t.X123).WXDY, 0.0f);
    const Coefficient d = unrefined_coefficient(CoefficientKind::Difference, t);
    EXPECT_GT(d.EF, 0.0f);
    EXPECT_FLOAT_EQ(d.PHAMP, 270.0f);
    t.PHIP = 200.0f;
    EXPECT_FLOAT_EQ(unrefined_coefficient(CoefficientKind::Difference, t).PHAMP, 20.0f);
    // FCALC writes the known part as it is
    EXPECT_FLOAT_EQ(unrefined_coefficient(CoefficientKind::Calculated, t).EF, 10.0f);
    EXPECT_EQ(coefficient_kind(3, 9), CoefficientKind::Calculated);
    EXPECT_EQ(coefficient_kind(3, 7), CoefficientKind::Observed);
    EXPECT_EQ(coefficient_kind(3, 2), CoefficientKind::Sim);
    EXPECT_EQ(coefficient_kind(2, 5), CoefficientKind::Mixed);
    // the late-cycle rule
    EXPECT_TRUE(late_cycle_rule(0.96f, 6, 30, 10));
    EXPECT_TRUE(late_cycle_rule(0.96f, 5, 11, 10));
    EXPECT_FALSE(late_cycle_rule(0.96f, 5, 12, 10));
    EXPECT_TRUE(late_cycle_rule(0.96f, 4, 10, 10));
    EXPECT_FALSE(late_cycle_rule(0.95f, 9, 10, 10));
}

TEST(FourierCoefficients, RefinedPhaseVectorSum) {
    // known part 3 at 0 degrees, missing part Z E w = 2 x 2 x 1 at 90 degrees: 5 at 53.13
    const Coefficient c = refined_coefficient(3.0f, 0.0f, 2.0f, 2.0f, 1.0f, 90.0f);
    EXPECT_NEAR(c.EF, 5.0f, 1e-5);
    EXPECT_NEAR(c.PHAMP, 53.1301f, 1e-3);
    EXPECT_NEAR(refined_coefficient(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, -90.0f).PHAMP, 270.0f, 1e-3);
}

TEST(DifferenceData, AcceptanceLimitAndPhaseRestriction) {
    EXPECT_EQ(e1_minimum(1001), 0.9f);
    EXPECT_EQ(e1_minimum(1000), 0.7f);
    EXPECT_EQ(e1_minimum(501), 0.7f);
    EXPECT_EQ(e1_minimum(500), 0.5f);
    // restriction 0/180 (ITP 1): exactly 90 degrees away keeps 0, 91 takes 180
    EXPECT_EQ(restricted_phase(1, 90.0f), 0.0f);
    EXPECT_EQ(restricted_phase(1, 90.7f), 0.0f);  // cut to whole degrees
    EXPECT_EQ(restricted_phase(1, 91.0f), 180.0f);
    EXPECT_EQ(restricted_phase(5, 350.0f), 270.0f);  // 90/270: 100 degrees from 90
}

TEST(DifferenceData, WeakAndNegativeDifferences) {
    // a zero amplitude raised to 0.0001 x SCALE with a strong known part: turned, |E1| with W1 1
    DifferenceInput in{0.0001f, 5.0f, 2.0f, 30.0f, 2, 0};
    DifferenceValues v = difference_values(in);
    EXPECT_TRUE(v.turned);
    EXPECT_FLOAT_EQ(v.P1, 210.0f);
    EXPECT_GE(v.E1, 0.0f);
    EXPECT_EQ(v.P, 1.0f);
    EXPECT_EQ(v.W1, 1.0f);
    // a weak reflection with a positive difference uses 0.7 X
    in = DifferenceInput{10.0f, 5.0f, 2.0f, 0.0f, 2, 0};
    v = difference_values(in);
    EXPECT_FALSE(v.turned);
    EXPECT_NEAR(v.E1, (7.0f - 5.0f) / 2.0f, 1e-6);
    // W1 = 4 (P - 0.5)^2, 0 below P = 0.5
    in = DifferenceInput{10.0f, 2.0f, 4.0f, 0.0f, 1, 0};
    v = difference_values(in);
    EXPECT_NEAR(v.W1, v.P < 0.5f ? 0.0f : 4.0f * (v.P - 0.5f) * (v.P - 0.5f), 1e-7);
    EXPECT_FLOAT_EQ(v.P2, 180.0f);
}

TEST(WeakReflectionList, KeepsTheSmallestHundredInOfferOrder) {
    WeakList t;
    const FArray<float, 3> box = {7.5f, 20.0f, 20.0f};
    t.start(box);
    for (int i = 0; i < 150; ++i) {
        const FArray<float, 3> hkl = {1.0f, static_cast<float>(i % 20), static_cast<float>(i / 20)};
        t.offer(hkl, 0.001f * static_cast<float>((i * 37) % 150));
    }
    ASSERT_EQ(t.count(), 100);
    for (int slot = 100; slot > 1; --slot) EXPECT_LE(t.DATE1(4, slot), t.DATE1(4, slot - 1));
    EXPECT_NEAR(t.DATE1(4, 100), 0.0f, 1e-7);
    EXPECT_NEAR(t.DATE1(4, 1), 0.099f, 1e-6);
    // equal to the largest kept sum: dropped; smaller: pushes the largest out
    const FArray<float, 3> a = {2.0f, 0.0f, 0.0f};
    const float largest = t.DATE1(4, 1);
    t.offer(a, largest);
    EXPECT_NE(t.DATE1(1, 1), 2.0f);
    t.offer(a, 0.0985f);
    EXPECT_EQ(t.DATE1(1, 1), 2.0f);
    // the box: h = 7 inside a limit of 7.5, h = 8 outside; equal sums keep the offer order
    WeakList u;
    u.start(box);
    const FArray<float, 3> h7 = {7.0f, 0.0f, 0.0f}, h8 = {8.0f, 0.0f, 0.0f}, h6 = {-6.0f, 0.0f, 0.0f};
    u.offer(h7, 0.3f);
    u.offer(h8, 0.1f);
    u.offer(h6, 0.3f);
    ASSERT_EQ(u.count(), 2);
    EXPECT_EQ(u.DATE1(1, 100), 7.0f);
    EXPECT_EQ(u.DATE1(1, 99), -6.0f);
}

TEST(PattersonCoefficients, SmoothingSequences) {
    struct Case {
        std::vector<float> in, out;
    };
    const Case cases[] = {
        {{0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f},
         {0.900f, 0.864f, 0.812f, 0.747f, 0.672f, 0.592f, 0.509f, 0.427f}},
        {{0.5f, 0.3f, 0.15f, 0.1f, 0.05f, 0, 0, 0}, {0.5f, 0.3f, 0.135f, 0.09f, 0.045f, 0, 0, 0}},
        {{0.8f, 0.0f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f}, {0.8f, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        FArray<float, 8> p;
        for (int i = 1; i <= 8; ++i) p(i) = c.in[i - 1];
        smooth_profile(p);
        for (int i = 1; i <= 8; ++i) EXPECT_NEAR(p(i), c.out[i - 1], 5e-4) << "value " << i;
    }
}

TEST(PattersonCoefficients, SharpeningBAndOriginRemoval) {
    EXPECT_EQ(patterson_b(3.1f, 2.0f), 3.1f);
    EXPECT_EQ(patterson_b(3.1f, 2.0004f), 3.1f);
    EXPECT_EQ(patterson_b(3.1f, 2.5f), 2.5f);
    const float g = patterson_sharpening(3.0f, 0.3f, 0.09f);
    EXPECT_NEAR(g, 0.25f * std::exp(0.27f), 1e-6);
    EXPECT_FLOAT_EQ(patterson_coefficient(2, g, 4.0f, 2.0f, 10.0f, 3.0f, 0.09f), g * 16.0f);
    EXPECT_FLOAT_EQ(patterson_coefficient(0, g, 4.0f, 2.0f, 10.0f, 3.0f, 0.09f),
                    g * (16.0f - 20.0f * std::exp(-0.54f)));
}

// The coefficient file as the Fourier program reads it: 60-value records framed by their length,
// twelve items a record, the end value at the head of the next item slot.
std::vector<std::vector<float>> read_records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<float>> records;
    std::size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        int32_t n = 0;
        std::memcpy(&n, bytes.data() + pos, 4);
        std::vector<float> rec(static_cast<std::size_t>(n) / 4);
        std::memcpy(rec.data(), bytes.data() + pos + 4, static_cast<std::size_t>(n));
        int32_t tail = 0;
        std::memcpy(&tail, bytes.data() + pos + 4 + n, 4);
        EXPECT_EQ(tail, n);
        records.push_back(rec);
        pos += 8 + static_cast<std::size_t>(n);
    }
    return records;
}

class CoefficientFile : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        BUFBUF.NITFFT = 5;
    }
    void TearDown() override { FILCLO(16, Disposition::Keep); }
    test::TempWorkDir dir;
};

TEST_F(CoefficientFile, ThirteenItemsTakeTwoRecords) {
    open_coefficient_file();
    for (int i = 1; i <= 13; ++i) append_coefficient(i, -i, 2.0f * i, 10.0f + i, i % 2 ? 0.0f : 180.0f);
    close_coefficient_file();
    const auto recs = read_records("binfft");
    ASSERT_EQ(recs.size(), 2u);
    ASSERT_EQ(recs[0].size(), static_cast<std::size_t>(BinfftLayout::kRecordValues));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(recs[0][5 * i], i + 1.0f);
        EXPECT_EQ(recs[0][5 * i + 1], -(i + 1.0f));
        EXPECT_EQ(recs[0][5 * i + 3], 11.0f + i);
    }
    EXPECT_EQ(recs[1][0], 13.0f);
    EXPECT_EQ(recs[1][5], BinfftLayout::kEndValue);
    for (int i = 6; i < 60; ++i) EXPECT_EQ(recs[1][i], 0.0f);
}

TEST_F(CoefficientFile, NoItemsLeavesTheEndRecordAlone) {
    open_coefficient_file();
    close_coefficient_file();
    const auto recs = read_records("binfft");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0][0], BinfftLayout::kEndValue);
}

// A Fourier pass of kind FCALC that writes n coefficients on the road at `stage`, up to its end.
void fourier_pass_items(int n, RoadStage stage) {
    SYSTA.kstat(StatusWord::KEYD) = 3;
    SYSTA.kstat(StatusWord::KEYDS) = 9;
    XDATX.PSQ = 0.5f;
    XDATX.STLMAX = 0.6f;
    XDATX.R2X = 0.47f;
    test::plant_road(stage);
    open_coefficient_file();
    DIFFT(-1);
    DIFDIF.NR = 0;
    for (int i = 1; i <= n + 2; ++i) {
        ++DIFDIF.NR;
        FCALCA.HKLX(1, 1) = static_cast<float>(i);
        FCALCA.HKLX(2, 1) = 0.0f;
        FCALCA.HKLX(3, 1) = 1.0f;
        FCALCA.PHIP = 0.0f;
        FCALCA.STL2 = 0.01f;
        DIFDIF.X = 5.0f;
        DIFDIF.Y = i <= n ? (i == n ? 0.4f : 5.0f) : 0.39f;  // 0.4 is written, 0.39 is not
        DIFDIF.KEYDX = 3;
        DIFFT(0);
    }
}

// The pass with its end answered as the dispatcher answers it: 37 coefficients end the run (error
// 445), 38 go on and the count lines reach the main listing.
int32_t fourier_pass_with(int n, RoadStage stage = RoadStage::none) {
    fourier_pass_items(n, stage);
    try {
        run_on_the_road([] { DIFFT(1); });
    } catch (const RunEnd& e) {
        return e.status;
    }
    return 0;
}

TEST_F(CoefficientFile, ThirtySevenCoefficientsEndTheRun) {
    EXPECT_NE(fourier_pass_with(37), 0);
    const auto recs = read_records("binfft");
    ASSERT_EQ(recs.size(), 4u);  // the file is closed whole before the stop
    EXPECT_EQ(recs[3][5], BinfftLayout::kEndValue);
}

// The one set of a structure-solution road (no chain over sets behind it) whose expansion fails
// ends the road: it once stopped with the bare "Structure expansion failed. Wrong scale ?" and no
// word on the structure; it now says that the structure is not solved, and fails. A job outside a
// road stops as before, without a verdict.
TEST_F(CoefficientFile, FailedExpansionOfTheOneSetEndsTheRoadUnsolved) {
    for (const RoadStage stage : {RoadStage::single_set, RoadStage::none}) {
        SCOPED_TRACE(static_cast<int>(stage));
        test::ScriptedConsole console;
        EXPECT_EQ(fourier_pass_with(37, stage), kExitErrorStop) << console.output();
        const std::string out = console.output();
        EXPECT_NE(out.find(" Structure expansion failed. Wrong scale ?"), std::string::npos) << out;
        EXPECT_EQ(out.find(" THE STRUCTURE IS NOT SOLVED: the expansion of its one set failed") != std::string::npos,
                  stage == RoadStage::single_set)
            << out;
        EXPECT_TRUE(test::file_exists("binfft"));
        FILCLO(16, Disposition::Keep);
        reset_process_state();
        SetUp();
    }
}

// Inside the chain a failed expansion is no stop of the program's own: the set is reported closed
// with the R2 it has, and the chain decides (the next set; at the final expansion, the end of the
// road).
TEST_F(CoefficientFile, FailedExpansionOfAChainSetIsReportedClosed) {
    for (const RoadStage stage : {RoadStage::chain, RoadStage::final_expansion}) {
        SCOPED_TRACE(static_cast<int>(stage));
        test::ScriptedConsole console;
        fourier_pass_items(37, stage);
        try {
            DIFFT(1);
            ADD_FAILURE() << "the pass went on";
        } catch (const ClosedSet& set) {
            EXPECT_EQ(set.r2, 0.47f);
        }
        WR24();
        EXPECT_NE(console.output().find(" Structure expansion failed. Wrong scale ?"), std::string::npos);
        EXPECT_EQ(console.output().find(" ERROR"), std::string::npos) << console.output();
        EXPECT_TRUE(test::file_exists("binfft"));
        FILCLO(16, Disposition::Keep);
        reset_process_state();
        SetUp();
    }
}

TEST_F(CoefficientFile, ThirtyEightCoefficientsGoOn) {
    EXPECT_EQ(fourier_pass_with(38), 0);
    EXPECT_EQ(difft_state.NNNN(3), 38);
    const auto recs = read_records("binfft");
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_FLOAT_EQ(recs[3][1 * 5 + 3], 0.4f);  // item 38, the last one: exactly 0.4
    EXPECT_EQ(recs[3][2 * 5], BinfftLayout::kEndValue);
}

}  // namespace
}  // namespace tormex::coefficient_test

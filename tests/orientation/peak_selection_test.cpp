// The selection of orientation peaks: the steps of a model's three calls, the start of every
// model from the control data's increment, the greedy neighbour rejection, the cut to the best,
// the 4 x 4 x 4 sets around the peaks and the end of a model's search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orientation/orientation_run.hpp"
#include "orientation/peak_selection.hpp"
#include "orientation/selection_support.hpp"

namespace tormex::peak_selection_test {
namespace {

using namespace test::orient;
using Lines = std::vector<std::string>;

bool has(const Lines& lines, const std::string& l) { return test::holva::has_line(lines, l); }
bool holds(const Lines& lines, const std::string& t) { return test::holva::any_holds(lines, t); }
std::string joined(const Lines& lines) { return test::holva::joined_lines(lines); }

// A model's start: scan sets from the control data (MPARIN sets, average C increment DELCIN) or
// none, and what the previous model left in DELC.
void start_model(OrientRun& run, int32_t MPARIN = 0, float DELCIN = 10.0f, float DELC_left = 10.0f) {
    run.SCANDA.MPARIN = MPARIN;
    run.SCANDA.DELCIN = DELCIN;
    run.SCANDA.DELC = DELC_left;
    run.SCANDA.CMAX = 360.0f;
    run.settings.KLAUE = 1;
    run.selection.NRUNS = 0;
}

// One call after a scan whose significance step left these points; the table of scan sets is
// empty as the significance step leaves it. Gives the lines of lis2 that the call wrote.
Lines call_sigsel(OrientRun& run, const std::vector<Pt>& pts, float& DELCX, int32_t NRUN = 2) {
    const std::size_t before = lis2_lines().size();
    run.SCANDA.MPAR = 0;
    set_points(run, pts, NRUN);
    SIGSEL(run.settings, run, DELCX);
    Lines lines = lis2_lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    return lines;
}

// Two points that are the same rotation only with A taken modulo 360, and one far from both.
const std::vector<Pt> kPeriodicPair = {{359, 90, 1, 1000}, {1, 90, 359, 900}, {100, 60, 200, 800}};

// With the program's own scan sets: steps 2.0, 0.8, 0.32; the plain neighbour test first, then
// the periodic one; sets after calls 1 and 2, the end of the model after call 3.
TEST(PeakSelection, TheThreeCallsOfAModel) {
    test::TempWorkDir dir;
    fresh_run();
    const auto owner = std::make_unique<OrientRun>();
    OrientRun& run = *owner;
    start_model(run);
    struct Call {
        float step, DELAB, DELCA;
        const char* neighbours;
        int32_t peaks;
    };
    const Call calls[] = {
        {2.0f, 7.0f, 7.0f, " Step size for neighbors:    delAB =  7.00  delCA =  7.00", 3},
        {0.8f, 5.25f, 5.25f, " Step size for neighbors:    delAB =  5.25  delCA =  5.25", 2},
        {0.32f, 3.9375f, 3.9375f, " Step size for neighbors:    delAB =  3.94  delCA =  3.94", 2},
    };
    for (int32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        const Call& c = calls[k - 1];
        float DELCX = -1.0f;
        const Lines lis2 = call_sigsel(run, kPeriodicPair, DELCX, k + 1);
        EXPECT_TRUE(has(lis2, " SIGSEL" + std::string(k < 10 ? " " : "") + std::to_string(k))) << joined(lis2);
        EXPECT_EQ(run.selection.NRUNS, 1);
        EXPECT_FLOAT_EQ(DELCX, c.step);
        EXPECT_FLOAT_EQ(run.SCANDA.DELA, c.step);
        EXPECT_FLOAT_EQ(run.SCANDA.DELB, c.step);
        EXPECT_FLOAT_EQ(run.SCANDA.DELC, c.step);
        EXPECT_EQ(run.SCANDA.DELAB, c.DELAB);
        EXPECT_EQ(run.SCANDA.DELCA, c.DELCA);
        EXPECT_TRUE(has(lis2, c.neighbours)) << joined(lis2);
        EXPECT_EQ(run.selection.MSIGFR, k == 1 ? 4 : 5);
        if (k == 1) {
            EXPECT_TRUE(has(lis2, " No neighbors rejected")) << "the plain test keeps A 359 and A 1 apart";
        } else {
            EXPECT_TRUE(has(lis2, " After rejecting neighbors   2 points left")) << joined(lis2);
        }
        EXPECT_TRUE(has(lis2, std::string("     ") + std::to_string(c.peaks) + " Highest points selected"));
        if (k < 3) {
            EXPECT_EQ(run.SCANDA.MPAR, c.peaks);
            EXPECT_TRUE(holds(lis2, " New ABC params,   " + std::to_string(c.peaks) +
                                        " sets, size 4*4*4, step-increments  ")) << joined(lis2);
            EXPECT_FALSE(holds(lis2, " DELC, IRUN ="));
        } else {
            EXPECT_EQ(run.SCANDA.MPAR, 0);
            EXPECT_EQ(run.points.NPKS, 2);
            EXPECT_TRUE(has(lis2, " DELC, IRUN = 0.320  3")) << joined(lis2);
            EXPECT_FALSE(holds(lis2, " New ABC params"));
        }
    }
    // the peaks handed on: the more significant of the pair, and the far point
    EXPECT_EQ(run.points.ISIG(1), 1000);
    EXPECT_EQ(run.points.APIK(1), 359.0f);
    EXPECT_EQ(run.points.ISIG(2), 800);
    // the next model starts again at 2 degrees
    start_model(run);
    float DELCX = 0.0f;
    const Lines lis2 = call_sigsel(run, kPeriodicPair, DELCX);
    EXPECT_TRUE(has(lis2, " SIGSEL 1"));
    EXPECT_FLOAT_EQ(DELCX, 2.0f);
    EXPECT_EQ(run.selection.MSIGFR, 5) << "never set back";
}

// With the control data's scan sets every model's first step is 0.4 times their average C
// increment, whatever step the model before ended with.
TEST(PeakSelection, EveryModelStartsFromTheControlDataIncrement) {
    test::TempWorkDir dir;
    fresh_run();
    const auto owner = std::make_unique<OrientRun>();
    OrientRun& run = *owner;
    {
        SCOPED_TRACE("average C increment 10, two models: 4.0, 1.6, 0.64 each");
        for (int model = 1; model <= 2; ++model) {
            start_model(run, 1, 10.0f, model == 1 ? 10.0f : 0.64f);
            const float steps[] = {4.0f, 1.6f, 0.64f};
            const float DELAB[] = {15.0f, 11.25f, 8.4375f};
            for (int k = 0; k < 3; ++k) {
                float DELCX = 0.0f;
                call_sigsel(run, kPeriodicPair, DELCX, k + 1);
                EXPECT_FLOAT_EQ(DELCX, steps[k]) << "model " << model << " call " << k + 1;
                EXPECT_FLOAT_EQ(run.SCANDA.DELAB, DELAB[k]) << "model " << model << " call " << k + 1;
            }
        }
    }
    {
        SCOPED_TRACE("average 5: step 2.0, neighbour steps 7.5, the plain test");
        start_model(run, 2, 5.0f, 0.256f);
        float DELCX = 0.0f;
        const Lines lis2 = call_sigsel(run, kPeriodicPair, DELCX, 1);
        EXPECT_FLOAT_EQ(DELCX, 2.0f);
        EXPECT_TRUE(has(lis2, " Step size for neighbors:    delAB =  7.50  delCA =  7.50")) << joined(lis2);
        EXPECT_TRUE(has(lis2, " No neighbors rejected"));
        EXPECT_EQ(run.SCANDA.MPAR, 3);
    }
    {
        SCOPED_TRACE("average 0.5: step 0.2 ends the model at its first call");
        start_model(run, 1, 0.5f, 4.0f);
        float DELCX = 0.0f;
        const Lines lis2 = call_sigsel(run, kPeriodicPair, DELCX, 1);
        EXPECT_FLOAT_EQ(DELCX, 0.2f);
        EXPECT_LT(DELCX, kRefineStep);
        EXPECT_TRUE(has(lis2, " DELC, IRUN = 0.200  1")) << joined(lis2);
        EXPECT_EQ(run.SCANDA.MPAR, 0);
        EXPECT_EQ(run.points.NPKS, 3);
    }
}

// Greedy rejection in order of falling significance: a dropped point rejects nothing.
TEST(PeakSelection, NeighbourRejection) {
    struct Case {
        const char* what;
        std::vector<Pt> pts;
        const char* count_line;
        Lines table;
    };
    const Case cases[] = {
        {"the first and third are neighbours",
         {{100, 60, 50, 900}, {100, 120, 50, 800}, {100, 65, 50, 700}},
         " After rejecting neighbors   2 points left",
         {"   1      100.00  60.00  50.00    900", "   2      100.00 120.00  50.00    800"}},
        {"a chain: the third survives the dropped second",
         {{100, 60, 50, 900}, {100, 66, 50, 850}, {100, 72, 50, 800}},
         " After rejecting neighbors   2 points left",
         {"   1      100.00  60.00  50.00    900", "   2      100.00  72.00  50.00    800"}},
        {"no neighbours", {{100, 60, 50, 900}, {100, 70, 50, 850}}, " No neighbors rejected",
         {"   1      100.00  60.00  50.00    900", "   2      100.00  70.00  50.00    850"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        fresh_run();
        const auto owner = std::make_unique<OrientRun>();
        OrientRun& run = *owner;
        start_model(run);
        float DELCX = 0.0f;
        const Lines lis2 = call_sigsel(run, c.pts, DELCX);
        EXPECT_TRUE(has(lis2, c.count_line)) << joined(lis2);
        const Lines head = {"     " + std::to_string(c.table.size()) + " Highest points selected", "",
                            " Set No.    A      B      C      ISIG"};
        Lines expected = head;
        expected.insert(expected.end(), c.table.begin(), c.table.end());
        const auto at = std::search(lis2.begin(), lis2.end(), expected.begin(), expected.end());
        EXPECT_NE(at, lis2.end()) << joined(lis2);
        EXPECT_EQ(run.SCANDA.MPAR, static_cast<int32_t>(c.table.size()));
    }
}

// More than five peaks: at most 53, and none below P percent of the best, P = min(10 IRUN +
// 2 NP + 20, 55). The significance step keeps every point of half the best or more.
TEST(PeakSelection, CutToTheBest) {
    struct Case {
        const char* what;
        int32_t call;
        std::vector<int32_t> sigs;
        int32_t kept;
    };
    const auto falling = [](int32_t n, int32_t from, int32_t by) {
        std::vector<int32_t> v;
        for (int32_t k = 0; k < n; ++k) v.push_back(from - by * k);
        return v;
    };
    const Case cases[] = {
        {"eight points, call 1: P 46, limit 460", 1, {1000, 950, 900, 850, 800, 700, 600, 500}, 8},
        {"twelve points, call 1: P 54, limit 540", 1, {1000, 950, 900, 850, 800, 750, 700, 650, 600, 550, 530, 520}, 10},
        {"sixty points of 587 or more: 53, P 55", 1, falling(60, 1000, 7), 53},
        {"sixty points falling by 9: 56 kept, 53, then cut below 550", 1, falling(60, 1000, 9), 51},
        {"five points, call 3: no cut", 3, {1000, 540, 530, 520, 510}, 5},
        {"six points, call 3: P 55 leaves one", 3, {1000, 540, 530, 520, 510, 505}, 1},
        {"seven points, call 2: P 54, limit 540", 2, {1000, 900, 800, 700, 600, 545, 535}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        fresh_run();
        const auto owner = std::make_unique<OrientRun>();
        OrientRun& run = *owner;
        start_model(run);
        std::vector<Pt> pts;
        for (std::size_t k = 0; k < c.sigs.size(); ++k) {
            // 20 degrees apart in A and in A + C: no two are neighbours, also modulo 360
            const float A = static_cast<float>(5 * k);
            pts.push_back({A, 40.0f + static_cast<float>(k % 4), 15.0f * static_cast<float>(k), c.sigs[k]});
        }
        Lines lis2;
        for (int32_t k = 1; k <= c.call; ++k) {
            float DELCX = 0.0f;
            lis2 = call_sigsel(run, pts, DELCX, k + 1);
        }
        EXPECT_TRUE(has(lis2, " No neighbors rejected")) << joined(lis2);
        char line[64];
        std::snprintf(line, sizeof line, "%6d Highest points selected", c.kept);
        EXPECT_TRUE(has(lis2, line)) << joined(lis2);
        if (c.call < 3)
            EXPECT_EQ(run.SCANDA.MPAR, c.kept);
        else
            EXPECT_EQ(run.points.NPKS, c.kept);
        for (int32_t i = 1; i <= c.kept; ++i) EXPECT_EQ(run.points.ISIG(i), c.sigs[static_cast<std::size_t>(i - 1)]);
    }
}

// The 4 x 4 x 4 set around a peak: -1.5 to +1.5 steps on every angle.
TEST(PeakSelection, SetsAroundThePeaks) {
    test::TempWorkDir dir;
    fresh_run();
    const auto owner = std::make_unique<OrientRun>();
    OrientRun& run = *owner;
    start_model(run);
    const std::vector<Pt> peak = {{30, 60, 90, 1000}, {200, 120, 10, 700}};
    const float starts[2][2][3] = {{{27, 57, 87}, {197, 117, 7}}, {{28.8f, 58.8f, 88.8f}, {198.8f, 118.8f, 8.8f}}};
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        float DELCX = 0.0f;
        call_sigsel(run, peak, DELCX, call + 1);
        ASSERT_EQ(run.SCANDA.MPAR, 2);
        for (int m = 1; m <= 2; ++m) {
            const ScanSet s = scan_set(run, m);
            for (int j = 0; j < 3; ++j) {
                EXPECT_FLOAT_EQ(s.begin[j], starts[call - 1][m - 1][j]);
                EXPECT_FLOAT_EQ(s.step[j], DELCX);
                EXPECT_EQ(s.count[j], 4);
            }
        }
    }
    // the values the finer grid scans around A = 30
    const ScanSet s = scan_set(run, 1);
    const float values[] = {28.8f, 29.6f, 30.4f, 31.2f};
    float A = s.begin[0];
    for (const float v : values) {
        EXPECT_NEAR(A, v, 1e-5f);
        A += s.step[0];
    }
}

// An empty list passes through: no set, and an empty final list.
TEST(PeakSelection, NoPointLeft) {
    test::TempWorkDir dir;
    fresh_run();
    const auto owner = std::make_unique<OrientRun>();
    OrientRun& run = *owner;
    start_model(run);
    for (int32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE("call " + std::to_string(k));
        float DELCX = 0.0f;
        const Lines lis2 = call_sigsel(run, {}, DELCX, k + 1);
        EXPECT_TRUE(has(lis2, " No neighbors rejected")) << joined(lis2);
        EXPECT_TRUE(has(lis2, "     0 Highest points selected"));
        EXPECT_EQ(run.SCANDA.MPAR, 0);
        if (k < 3) {
            EXPECT_TRUE(holds(lis2, " New ABC params,   0 sets, size 4*4*4"));
        }
    }
    EXPECT_EQ(run.points.NPKS, 0);
}

}  // namespace
}  // namespace tormex::peak_selection_test

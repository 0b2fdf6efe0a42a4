// The regions of the first rotation map and the sets of the second scan: regions grown from seeds
// by two shells of neighbours and a box fill, their 5-degree sets, the limits on regions, the sets
// of the points near the poles, and that each polar point's sets walk along the line of rotations
// its pole makes equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/matrix_vector.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/regions.hpp"
#include "orientation/selection_support.hpp"

namespace tormex::regions_test {
namespace {

using namespace test::orient;

struct Expected {
    float begin[3];
    float step[3];
    int32_t count[3];
};

// The run of the last run_region, for the checks that follow it.
std::unique_ptr<OrientRun>& region_run() {
    static std::unique_ptr<OrientRun> run;
    return run;
}

// A run of REGION on the points as the significance step of run 1 leaves them, in a run of its own.
std::vector<std::string> run_region(const std::vector<Pt>& pts, int32_t KLAUE = 1, bool SWPRI = false) {
    fresh_run();
    region_run() = std::make_unique<OrientRun>();
    OrientRun& run = *region_run();
    run.SCANDA.CMAX = 360.0f;
    run.SCANDA.MPAR = 0;
    run.settings.KLAUE = KLAUE;
    run.settings.extended_print = SWPRI;
    set_points(run, pts, 1);
    REGION(run.settings, run);
    return lis2_lines();
}

void expect_sets(const std::vector<Expected>& expected) {
    ASSERT_EQ(region_run()->SCANDA.MPAR, static_cast<int32_t>(expected.size()));
    for (std::size_t m = 0; m < expected.size(); ++m) {
        const ScanSet got = scan_set(*region_run(), static_cast<int32_t>(m + 1));
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(got.begin[j], expected[m].begin[j]) << "set " << m + 1 << " angle " << j + 1;
            EXPECT_FLOAT_EQ(got.step[j], expected[m].step[j]) << "set " << m + 1 << " angle " << j + 1;
            EXPECT_EQ(got.count[j], expected[m].count[j]) << "set " << m + 1 << " angle " << j + 1;
        }
    }
}

bool has(const std::vector<std::string>& lines, const std::string& l) { return test::holva::has_line(lines, l); }
std::string joined(const std::vector<std::string>& lines) { return test::holva::joined_lines(lines); }

// Regions away from the poles: the seed, its neighbours, theirs, the box fill, one set each.
TEST(Region, RegionsAndTheirSets) {
    test::TempWorkDir dir;
    struct Case {
        const char* what;
        std::vector<Pt> pts;
        std::vector<Expected> sets;
        const char* maxima;
    };
    const Case cases[] = {
        {"one point: three values per angle around it",
         {{100, 60, 200, 900}},
         {{{95, 55, 195}, {5, 5, 5}, {3, 3, 3}}},
         " Maximum ISIG found in regions:  900"},
        {"the worked region A 40..52, B 60..70, C 100",
         {{46, 65, 100, 1000}, {40, 60, 100, 900}, {52, 70, 100, 800}},
         {{{35, 55, 95}, {5, 5, 5}, {5, 5, 3}}},
         " Maximum ISIG found in regions: 1000"},
        {"a chain B 60, 68, 76, 84: two shells, the fourth point seeds region 2",
         {{100, 60, 50, 1000}, {100, 68, 50, 900}, {100, 76, 50, 800}, {100, 84, 50, 700}},
         {{{95, 55, 45}, {5, 5, 5}, {3, 6, 3}}, {{95, 79, 45}, {5, 5, 5}, {3, 3, 3}}},
         " Maximum ISIG found in regions: 1000 700"},
        {"a point inside the box but no neighbour joins; one outside seeds region 2",
         {{50, 90, 50, 1000}, {42, 90, 58, 900}, {58, 90, 42, 880}, {50, 98, 50, 860}, {50, 82, 50, 840},
          {44, 84, 44, 700}, {44, 84, 30, 650}},
         {{{37, 77, 37}, {5, 5, 5}, {6, 6, 6}}, {{39, 79, 25}, {5, 5, 5}, {3, 3, 3}}},
         " Maximum ISIG found in regions: 1000 650"},
        {"B 24 and 156 are no polar points",
         {{100, 24, 30, 900}, {100, 156, 30, 800}},
         {{{95, 19, 25}, {5, 5, 5}, {3, 3, 3}}, {{95, 151, 25}, {5, 5, 5}, {3, 3, 3}}},
         " Maximum ISIG found in regions:  900 800"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lis2 = run_region(c.pts);
        expect_sets(c.sets);
        EXPECT_EQ(region_run()->SCANDA.DELAB, 9.0f);
        EXPECT_EQ(region_run()->SCANDA.DELCA, 9.0f);
        EXPECT_TRUE(has(lis2, " REGION")) << joined(lis2);
        EXPECT_TRUE(has(lis2, " Prepare new scan parameters for next cycle"));
        EXPECT_TRUE(has(lis2, " ABC-increments for regions:  5.00  5.00  5.00"));
        EXPECT_TRUE(has(lis2, c.maxima)) << joined(lis2);
        EXPECT_FALSE(test::holva::any_holds(lis2, "polar")) << "no polar point, no polar line";
    }
}

// With extended print every region reports its points (the box-filled one counted) after its set.
TEST(Region, ExtendedPrintCountsTheRegionsPoints) {
    test::TempWorkDir dir;
    const auto lis2 = run_region({{50, 90, 50, 1000}, {42, 90, 58, 900}, {58, 90, 42, 880}, {50, 98, 50, 860},
                                  {50, 82, 50, 840}, {44, 84, 44, 700}},
                                 1, true);
    const std::vector<std::string> heading = {" Nr.  max.  Nr.points to be", " pts  ISIG  searched for in this region",
                           " ---- ----  ---"};
    auto at = std::search(lis2.begin(), lis2.end(), heading.begin(), heading.end());
    ASSERT_NE(at, lis2.end()) << joined(lis2);
    // the set's own row (with its table heading) comes before the region's row
    auto row = std::find(at, lis2.end(), "    6 1000  216");
    ASSERT_NE(row, lis2.end()) << joined(lis2);
    EXPECT_NE(std::find(at, row, "                  1  37.00  5.00  6  77.00  5.00  6  37.00  5.00  6 1000"), row)
        << joined(lis2);
}

// No new region past 50, nor past 20 once more than 400 points are attached.
TEST(Region, LimitsOnTheNumberOfRegions) {
    test::TempWorkDir dir;
    std::vector<Pt> isolated;
    for (int k = 1; k <= 60; ++k) isolated.push_back({15.0f * k, 90, 100, 1000 - k});
    auto lis2 = run_region(isolated);
    EXPECT_EQ(region_run()->SCANDA.MPAR, 50);
    // ten maxima to a line, further lines led by 32 blanks
    EXPECT_TRUE(has(lis2, " Maximum ISIG found in regions:  999 998 997 996 995 994 993 992 991 990")) << joined(lis2);
    EXPECT_TRUE(has(lis2, std::string(32, ' ') + " 959 958 957 956 955 954 953 952 951 950")) << joined(lis2);

    // 25 clusters of 20 mutual neighbours: each region attaches 19 points; after 22 regions
    // (418 points) no further one starts
    std::vector<Pt> clusters;
    for (int k = 1; k <= 25; ++k)
        for (int j = 0; j < 20; ++j) clusters.push_back({15.0f * k, 80.0f + 0.4f * j, 100, 1000 - 20 * (k - 1) - j});
    lis2 = run_region(clusters);
    ASSERT_EQ(region_run()->SCANDA.MPAR, 22) << joined(lis2);
    for (int32_t m = 1; m <= 22; ++m) {
        const ScanSet s = scan_set(*region_run(), m);
        EXPECT_FLOAT_EQ(s.begin[0], 15.0f * m - 5.0f) << "region " << m << " is cluster " << m;
        EXPECT_EQ(s.count[1], 4) << "B 80..87.6 in steps of 5 from 75";
    }
    EXPECT_TRUE(has(lis2, std::string(32, ' ') + " 600 580")) << joined(lis2);
}

// The sets of a point near a pole. Near B = 0 C steps against A (A + C fixes the rotation
// there), near B = 180 with it (A - C does).
TEST(Region, PolarSets) {
    test::TempWorkDir dir;
    struct Case {
        const char* what;
        Pt pt;
        int32_t KLAUE;
        std::vector<Expected> sets;
    };
    const auto along = [](std::vector<float> A, float B, int32_t NB, std::vector<float> C, float step) {
        std::vector<Expected> sets;
        for (std::size_t i = 0; i < A.size(); ++i) sets.push_back({{A[i], B, C[i]}, {step, 2, 4}, {1, NB, 3}});
        return sets;
    };
    const Case cases[] = {
        {"on the pole B = 0", {100, 2, 30, 800}, 1,
         along({100, 160, 220, 280, 340, 40}, 1, 3, {26, 326, 266, 206, 146, 86}, 60)},
        {"on the pole B = 0, A over 180", {100, 2, 30, 800}, 3, along({100, 160, 40}, 1, 3, {26, 326, 86}, 60)},
        {"on the pole B = 180", {100, 179, 30, 800}, 1,
         along({100, 160, 220, 280, 340, 40}, 175, 3, {26, 86, 146, 206, 266, 326}, 60)},
        {"on the pole B = 180, A over 180", {100, 177, 30, 800}, 3, along({100, 160, 40}, 175, 3, {26, 86, 326}, 60)},
        {"near B = 0, within 12: four B values", {100, 10, 30, 800}, 1,
         along({75, 87.5, 100, 112.5, 125}, 7, 4, {51, 38.5, 26, 13.5, 1}, 12.5)},
        {"near B = 0, beyond 12: three B values", {100, 20, 30, 800}, 1,
         along({75, 87.5, 100, 112.5, 125}, 18, 3, {51, 38.5, 26, 13.5, 1}, 12.5)},
        {"B = 23 is polar", {100, 23, 30, 800}, 1,
         along({75, 87.5, 100, 112.5, 125}, 21, 3, {51, 38.5, 26, 13.5, 1}, 12.5)},
        {"near B = 180: always four B values", {100, 165, 30, 800}, 1,
         along({75, 87.5, 100, 112.5, 125}, 162, 4, {1, 13.5, 26, 38.5, 51}, 12.5)},
        {"B = 157 is polar", {100, 157, 30, 800}, 1,
         along({75, 87.5, 100, 112.5, 125}, 154, 4, {1, 13.5, 26, 38.5, 51}, 12.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lis2 = run_region({c.pt}, c.KLAUE);
        expect_sets(c.sets);
        // only polar points: the empty maxima line, then the polar lines
        EXPECT_TRUE(has(lis2, " Maximum ISIG found in regions:")) << joined(lis2);
        EXPECT_TRUE(has(lis2, " ... only polar regions found:"));
        EXPECT_TRUE(has(lis2, " Largest value in polar region : 800"));
        EXPECT_FALSE(has(lis2, " Prepare new scan parameters for next cycle"));
    }
}

// The centre of every polar set, taken at the pole itself, is the same rotation as the point at
// the pole: the sets lie along the line of equal rotations, across the wraps of A and C.
TEST(Region, PolarSetsWalkAlongTheLineOfEqualRotations) {
    test::TempWorkDir dir;
    struct Case {
        Pt pt;
        int32_t KLAUE;
        float pole;
    };
    const Case cases[] = {
        {{100, 2, 30, 800}, 1, 0},     {{100, 2, 30, 800}, 3, 0},     {{100, 178, 30, 800}, 1, 180},
        {{100, 178, 30, 800}, 3, 180}, {{100, 10, 30, 800}, 1, 0},    {{100, 165, 30, 800}, 1, 180},
        {{350, 170, 10, 800}, 1, 180}, {{350, 12, 350, 800}, 1, 0},   {{170, 175, 10, 800}, 3, 180},
        {{5, 8, 3, 800}, 1, 0},        {{5, 172, 357, 800}, 1, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("A " + std::to_string(c.pt.A) + " B " + std::to_string(c.pt.B) + " C " +
                     std::to_string(c.pt.C) + " KLAUE " + std::to_string(c.KLAUE));
        run_region({c.pt}, c.KLAUE);
        ASSERT_GE(region_run()->SCANDA.MPAR, 3);
        Mat33f R0, R;
        MATABC(c.pt.A, c.pole, c.pt.C, R0);
        for (int32_t m = 1; m <= region_run()->SCANDA.MPAR; ++m) {
            const ScanSet s = scan_set(*region_run(), m);
            // one A value; C centred on the set's middle value
            MATABC(s.begin[0], c.pole, s.begin[2] + s.step[2], R);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_NEAR(R(i, j), R0(i, j), 2e-5) << "set " << m;
            // and the set's B values straddle the point's B, at the pole's side
            const float B_last = s.begin[1] + (s.count[1] - 1) * s.step[1];
            EXPECT_LE(std::fabs(s.begin[1] - c.pole), 26.0f);
            EXPECT_LE(s.begin[1], c.pt.B + 1.0f);
            EXPECT_GE(B_last, c.pt.B - 1.0f);
        }
    }
}

// Ordinary and polar points together, the table's capacity, and a map without a point.
TEST(Region, OrdinaryAndPolarPointsAndTheTablesCapacity) {
    test::TempWorkDir dir;
    {
        SCOPED_TRACE("a region and a polar point");
        const auto lis2 = run_region({{100, 60, 200, 900}, {100, 2, 30, 800}});
        expect_sets({{{95, 55, 195}, {5, 5, 5}, {3, 3, 3}},
                     {{100, 1, 26}, {60, 2, 4}, {1, 3, 3}},
                     {{160, 1, 326}, {60, 2, 4}, {1, 3, 3}},
                     {{220, 1, 266}, {60, 2, 4}, {1, 3, 3}},
                     {{280, 1, 206}, {60, 2, 4}, {1, 3, 3}},
                     {{340, 1, 146}, {60, 2, 4}, {1, 3, 3}},
                     {{40, 1, 86}, {60, 2, 4}, {1, 3, 3}}});
        EXPECT_TRUE(has(lis2, " Maximum ISIG found in regions:  900")) << joined(lis2);
        EXPECT_TRUE(has(lis2, " ... and for polar regions..."));
        EXPECT_TRUE(has(lis2, " Largest value in polar region : 800"));
    }
    {
        SCOPED_TRACE("the polar points stand behind the ordinary ones, however significant");
        run_region({{100, 178, 30, 1000}, {100, 60, 200, 700}, {40, 3, 30, 900}});
        ASSERT_EQ(region_run()->SCANDA.MPAR, 13);
        EXPECT_FLOAT_EQ(scan_set(*region_run(), 1).begin[1], 55.0f);
        EXPECT_FLOAT_EQ(scan_set(*region_run(), 2).begin[1], 175.0f) << "the more significant polar point first";
        EXPECT_FLOAT_EQ(scan_set(*region_run(), 8).begin[1], 1.0f);
    }
    {
        SCOPED_TRACE("exactly 100 ordinary points: no polar set, the closing line all the same");
        std::vector<Pt> pts;
        for (int k = 1; k <= 100; ++k) pts.push_back({15.0f * k, 90, 100, 1000 - k});
        pts.push_back({100, 2, 30, 850});
        pts.push_back({100, 170, 30, 860});
        const auto lis2 = run_region(pts);
        EXPECT_EQ(region_run()->SCANDA.MPAR, 50);
        EXPECT_TRUE(has(lis2, " ... and for polar regions...")) << joined(lis2);
        EXPECT_TRUE(has(lis2, " Largest value in polar region : 860"));
    }
    {
        SCOPED_TRACE("50 regions and ten points on the pole: the table fills inside the ninth's sets");
        std::vector<Pt> pts;
        for (int k = 1; k <= 50; ++k) pts.push_back({15.0f * k, 90, 100, 1000 - k});
        for (int k = 1; k <= 10; ++k) pts.push_back({10.0f * k, 1, 30, 900 - k});
        const auto lis2 = run_region(pts, 1, true);
        ASSERT_EQ(region_run()->SCANDA.MPAR, 100);
        // the 100th set is the second of the ninth polar point (A = 90)
        EXPECT_FLOAT_EQ(scan_set(*region_run(), 100).begin[0], 150.0f);
        EXPECT_FLOAT_EQ(scan_set(*region_run(), 99).begin[0], 90.0f);
        // all ten polar points, the largest polar value, 8 x 6 + 2 sets of 9 points
        EXPECT_TRUE(has(lis2, "   10  899  450")) << joined(lis2);
        EXPECT_TRUE(has(lis2, " Largest value in polar region : 899"));
    }
    {
        SCOPED_TRACE("no significant point");
        const auto lis2 = run_region({});
        EXPECT_EQ(region_run()->SCANDA.MPAR, 0);
        EXPECT_TRUE(has(lis2, " REGION"));
        EXPECT_FALSE(test::holva::any_holds(lis2, "Prepare new scan"));
        EXPECT_FALSE(test::holva::any_holds(lis2, "ISIG found"));
        EXPECT_FALSE(test::holva::any_holds(lis2, "polar"));
    }
}

}  // namespace
}  // namespace tormex::regions_test

// The significant points: the combined significance, the two selection passes of RDMAPS with
// their limits, the per-set collapse of the later runs, the final cuts; the neighbour tests on
// the worked pairs, and against the rotations themselves near both poles of B.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/matrix_vector.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/significant_points.hpp"
#include "runtime/fortran_edit.hpp"
#include "orientation/patterson_store_support.hpp"

namespace tormex::significant_points_test {
namespace {

using namespace test::orient;
using Lines = std::vector<std::string>;

// The run of the test, made afresh with the process state, for the checks that follow a step.
std::unique_ptr<OrientRun>& points_run() {
    static std::unique_ptr<OrientRun> run;
    return run;
}

struct Point {
    int32_t set;
    float A, B, C;
    int32_t s1, s2 = 0, s3 = 0;
};

// A fresh run whose point list holds `points` as the significance step leaves them.
void point_run(const std::vector<Point>& points, int32_t MMM3, int32_t IMIN, int32_t NRUN) {
    fresh_run();
    points_run() = std::make_unique<OrientRun>();
    PointListRecord& p = points_run()->points;
    p.NPKS = static_cast<int32_t>(points.size());
    p.MMM3 = MMM3;
    p.IMIN = IMIN;
    for (std::size_t k = 0; k < points.size(); ++k) {
        const int32_t i = static_cast<int32_t>(k) + 1;
        const Point& q = points[k];
        p.NPIK(i) = q.set;
        p.APIK(i) = q.A;
        p.BPIK(i) = q.B;
        p.CPIK(i) = q.C;
        p.ISIG(i) = q.s1;
        p.ISIG3(i, 1) = q.s1;
        p.ISIG3(i, 2) = q.s2;
        p.ISIG3(i, 3) = q.s3;
    }
    points_run()->NRUN = NRUN;
}

// RDMAPS on the test's run, with extended print as the test set it.
void rdmaps(int32_t MSIGFR, int32_t& NP) {
    OrientRun& run = *points_run();
    RDMAPS(SYSTC.on(RunSwitch::SWPRI), run.NRUN, run.points, MSIGFR, NP);
}

// n points of one significance, each of its own set, angles by number.
std::vector<Point> uniform(int n, int32_t sig) {
    std::vector<Point> v;
    for (int i = 1; i <= n; ++i) v.push_back({i, static_cast<float>(i), 0.5f * i, 2.0f * i, sig});
    return v;
}

int count(const Lines& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::string summary(int32_t NP, int32_t ISIGT) {
    return edit_I(NP, 4) + " ABC points selected: new ISIGmin = " + edit_I(ISIGT, 5);
}

TEST(SignificantPoints, CombinedSignificance) {
    struct Case {
        int32_t MMM3, S1, S2, S3, want;
    };
    for (const Case& c : {Case{3, 200, 100, 50, 167}, Case{2, 200, 100, 50, 166}, Case{1, 200, 100, 50, 200},
                          Case{0, 200, 100, 50, 200}, Case{3, 1, 0, 0, 0}}) {
        EXPECT_EQ(combined_significance(c.MMM3, c.S1, c.S2, c.S3), c.want) << c.MMM3;
    }
}

// The limit after a first pass of 501 entries or more: in runs 1 and 2 from the histogram (600
// points of 250: the value 224.83 above which 451 lie), in later runs seven or eight tenths of
// the best; the second pass, the 60 % cut and the cap of 501, which sets the limit to the 501st
// significance. 500 entries finish in one pass.
TEST(SignificantPoints, SelectionPassesAndLimits) {
    struct Case {
        const char* what;
        int n;
        int32_t NRUN, MSIGFR;
        int32_t reset;  // -1: one pass only
        int32_t NP, ISIGT;
    };
    for (const Case& c : {Case{"600 points, run 1", 600, 1, 4, 224, 501, 250},
                          Case{"600 points, run 2", 600, 2, 5, 224, 501, 250},
                          Case{"600 points, run 3", 600, 3, 4, 175, 501, 250},
                          Case{"600 points, run 3, limit at 8 tenths", 600, 3, 8, 200, 501, 250},
                          Case{"501 points", 501, 1, 4, 209, 501, 209}, Case{"500 points", 500, 1, 4, -1, 500, 125}}) {
        test::TempWorkDir dir;
        point_run(uniform(c.n, 250), 1, 200, c.NRUN);
        int32_t NP = -1;
        rdmaps(c.MSIGFR, NP);
        EXPECT_EQ(NP, c.NP) << c.what;
        EXPECT_EQ(points_run()->points.NPKS, c.NP) << c.what;
        // equal significances: the sort leaves the order of the list
        EXPECT_EQ(points_run()->points.APIK(c.NP), static_cast<float>(c.NP)) << c.what;
        EXPECT_EQ(points_run()->points.CPIK(c.NP), 2.0f * c.NP) << c.what;
        const Lines lis2 = lis2_lines();
        const std::string count_line = " Number of ABC points sent by MAPSIG =" + edit_I(c.n, 5);
        if (c.reset < 0) {
            EXPECT_EQ(count(lis2, count_line), 0) << c.what;
            EXPECT_EQ(std::count_if(lis2.begin(), lis2.end(),
                                    [](const std::string& l) { return l.rfind(" Reset min. value", 0) == 0; }),
                      0)
                << c.what;
        } else {
            EXPECT_EQ(count(lis2, count_line), 2) << c.what;
            EXPECT_EQ(count(lis2, " Reset min. value for ISIG to " + edit_I(c.reset, 5)), 1) << c.what;
        }
        EXPECT_EQ(count(lis2, summary(c.NP, c.ISIGT)), 1) << c.what;
    }
}

// The working fraction held to 5..8 tenths, the limit that rises as the pass runs, the cut at
// 60 % of the best, the sort, and the list of the kept points with the extended print.
TEST(SignificantPoints, RisingLimitAndFinalCut) {
    struct Case {
        int32_t MSIGFR, shown;
        std::vector<int32_t> order;  // first-function significances of the five points
        std::vector<int32_t> kept;
        int32_t ISIGT;
    };
    // in rising order the limit lags behind: with 7 tenths it ends at 700 and the final cut is
    // 601; with 5 tenths at 500, which every point reaches; 9 tenths work as 8, and the limit of
    // 800 that 1000 sets passes over the 700 after it
    for (const Case& c : {Case{7, 7, {500, 600, 601, 700, 1000}, {1000, 700, 601}, 700},
                          Case{4, 5, {500, 600, 601, 700, 1000}, {1000, 700, 601, 600, 500}, 500},
                          Case{9, 8, {500, 600, 601, 1000, 700}, {1000, 601}, 800}}) {
        test::TempWorkDir dir;
        std::vector<Point> points;
        for (int i = 0; i < 5; ++i) {
            const float a = 3.0f * i + 1.0f;
            points.push_back({i + 1, a, a + 1.0f, a + 2.0f, c.order[static_cast<std::size_t>(i)]});
        }
        point_run(points, 1, 0, 1);
        SYSTC.set(RunSwitch::SWPRI, true);
        int32_t NP = 0;
        rdmaps(c.MSIGFR, NP);
        std::vector<int32_t> got;
        for (int32_t i = 1; i <= NP; ++i) got.push_back(points_run()->points.ISIG(i));
        EXPECT_EQ(got, c.kept) << c.MSIGFR;
        const Lines lis2 = lis2_lines();
        EXPECT_EQ(count(lis2, " Subr. RDMAPS:  ISIG-minimum = maximum *" + edit_I(c.shown, 2) + "/10"), 1);
        EXPECT_EQ(count(lis2, summary(NP, c.ISIGT)), 2) << "the summary heads the list";
        if (c.MSIGFR == 7) {
            EXPECT_EQ(count(lis2, "    1  ABC =  13.00  14.00  15.00  ISIG = 1000"), 1);
            EXPECT_EQ(count(lis2, "    3  ABC =   7.00   8.00   9.00  ISIG =  601"), 1);
        }
    }
}

// From the third run the points of one set collapse into one entry: 300, 350 and 350 give one
// entry of 350 whose angles are the mean of the second and third points; the point just before
// counts with its first function when it lies under the cut. Runs 1 and 2 keep every point.
// A point under the cut is never kept, however high its combined significance.
TEST(SignificantPoints, CollapseOfTheSetsAndTheCut) {
    const std::vector<Point> points = {{1, 10, 20, 30, 300},  {1, 12, 22, 32, 350}, {1, 14, 24, 34, 350},
                                       {2, 50, 60, 70, 320},  {2, 52, 62, 72, 100}, {2, 54, 64, 74, 330},
                                       {3, 90, 90, 90, 140, 2000, 2000}};
    {
        test::TempWorkDir dir;
        point_run(points, 1, 150, 3);
        int32_t NP = 0;
        rdmaps(5, NP);
        ASSERT_EQ(NP, 2);
        const PointListRecord& p = points_run()->points;
        EXPECT_EQ((std::vector<float>{p.APIK(1), p.BPIK(1), p.CPIK(1)}), (std::vector<float>{13, 23, 33}));
        EXPECT_EQ(p.ISIG(1), 350);
        EXPECT_EQ((std::vector<float>{p.APIK(2), p.BPIK(2), p.CPIK(2)}), (std::vector<float>{54, 64, 74}));
        EXPECT_EQ(p.ISIG(2), 330);
        // the list of the significance step is left in its order
        EXPECT_EQ(p.NPIK(7), 3);
        EXPECT_EQ(p.ISIG3(5, 1), 100);
    }
    for (int32_t NRUN : {1, 2}) {
        test::TempWorkDir dir;
        point_run(points, 1, 150, NRUN);
        int32_t NP = 0;
        rdmaps(5, NP);
        std::vector<int32_t> got;
        for (int32_t i = 1; i <= NP; ++i) got.push_back(points_run()->points.ISIG(i));
        EXPECT_EQ(got, (std::vector<int32_t>{350, 350, 330, 320, 300})) << NRUN;
    }
    {
        // three functions: (2000 + 300 + 50) / 14 = 167 is kept, the point under the cut is not
        test::TempWorkDir dir;
        point_run({{1, 1, 1, 1, 200, 100, 50}, {2, 2, 2, 2, 140, 2000, 2000}}, 3, 150, 1);
        int32_t NP = 0;
        rdmaps(4, NP);
        ASSERT_EQ(NP, 1);
        EXPECT_EQ(points_run()->points.ISIG(1), 167);
        EXPECT_EQ(points_run()->points.APIK(1), 1.0f);
    }
    {
        test::TempWorkDir dir;
        point_run({}, 1, 0, 1);
        int32_t NP = -1;
        rdmaps(5, NP);
        EXPECT_EQ(NP, 0);
        EXPECT_EQ(points_run()->points.NPKS, 0);
        EXPECT_EQ(count(lis2_lines(), summary(0, 0)), 1);
    }
}

struct Pair {
    Point p1, p2;
};

// Whether the two points are neighbours for NEBOR (0) or NEBORS (1), tested both ways round;
// a disagreement between the two orders fails the test.
int32_t neighbours(int routine, const Pair& q, float DELAB, float DELCA, float CMAX = 360.0f) {
    PointListRecord& p = points_run()->points;
    const Point* pts[2] = {&q.p1, &q.p2};
    for (int32_t i = 1; i <= 2; ++i) {
        p.APIK(i) = pts[i - 1]->A;
        p.BPIK(i) = pts[i - 1]->B;
        p.CPIK(i) = pts[i - 1]->C;
    }
    int32_t ISW = -1, back = -1;
    if (routine == 0) {
        OrientRun& run = *points_run();
        prepare_neighbour_test(run.points, run.neighbours, 2, DELAB, DELCA);
        NEBOR(run.points, 1, 2, DELAB, DELCA, ISW);
        NEBOR(run.points, 2, 1, DELAB, DELCA, back);
    } else {
        OrientRun& run = *points_run();
        prepare_periodic_neighbour_test(run.points, run.neighbours, 2, DELAB, DELCA, run.settings.KLAUE, CMAX);
        NEBORS(run.points, run.neighbours, 1, 2, DELAB, DELCA, ISW);
        NEBORS(run.points, run.neighbours, 2, 1, DELAB, DELCA, back);
    }
    EXPECT_EQ(ISW, back) << "the test is not symmetric";
    return ISW;
}

TEST(NeighbourTests, WorkedPairs) {
    test::TempWorkDir dir;
    fresh_run();
    points_run() = std::make_unique<OrientRun>();
    struct Case {
        const char* what;
        Pair q;
        int32_t KLAUE;
        float step;
        int32_t plain, periodic;
    };
    for (const Case& c : {
             Case{"B = 0, same A + C, step 0", {{0, 10, 0, 20, 0}, {0, 100, 0, -70, 0}}, 1, 0.0f, 1, 1},
             Case{"B = 0, same A + C, step 7", {{0, 10, 0, 20, 0}, {0, 100, 0, -70, 0}}, 1, 7.0f, 1, 1},
             Case{"A across 0/360", {{0, 359, 90, 1, 0}, {0, 1, 90, 359, 0}}, 1, 7.0f, 0, 1},
             Case{"second Euler triple", {{0, 10, 2, 20, 0}, {0, 190, 358, 200, 0}}, 1, 7.0f, 0, 1},
             Case{"A period 180 for code 3", {{0, 10, 90, 50, 0}, {0, 185, 90, -125, 0}}, 3, 7.0f, 0, 1},
             Case{"A period 360 for code 1", {{0, 10, 90, 50, 0}, {0, 185, 90, -125, 0}}, 1, 7.0f, 0, 0},
             Case{"B apart", {{0, 10, 90, 50, 0}, {0, 10, 98, 50, 0}}, 1, 7.0f, 0, 0},
             Case{"A + C apart", {{0, 10, 90, 50, 0}, {0, 10, 90, 58, 0}}, 1, 7.0f, 0, 0},
             Case{"A apart at B = 90", {{0, 10, 90, 50, 0}, {0, 18, 90, 42, 0}}, 1, 7.0f, 0, 0},
             Case{"A within the step at B = 90", {{0, 10, 90, 50, 0}, {0, 17, 90, 43, 0}}, 1, 7.0f, 1, 1},
         }) {
        points_run()->settings.KLAUE = c.KLAUE;
        EXPECT_EQ(neighbours(0, c.q, c.step, c.step), c.plain) << "NEBOR: " << c.what;
        EXPECT_EQ(neighbours(1, c.q, c.step, c.step), c.periodic) << "NEBORS: " << c.what;
    }
    EXPECT_EQ(count(lis2_lines(), " Step size for neighbors:    delAB =  7.00  delCA =  7.00"), 18);
}

// The angle in degrees between the rotations of two points, from the kernel's matrices.
double rotation_angle(const Point& p1, const Point& p2) {
    FArray<float, 3, 3> R1, R2;
    MATABC(p1.A, p1.B, p1.C, R1);
    MATABC(p2.A, p2.B, p2.C, R2);
    double trace = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) trace += static_cast<double>(R1(k, i)) * R2(k, i);
    return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

// Near B = 0 the rotation depends on A + C, near B = 180 on A - C: two ways of writing one
// rotation are neighbours near either pole, and two points of equal A + C but other A - C at
// B = 180 are different rotations and no neighbours.
TEST(NeighbourTests, OneRotationNearEitherPole) {
    test::TempWorkDir dir;
    fresh_run();
    points_run() = std::make_unique<OrientRun>();
    points_run()->settings.KLAUE = 1;
    struct Case {
        const char* what;
        Pair q;
        float step;
        bool same;               // one rotation (within a degree and a half)
        int32_t plain, periodic;
    };
    for (const Case& c : {
             Case{"B = 0", {{0, 10, 0, 20, 0}, {0, 40, 0, -10, 0}}, 2.0f, true, 1, 1},
             Case{"B = 1", {{0, 70, 1, -40, 0}, {0, 10, 1, 20, 0}}, 7.0f, true, 1, 1},
             Case{"B = 180", {{0, 10, 180, 20, 0}, {0, 40, 180, 50, 0}}, 2.0f, true, 1, 1},
             Case{"B = 179.5", {{0, 10, 179.5f, 20, 0}, {0, 40, 179.5f, 50, 0}}, 2.0f, true, 1, 1},
             Case{"B = 179", {{0, 70, 179, -100, 0}, {0, 10, 179, -160, 0}}, 7.0f, true, 1, 1},
             Case{"B = 178 and its second triple", {{0, 10, 178, 20, 0}, {0, 190, 182, 200, 0}}, 3.0f, true, 0, 1},
             Case{"B = -180", {{0, 10, -180, 20, 0}, {0, 70, -180, 80, 0}}, 2.0f, true, 1, 1},
             Case{"B = 180, equal A + C", {{0, 10, 180, 20, 0}, {0, 100, 180, -70, 0}}, 7.0f, false, 0, 0},
             Case{"B = 0, equal A - C", {{0, 10, 0, 20, 0}, {0, 40, 0, 50, 0}}, 7.0f, false, 0, 0},
         }) {
        const double angle = rotation_angle(c.q.p1, c.q.p2);
        if (c.same) {
            EXPECT_LT(angle, 1.5) << c.what;
        } else {
            EXPECT_GT(angle, 30.0) << c.what;
        }
        EXPECT_EQ(neighbours(0, c.q, c.step, c.step), c.plain) << "NEBOR: " << c.what;
        EXPECT_EQ(neighbours(1, c.q, c.step, c.step), c.periodic) << "NEBORS: " << c.what;
    }
}

}  // namespace
}  // namespace tormex::significant_points_test

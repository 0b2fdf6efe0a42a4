// The rotation scan of one set: the set of the rotation map it keeps, its values against rotations built
// directly for every point (the scan reaches the C points by repeated steps), the cycle's sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_lookup.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/rotation_scan.hpp"
#include "orientation/patterson_store_support.hpp"

namespace tormex::rotation_scan_test {
namespace {

using namespace test::orient;

constexpr int kN = 24;

// A smooth Patterson function with the centre of symmetry of every code.
float smooth(int ix, int iy, int iz) {
    const double t = 2.0 * M_PI;
    return static_cast<float>(400.0 * std::cos(t * ix / kN) * std::cos(t * iy / kN) +
                              300.0 * std::cos(2.0 * t * iz / kN) + 200.0 * std::cos(t * (ix + iz) / kN));
}

// The run of the test, made afresh with the process state, for the checks that follow a step.
std::unique_ptr<OrientRun>& scan_run() {
    static std::unique_ptr<OrientRun> run;
    return run;
}

// A 9 x 10 x 11 A cell, the stored smooth map, three model vectors and one scan set.
void scan_setup(int32_t NA, int32_t NB, int32_t NC) {
    fresh_run();
    scan_run() = std::make_unique<OrientRun>();
    OrientRun& run = *scan_run();
    crystal(9.0f, 10.0f, 11.0f);
    CRYSA.FRAC2C = {};
    CRYSA.CART2F = {};
    const float cell[3] = {9.0f, 10.0f, 11.0f};
    for (int k = 1; k <= 3; ++k) {
        CRYSA.FRAC2C(k, k) = cell[k - 1];
        CRYSA.CART2F(k, k) = 1.0f / cell[k - 1];
    }
    map_file(kN, kN, kN, smooth, 1);
    load_patterson_store(store_inputs(), run.store);
    run.crystal.cell = crystal_cell_frame();
    run.ITPL = 8;
    VecdatRecord& v = run.VECDAT;
    const float vec[3][4] = {{1.39f, 0.0f, 0.0f, 36.0f}, {0.7f, 1.2f, 0.0f, 36.0f}, {2.1f, -1.2f, 0.4f, 72.0f}};
    v.NVECB = 3;
    for (int i = 1; i <= 3; ++i) {
        v.VECTB(i).xyz = {vec[i - 1][0], vec[i - 1][1], vec[i - 1][2]};
        v.VECTB(i).weight = vec[i - 1][3];
    }
    ScandaRecord& s = run.SCANDA;
    s.MMM = 2;
    s.MM(1) = 1;
    s.MM(2) = 2;
    s.MM(3) = 0;
    s.PAR1(SetAngle::A, 1) = 10.0f, s.PAR2(SetAngle::A, 1) = 30.0f, s.NPAR(SetAngle::A, 1) = NA;
    s.PAR1(SetAngle::B, 1) = 20.0f, s.PAR2(SetAngle::B, 1) = 25.0f, s.NPAR(SetAngle::B, 1) = NB;
    s.PAR1(SetAngle::C, 1) = 5.0f, s.PAR2(SetAngle::C, 1) = 40.0f, s.NPAR(SetAngle::C, 1) = NC;
}

// Minimum-function values of one rotation built directly: R = Rx(-A) Ry(-B) Rx(-C) in double.
std::vector<int32_t> direct_values(double A, double B, double C) {
    const double d = M_PI / 180.0;
    const auto rx = [](double t, double m[3][3]) {
        const double c = std::cos(t), s = std::sin(t);
        const double r[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
        std::memcpy(m, r, sizeof r);
    };
    double X1[3][3], Y[3][3], X2[3][3], T[3][3], R[3][3];
    rx(-A * d, X1);
    rx(-C * d, X2);
    const double cb = std::cos(-B * d), sb = std::sin(-B * d);
    const double y[3][3] = {{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}};
    std::memcpy(Y, y, sizeof y);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            T[i][j] = 0;
            for (int k = 0; k < 3; ++k) T[i][j] += Y[i][k] * X2[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = 0;
            for (int k = 0; k < 3; ++k) R[i][j] += X1[i][k] * T[k][j];
        }
    struct Pick {
        double ratio, value, weight;
    };
    std::vector<Pick> picks;
    const double cell[3] = {9.0, 10.0, 11.0};
    for (int i = 1; i <= 3; ++i) {
        FArray<float, 3> arg;
        for (int r = 0; r < 3; ++r) {
            double x = 0;
            for (int k = 0; k < 3; ++k) x += R[r][k] * scan_run()->VECDAT.VECTB(i).xyz(k + 1);
            arg(r + 1) = static_cast<float>(x / cell[r]);
        }
        float p = 0;
        RDOUT(scan_run()->store, 8, arg, p);
        const float w = scan_run()->VECDAT.VECTB(i).weight;
        picks.push_back({p / w, p, w});
    }
    std::stable_sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) { return a.ratio < b.ratio; });
    std::vector<int32_t> out;
    for (int m : {1, 2}) {
        double sp = 0, sw = 0;
        for (int k = 0; k < m; ++k) sp += picks[static_cast<std::size_t>(k)].value, sw += picks[static_cast<std::size_t>(k)].weight;
        out.push_back(static_cast<int32_t>(std::trunc(1800.0 * sp / sw)));
    }
    return out;
}

TEST(RotationScan, RecordsAndValuesOfOneSet) {
    test::TempWorkDir dir;
    scan_setup(2, 3, 4);
    OrientRun& run = *scan_run();
    ORV(run.scan_inputs(), run, 1);
    EXPECT_EQ(run.SCANDA.NPOINT, 24);
    ASSERT_EQ(run.map.sets.size(), 1u);
    const RotationMapSet& h = run.map.sets[0];
    EXPECT_EQ(h.IPAR, 1);
    EXPECT_EQ((std::vector<int32_t>{h.MM(1), h.MM(2), h.MM(3), h.MMM}), (std::vector<int32_t>{1, 2, 0, 2}));
    EXPECT_EQ((std::vector<float>{h.AI, h.AD, h.BI, h.BD, h.CI, h.CD}), (std::vector<float>{10, 30, 20, 25, 5, 40}));
    EXPECT_EQ((std::vector<int32_t>{h.NA, h.NB, h.NC}), (std::vector<int32_t>{2, 3, 4}));
    ASSERT_EQ(h.values.size(), 2u * 3u * 2u * 4u) << "2 x 3 rows of two functions at 4 C points";

    double sum[2] = {0, 0}, squares[2] = {0, 0};
    int worst = 0;
    for (int n1 = 1; n1 <= 2; ++n1) {
        for (int n2 = 1; n2 <= 3; ++n2) {
            // A outermost: the fourth row is the second A and the first B
            const int32_t row = (n1 - 1) * 3 + n2;
            for (int k = 1; k <= 4; ++k) {
                const std::vector<int32_t> want = direct_values(10.0 + 30.0 * (n1 - 1), 20.0 + 25.0 * (n2 - 1), 5.0 + 40.0 * (k - 1));
                for (int j = 1; j <= 2; ++j) {
                    const int32_t got = h.value(row, j, k);
                    worst = std::max(worst, std::abs(got - want[static_cast<std::size_t>(j - 1)]));
                    sum[j - 1] += got;
                    squares[j - 1] += static_cast<double>(got) * got;
                }
            }
        }
    }
    // the steps of C agree with the rotations built directly up to a unit of the last place
    EXPECT_LE(worst, 1);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_FLOAT_EQ(run.SCANDA.AAA(j), static_cast<float>(sum[j - 1]));
        EXPECT_NEAR(run.SCANDA.SSS(j), squares[j - 1], 1e-5 * squares[j - 1]);
    }
}

// More than 65 C points end the run before anything of the set is kept; no C points still keep
// the set with empty rows and count nothing.
TEST(RotationScan, SetsAtTheEdges) {
    {
        test::TempWorkDir dir;
        scan_setup(1, 1, 66);
        OrientRun& run = *scan_run();
        int status = 0;
        const std::string console = run_caught([&] { ORV(run.scan_inputs(), run, 1); }, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(console.find("Nr.points C rot > 65"), std::string::npos) << console;
        EXPECT_TRUE(run.map.sets.empty());
        EXPECT_EQ(run.SCANDA.NPOINT, 0);
    }
    {
        test::TempWorkDir dir;
        scan_setup(2, 2, 0);
        OrientRun& run = *scan_run();
        ORV(run.scan_inputs(), run, 1);
        ASSERT_EQ(run.map.sets.size(), 1u);
        EXPECT_EQ(run.map.sets[0].NC, 0);
        EXPECT_TRUE(run.map.sets[0].values.empty());
        EXPECT_EQ(run.SCANDA.NPOINT, 0);
        EXPECT_EQ(run.SCANDA.AAA(1), 0.0f);
    }
    {
        // a second cycle starts the map afresh: only its own set stays
        test::TempWorkDir dir;
        scan_setup(1, 1, 65);
        OrientRun& run = *scan_run();
        ORV(run.scan_inputs(), run, 1);
        ORV(run.scan_inputs(), run, 1);
        ASSERT_EQ(run.map.sets.size(), 1u);
        EXPECT_EQ(run.map.sets[0].values.size(), 2u * 65u);
    }
}

}  // namespace
}  // namespace tormex::rotation_scan_test

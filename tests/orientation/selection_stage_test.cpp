// The whole selection stage of one model on rotation maps of a known function: the first map over
// the default sets, its significance and regions, the second map over the region sets, then three
// peak selections with the finer maps between them. The function has two peaks in rotation space,
// one away from the poles and one at B = 174, close to the pole where only A - C fixes the
// rotation; each must come out once, within a degree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orientation/orientation_run.hpp"
#include "orientation/peak_selection.hpp"
#include "orientation/regions.hpp"
#include "orientation/significance.hpp"
#include "orientation/selection_support.hpp"

namespace tormex::selection_stage_test {
namespace {

using namespace test::orient;

using M3 = std::array<std::array<double, 3>, 3>;

M3 product(const M3& x, const M3& y) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += x[i][k] * y[k][j];
    return r;
}

// R(A, B, C) = Rx(-A) Ry(-B) Rx(-C), angles in degrees, built here without the program's code.
M3 rotation(double A, double B, double C) {
    const double d = M_PI / 180.0;
    const auto rx = [](double t) {
        const double c = std::cos(t), s = std::sin(t);
        return M3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    };
    const double cb = std::cos(-B * d), sb = std::sin(-B * d);
    const M3 ry{{{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}}};
    return product(rx(-A * d), product(ry, rx(-C * d)));
}

// The angle (degrees) of the rotation that takes one orientation into the other.
double apart(const M3& x, const M3& y) {
    double tr = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) tr += x[k][i] * y[k][i];
    return std::acos(std::clamp((tr - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

struct Peak {
    double A, B, C, height;
};
const Peak kPeaks[] = {{123.4, 71.3, 211.7, 3000.0}, {41.2, 174.0, 300.6, 2500.0}};
constexpr double kWidth = 9.0;  // degrees of rotation

// The minimum function of the map: a floor with two Gaussian peaks in rotation space.
int32_t map_value(double A, double B, double C) {
    const M3 R = rotation(A, B, C);
    double v = 1000.0;
    for (const Peak& p : kPeaks) {
        const double t = apart(R, rotation(p.A, p.B, p.C)) / kWidth;
        v += p.height * std::exp(-t * t);
    }
    return static_cast<int32_t>(v);
}

// One scan cycle over the sets of SCANDA as the scan leaves it: the rotation map of the run, the
// point count and the reference level and spread of the significance (mean and standard deviation
// on the program's own first two cycles, 0 and a third of the mean after them). One function.
void scan_cycle(OrientRun& run, int32_t NRUN) {
    ScandaRecord& s = run.SCANDA;
    run.map.sets.clear();
    run.NRUN = NRUN;
    double sum = 0, sumsq = 0;
    s.NPOINT = 0;
    for (int32_t M = 1; M <= s.MPAR; ++M) {
        RotationMapSet& set = run.map.sets.emplace_back();
        set.IPAR = M;
        set.MM = s.MM;
        set.MMM = s.MMM;
        set.AI = s.PAR1(SetAngle::A, M), set.AD = s.PAR2(SetAngle::A, M), set.NA = s.NPAR(SetAngle::A, M);
        set.BI = s.PAR1(SetAngle::B, M), set.BD = s.PAR2(SetAngle::B, M), set.NB = s.NPAR(SetAngle::B, M);
        set.CI = s.PAR1(SetAngle::C, M), set.CD = s.PAR2(SetAngle::C, M), set.NC = s.NPAR(SetAngle::C, M);
        const int32_t NA = set.NA, NB = set.NB, NC = set.NC;
        ASSERT_LE(NC, MAXCPT);
        for (int32_t ia = 0; ia < NA; ++ia) {
            for (int32_t ib = 0; ib < NB; ++ib) {
                for (int32_t ic = 0; ic < NC; ++ic) {
                    const int32_t v = map_value(s.PAR1(SetAngle::A, M) + ia * s.PAR2(SetAngle::A, M),
                                                s.PAR1(SetAngle::B, M) + ib * s.PAR2(SetAngle::B, M),
                                                s.PAR1(SetAngle::C, M) + ic * s.PAR2(SetAngle::C, M));
                    set.values.push_back(v);
                    sum += v;
                    sumsq += static_cast<double>(v) * v;
                }
            }
        }
        s.NPOINT += NA * NB * NC;
    }
    const double mean = sum / s.NPOINT;
    s.AAA(1) = static_cast<float>(mean);
    s.SSS(1) = std::max(1.0f, static_cast<float>(std::sqrt(std::max(0.0, sumsq / s.NPOINT - mean * mean))));
    if (NRUN >= 3) {
        s.SSS(1) = s.AAA(1) / 3.0f;
        s.AAA(1) = 0.0f;
    }
}

// The program's own first sets for the Patterson symmetry of P-1 (B over 0..180), C over 360.
void default_sets(ScandaRecord& s) {
    struct Row {
        float A0, dA;
        int32_t nA;
        float B0, dB;
        int32_t nB;
    };
    const Row rows[] = {{0, 60, 1, 0, 180, 2},   {30, 60, 6, 9, 162, 2},   {0, 60, 6, 16, 148, 2},
                        {30, 60, 6, 22, 136, 2}, {15, 30, 12, 26, 128, 2}, {0, 30, 12, 33, 114, 2},
                        {7.5, 15, 24, 40, 100, 2}, {0, 15, 24, 50, 80, 2},  {5, 10, 36, 60, 10, 7}};
    s.MPAR = 0;
    for (const Row& r : rows) {
        const int32_t M = ++s.MPAR;
        s.PAR1(SetAngle::A, M) = r.A0, s.PAR2(SetAngle::A, M) = r.dA, s.NPAR(SetAngle::A, M) = r.nA;
        s.PAR1(SetAngle::B, M) = r.B0, s.PAR2(SetAngle::B, M) = r.dB, s.NPAR(SetAngle::B, M) = r.nB;
        s.PAR1(SetAngle::C, M) = 5.0f, s.PAR2(SetAngle::C, M) = 10.0f, s.NPAR(SetAngle::C, M) = 36;
    }
}

std::string final_list(const PointListRecord& p) {
    std::ostringstream o;
    for (int32_t i = 1; i <= p.NPKS; ++i)
        o << "  " << p.APIK(i) << " " << p.BPIK(i) << " " << p.CPIK(i) << "  ISIG " << p.ISIG(i) << "\n";
    return o.str();
}

TEST(SelectionStage, TwoPeaksOneNearThePoleComeOutOnceEach) {
    test::TempWorkDir dir;
    fresh_run();
    const auto owner = std::make_unique<OrientRun>();
    OrientRun& run = *owner;
    ScandaRecord& s = run.SCANDA;
    s.MPARIN = 0;
    s.CMAX = 360.0f;
    s.MMM = 1;
    s.MM(1) = 4;
    run.settings.KLAUE = 1;
    run.selection.NRUNS = 0;

    default_sets(s);
    scan_cycle(run, 1);
    MAPSIG(run.settings.extended_print, run);
    ASSERT_GT(run.points.NPKS, 0);
    REGION(run.settings, run);
    ASSERT_GT(s.MPAR, 0) << "the region step lays the second scan";
    const int32_t region_sets = s.MPAR;
    scan_cycle(run, 2);
    MAPSIG(run.settings.extended_print, run);

    const float steps[] = {2.0f, 0.8f, 0.32f};
    for (int32_t k = 0; k < 3; ++k) {
        float DELC = 0.0f;
        SIGSEL(run.settings, run, DELC);
        ASSERT_FLOAT_EQ(DELC, steps[k]);
        if (k == 2) break;
        ASSERT_GT(s.MPAR, 0);
        scan_cycle(run, 3 + k);
        MAPSIG(run.settings.extended_print, run);
    }
    EXPECT_EQ(s.MPAR, 0);

    const PointListRecord& p = run.points;
    ASSERT_GE(p.NPKS, 2) << final_list(p);
    for (const Peak& peak : kPeaks) {
        SCOPED_TRACE("peak at A " + std::to_string(peak.A) + " B " + std::to_string(peak.B) + " C " +
                     std::to_string(peak.C) + " after " + std::to_string(region_sets) + " region sets");
        const M3 truth = rotation(peak.A, peak.B, peak.C);
        int32_t near = 0;
        double best = 180.0;
        for (int32_t i = 1; i <= p.NPKS; ++i) {
            const double d = apart(rotation(p.APIK(i), p.BPIK(i), p.CPIK(i)), truth);
            best = std::min(best, d);
            if (d < 2.0 * kWidth) ++near;
        }
        EXPECT_LE(best, 1.0) << final_list(p);
        EXPECT_EQ(near, 1) << "once, not again along its ridge\n" << final_list(p);
    }
    // the two peaks lead the list, the higher first
    EXPECT_LE(apart(rotation(p.APIK(1), p.BPIK(1), p.CPIK(1)), rotation(kPeaks[0].A, kPeaks[0].B, kPeaks[0].C)), 1.0)
        << final_list(p);
}

}  // namespace
}  // namespace tormex::selection_stage_test

// The vector-length window: which atom pairs give vectors, the lowering of VMAX when more pairs
// pass than the vector set has room for, and the refusal of a model whose pairs or vectors do not
// fit at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/fortran_edit.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_window.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::verification_window_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;

struct Point {
    float x, y, z;
};

void model(const std::vector<Point>& atoms) {
    dunsel_run().atoms.NAT = static_cast<int32_t>(atoms.size());
    for (int32_t n = 1; n <= dunsel_run().atoms.NAT; ++n) {
        const Point& p = atoms[static_cast<size_t>(n - 1)];
        dunsel_run().scoring.CARATP.CARXYZ(1, n) = p.x;
        dunsel_run().scoring.CARATP.CARXYZ(2, n) = p.y;
        dunsel_run().scoring.CARATP.CARXYZ(3, n) = p.z;
    }
}

// Atoms on a grid of nx x ny x nz points `step` apart.
std::vector<Point> grid(int nx, int ny, int nz, float step) {
    std::vector<Point> v;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) v.push_back({step * i, step * j, step * k});
    return v;
}

int allowed(const FArray<bool, MAXVEC>& L, int32_t pairs) {
    return static_cast<int>(std::count(L.begin(), L.begin() + pairs, true));
}

TEST(VerificationWindow, PairsByLength) {
    FreshRun run;
    p21();
    // Pairs: (1,2) 0.5 A, too close; (1,3) exactly 10 A; (1,4) 10.4 A, each axis within 10;
    // (2,3) 9.5 A; (2,4) 10.1 A; (3,4) 9.4 A.
    model({{0, 0, 0}, {0.5f, 0, 0}, {10, 0, 0}, {6, 6, 6}});
    FArray<bool, MAXVEC> L;
    float VMAX = 10.0f;
    VECLCO(CRYSA, dunsel_run().scoring.CARATP, dunsel_run().atoms.NAT, L, VMAX);
    EXPECT_EQ(VMAX, 10.0f);
    const bool expected[6] = {false, true, false, true, false, true};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(L(n), expected[n - 1]) << "pair " << n;
    float d = -1.0f;
    EXPECT_EQ(ISELFC(dunsel_run().scoring.CARATP.CARXYZ.col(1), dunsel_run().scoring.CARATP.CARXYZ.col(3), 10.0f, d), 1);
    EXPECT_EQ(d, 10.0f);
    EXPECT_EQ(ISELFC(dunsel_run().scoring.CARATP.CARXYZ.col(1), dunsel_run().scoring.CARATP.CARXYZ.col(4), 10.0f, d), 0)
        << "sqrt(108) apart";
    const Vec3f a = {0, 0, 0}, b = {10.5f, 0, 0};
    EXPECT_EQ(ISELFC(a, b, 10.0f, d), 0) << "beyond the limit along one axis";
}

// 4 operations and 60 atoms leave room for 900 - 60 = 840 pairs. All 1770 pairs of the grid lie
// within 10 A, so VMAX drops just below the 841st shortest and the second pass keeps the pairs
// shorter than that one (ties with it drop out as well).
TEST(VerificationWindow, ResetKeepsTheShortestPairs) {
    FreshRun run;
    p212121();
    const float step = 1.5f;
    const std::vector<Point> atoms = grid(3, 4, 5, step);
    model(atoms);
    std::vector<int> n2;  // squared distances in grid units
    for (size_t j = 0; j < atoms.size(); ++j)
        for (size_t k = j + 1; k < atoms.size(); ++k) {
            const int dx = static_cast<int>(std::lround((atoms[k].x - atoms[j].x) / step));
            const int dy = static_cast<int>(std::lround((atoms[k].y - atoms[j].y) / step));
            const int dz = static_cast<int>(std::lround((atoms[k].z - atoms[j].z) / step));
            n2.push_back(dx * dx + dy * dy + dz * dz);
        }
    ASSERT_EQ(n2.size(), 1770u);
    std::vector<int> sorted = n2;
    std::sort(sorted.begin(), sorted.end());
    const int cut = sorted[840];
    const int kept = static_cast<int>(std::count_if(n2.begin(), n2.end(), [&](int v) { return v < cut; }));

    FArray<bool, MAXVEC> L;
    float VMAX = 10.0f;
    VECLCO(CRYSA, dunsel_run().scoring.CARATP, dunsel_run().atoms.NAT, L, VMAX);
    const double length = step * std::sqrt(static_cast<double>(cut));
    EXPECT_NEAR(VMAX, length - 0.0001, 2e-6);
    EXPECT_EQ(allowed(L, 1770), kept);
    EXPECT_LE(kept, 840);
    const std::vector<std::string> lis2 = run.lines(unit::kLis2);
    EXPECT_TRUE(has(lis2, " TEMP: VMAX reset: NVALL= 1770 new VMAX=" + edit_F(VMAX, 6, 2))) << joined(lis2);

    // The next model of the same shape runs with the lowered VMAX and needs no reset.
    const float lowered = VMAX;
    VECLCO(CRYSA, dunsel_run().scoring.CARATP, dunsel_run().atoms.NAT, L, VMAX);
    EXPECT_EQ(VMAX, lowered);
    EXPECT_EQ(allowed(L, 1770), kept);
    EXPECT_EQ(count_holding(run.lines(unit::kLis2), "VMAX reset"), 1);
}

// Too-close pairs rank first in a reset, as if 0.1 A long: when the first pair that does not fit
// is one of them, VMAX becomes 0.0999 and no pair is allowed any more.
TEST(VerificationWindow, TooClosePairsRankFirst) {
    FreshRun run;
    p212121();
    // Two clusters of 30 atoms 9.5 A apart: the 870 pairs inside the clusters are too close, the
    // 900 across them are allowed, 60 more than the room of 840.
    std::vector<Point> atoms;
    for (int i = 0; i < 30; ++i) atoms.push_back({0.0f, 0.0f, 0.001f * i});
    for (int i = 0; i < 30; ++i) atoms.push_back({9.5f, 0.0f, 0.001f * i});
    model(atoms);
    FArray<bool, MAXVEC> L;
    float VMAX = 10.0f;
    VECLCO(CRYSA, dunsel_run().scoring.CARATP, dunsel_run().atoms.NAT, L, VMAX);
    EXPECT_EQ(VMAX, 0.1f + -0.0001f);
    EXPECT_EQ(allowed(L, 1770), 0);
    EXPECT_TRUE(has(run.lines(unit::kLis2), " TEMP: VMAX reset: NVALL=  900 new VMAX=  0.10"));
}

// A line of 60 atoms 0.55 A apart: 850 pairs from 1.1 to 9.9 A are allowed; the 841st pair in
// length order is 17 steps long (9.35 A), so VMAX drops to just below it without a line.
TEST(VerificationWindow, ResetToNineOrMoreIsNotReported) {
    FreshRun run;
    p212121();
    std::vector<Point> atoms;
    for (int i = 0; i < 60; ++i) atoms.push_back({0.55f * i, 0.0f, 0.0f});
    model(atoms);
    FArray<bool, MAXVEC> L;
    float VMAX = 10.0f;
    VECLCO(CRYSA, dunsel_run().scoring.CARATP, dunsel_run().atoms.NAT, L, VMAX);
    EXPECT_NEAR(VMAX, 9.35f - 0.0001f, 2e-5);
    // Pairs of 2 to 16 steps remain: 824 pairs up to 16 steps less the 59 of one step.
    EXPECT_EQ(allowed(L, 1770), 765);
    EXPECT_EQ(count_holding(run.lines(unit::kLis2), "VMAX reset"), 0);
}

TEST(VerificationWindow, ModelsThatCannotFit) {
    struct Case {
        const char* what;
        void (*group)();
        int atoms;
        const char* message;  // empty: handled
    };
    const Case cases[] = {
        {"85 atoms in P21/c are handled", p21c, 85, ""},
        {"86 atoms have more pairs than the flags", p21c, 86, " Dimension of LALLOW in VECLCO is too small!"},
        {"75 atoms in 48 operations are handled", fm3m, 75, ""},
        {"76 atoms in 48 operations overflow the vector set", fm3m, 76,
         " Dimension of ASVECT in VECLCO is too small!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshRun run;
        c.group();
        std::vector<Point> atoms;
        for (int i = 0; i < c.atoms; ++i) atoms.push_back({1.1f * (i % 9), 1.2f * (i / 9), 0.0f});
        model(atoms);
        FArray<bool, MAXVEC> L;
        float VMAX = 10.0f;
        VECLCO(CRYSA, dunsel_run().scoring.CARATP, dunsel_run().atoms.NAT, L, VMAX);
        const std::vector<std::string> lis1 = run.lines(unit::kLis1);
        if (*c.message == '\0') {
            EXPECT_GT(VMAX, 0.0f);
            EXPECT_EQ(count_holding(lis1, "DUNSEL is bypassed"), 0) << joined(lis1);
        } else {
            EXPECT_EQ(VMAX, -99.0f);
            EXPECT_TRUE(has(lis1, c.message)) << joined(lis1);
            EXPECT_TRUE(has(lis1, " DUNSEL is bypassed.")) << joined(lis1);
        }
    }
}

}  // namespace
}  // namespace tormex::verification_window_test

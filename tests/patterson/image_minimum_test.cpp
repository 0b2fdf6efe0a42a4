// The minimum function over a placed position's images and the scan over origin shifts, polar
// offsets and hands. Synthetic stored maps of point atoms (P2_1/c, and P2_1 with its polar b
// axis) must give the planted pair its value at the right origin shift, offset and hand, and the
// scan must agree with a plain loop over the same trial positions, in single and in list mode.
// Then the figures of the scan steps, the peak rule of a scan line, and the limits and the
// centrosymmetric halving on a flat map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/holva_test_support.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/point_atom_sites.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/registers.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"
#include "test_stored_map.hpp"

namespace tormex::image_minimum_test {
namespace {

using test::holva::PATDAT;

using test::holva::ORIGNS;

using test::holva::p21;
using test::holva::p21c;
using test::holva::set_origins;
using test::holva::store_map;
using test::holva::store_point_atom_map;
using test::holva::symmetry_images;
using test::holva::v3;
using V3 = Vec3f;

constexpr float kPatad = 25.0f;

// The minimum over the placed position's images, read here vector by vector.
float direct_minimum(const V3& X, const V3& Y) {
    float best = VALMAX;
    for (const V3& p : symmetry_images(Y)) {
        const V3 v{X(1) - p(1), X(2) - p(2), X(3) - p(3)};
        float F = 0.0f;
        GRDOUT(v, F, SYSTA.key(KeyWord::ITPL));
        best = std::min(best, F);
    }
    return best;
}

float height(float raw) { return CRYSA.ICENT == 2 ? kPatad + (raw - kPatad) / 2.0f : raw; }

// One trial position of the plain loop, in the order of the scan: hands, origins, polar offsets
// in raster order (offsets summed step by step as the scan does).
struct Trial {
    V3 X;
    float raw = 0.0f;
    float hand = 1.0f;
    int line = 0;  // the scan line: one per hand and origin shift
};

std::vector<Trial> plain_scan(const V3& X, bool enanti, int32_t ngp_y, const V3& Y) {
    std::vector<Trial> out;
    const int hands = enanti && CRYSA.ICENT == 1 ? 2 : 1;
    int line = 0;
    for (int h = 0; h < hands; ++h) {
        const float s = h == 0 ? 1.0f : -1.0f;
        for (int k = 1; k <= ORIGNS.NOR; ++k) {
            ++line;
            float off = 0.0f;
            for (int j = 0; j < ngp_y; ++j) {
                Trial t;
                t.X = V3{s * X(1) - ORIGNS.ORIG(1, k), s * X(2) - (ORIGNS.ORIG(2, k) + off), s * X(3) - ORIGNS.ORIG(3, k)};
                t.raw = SMINF(t.X, Y, 1, 1, 0);
                t.hand = s;
                t.line = line;
                out.push_back(t);
                off += 1.0f / test::stored_map.layout.GTXYZ(2);
            }
        }
    }
    return out;
}

void expect_near3(const float* got, const V3& want, float tol, const std::string& what) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got[i - 1], want(i), tol) << what << ", component " << i;
}

// Equal modulo whole cell translations.
void expect_same_site(const float* got, const V3& want, const std::string& what) {
    for (int i = 1; i <= 3; ++i) {
        const float d = got[i - 1] - want(i);
        EXPECT_NEAR(d - std::round(d), 0.0f, 2e-5f) << what << ", component " << i;
    }
}

TEST(ImageMinimum, VectorsOfAMemberInEachKindOfGroup) {
    const V3 X = v3(0.4, 0.3, 0.2), Y = v3(0.1, 0.25, 0.35);
    struct Case {
        std::string what;
        std::vector<std::string> ops;
        int icent;
        std::vector<V3> expected;
    };
    const std::vector<Case> cases = {
        {"P1", {"x,y,z"}, 1, {v3(0.3, 0.05, -0.15)}},
        {"P-1", {"x,y,z"}, 2, {v3(0.3, 0.05, -0.15), v3(0.5, 0.55, 0.55)}},
        {"P2_1/c", {"x,y,z", "-x,y+1/2,-z+1/2"}, 2,
         {v3(0.3, 0.05, -0.15), v3(0.5, 0.55, 0.55), v3(0.5, -0.45, 0.05), v3(0.3, 1.05, 0.35)}},
    };
    for (const Case& c : cases) {
        test::set_group(c.ops, c.icent, 1);
        FArray<float, 3, kMemberImages> VECS;
        int32_t NVECS = -1;
        VECXXS(process_crystal(), X, FSpan2<const float>(Y.flat(), 3), 1, FSpan2<float>(VECS.flat(), 3), kMemberImages, NVECS);
        ASSERT_EQ(NVECS, static_cast<int32_t>(c.expected.size())) << c.what;
        for (int m = 1; m <= NVECS; ++m) expect_near3(&VECS(1, m), c.expected[static_cast<std::size_t>(m - 1)], 1e-6f, c.what);
    }
    // Two positions given by the caller are taken as they are, without further images.
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    const FArray<float, 3, 2> pair = {0.1f, 0.25f, 0.35f, -0.1f, -0.25f, -0.35f};
    FArray<float, 3, kMemberImages> VECS;
    int32_t NVECS = -1;
    VECXXS(process_crystal(), X, FSpan2<const float>(pair.flat(), 3), 2, FSpan2<float>(VECS.flat(), 3), kMemberImages, NVECS);
    ASSERT_EQ(NVECS, 2);
    expect_near3(&VECS(1, 1), v3(0.3, 0.05, -0.15), 1e-6f, "X - Y");
    expect_near3(&VECS(1, 2), v3(0.5, 0.55, 0.55), 1e-6f, "X + Y");
    // More positions than the vector list holds end the run.
    const HArray<float, 2> many(3, 49);
    EXPECT_THROW(VECXXS(process_crystal(), X, FSpan2<const float>(many.flat(), 3), 49, FSpan2<float>(VECS.flat(), 3), kMemberImages, NVECS),
                 InternalError);
}

TEST(ImageMinimum, PlantedPairOfAPointAtomMap) {
    p21c();
    const V3 Y1 = v3(0.12, 0.21, 0.33), Y2 = v3(0.31, 0.07, 0.18), Y3 = v3(0.41, 0.38, 0.06);
    store_point_atom_map({Y1, Y2, Y3}, 24, 2);

    const float planted = SMINF(Y2, Y1, 1, 1, 0);
    EXPECT_EQ(planted, direct_minimum(Y2, Y1));
    EXPECT_GT(planted, kPatad + 25.0f) << "every cross vector of the pair lies on a peak";
    const V3 wrong = v3(0.23, 0.44, 0.02);
    EXPECT_EQ(SMINF(wrong, Y1, 1, 1, 0), direct_minimum(wrong, Y1));
    EXPECT_LT(SMINF(wrong, Y1, 1, 1, 0), kPatad + 5.0f) << "a position of no atom misses some vector";
    EXPECT_NEAR(SMINF(v3(Y2(1) + 1, Y2(2) - 2, Y2(3) + 1), Y1, 1, 1, 0), planted, 0.01f) << "a whole cell away";

    // Members: none, the only one left out, one of two left out, a number outside the members.
    const FArray<float, 3, 2> two = {Y1(1), Y1(2), Y1(3), wrong(1), wrong(2), wrong(3)};
    EXPECT_EQ(SMINF(Y2, two, 1, 0, 0), VALMAX);
    EXPECT_EQ(SMINF(Y2, Y1, 1, 1, 1), VALMAX);
    EXPECT_EQ(SMINF(Y2, two, 1, 2, 2), planted);
    EXPECT_EQ(SMINF(Y2, two, 1, 2, 3), std::min(planted, direct_minimum(Y2, wrong)));
    EXPECT_EQ(SMINF(Y2, two, 1, 2, 0), std::min(planted, direct_minimum(Y2, wrong)));
}

TEST(OriginScan, CentrosymmetricGroupFindsThePairAtItsOriginShift) {
    p21c();
    const V3 Y1 = v3(0.12, 0.21, 0.33), Y2 = v3(0.31, 0.07, 0.18), Y3 = v3(0.41, 0.38, 0.06);
    store_point_atom_map({Y1, Y2, Y3}, 24, 2);
    // The second atom as a peak list gives it: at another of the permitted origins.
    const V3 X = v3(Y2(1) + 0.5, Y2(2), Y2(3) + 0.5);

    const std::vector<Trial> trials = plain_scan(X, true, 1, Y1);
    ASSERT_EQ(trials.size(), 8u) << "one pass of the eight origin shifts";
    const auto best = std::max_element(trials.begin(), trials.end(), [](const Trial& a, const Trial& b) { return a.raw < b.raw; });

    FArray<float, 5, 1> XOUT;
    int32_t NOUT = 1;
    const float value = OCMINF(X, Y1, 1, 1, 0, true, kPatad, XOUT, NOUT, ORIGNS, PATDAT);
    EXPECT_EQ(value, height(best->raw));
    ASSERT_EQ(NOUT, 1);
    expect_same_site(&XOUT(1, 1), Y2, "the planted position");
    expect_near3(&XOUT(1, 1), best->X, 1e-6f, "the best trial of the plain loop");
    EXPECT_EQ(XOUT(4, 1), value);
    EXPECT_EQ(XOUT(5, 1), 1.0f);
    EXPECT_GT(value, kPatad + 12.0f) << "half the planted height above the zero level";
}

TEST(OriginScan, PolarGroupFindsOffsetAndHandAndAgreesWithThePlainLoop) {
    p21();
    const V3 Y1 = v3(0.12, 0.21, 0.33), Y2 = v3(0.31, 0.07, 0.18), Y3 = v3(0.41, 0.38, 0.06);
    store_point_atom_map({Y1, Y2, Y3}, 24, 2);
    // The other hand, origin shift (1/2, 0, 0) and 7 grid steps along b.
    const V3 X = v3(-(Y2(1) + 0.5), -(Y2(2) + 7.0 / 24), -Y2(3));

    const std::vector<Trial> trials = plain_scan(X, true, 24, Y1);
    ASSERT_EQ(trials.size(), 2u * 4u * 24u);
    auto best = trials.begin();
    for (auto it = trials.begin(); it != trials.end(); ++it)
        if (it->raw > best->raw) best = it;  // strictly: the first of equal values stays

    FArray<float, 5, 1> XOUT;
    int32_t NOUT = 1;
    const float value = OCMINF(X, Y1, 1, 1, 0, true, kPatad, XOUT, NOUT, ORIGNS, PATDAT);
    EXPECT_EQ(value, best->raw);
    ASSERT_EQ(NOUT, 1);
    expect_same_site(&XOUT(1, 1), Y2, "the planted position");
    expect_near3(&XOUT(1, 1), best->X, 1e-6f, "the best trial of the plain loop");
    EXPECT_EQ(XOUT(5, 1), -1.0f);
    EXPECT_GT(value, kPatad + 25.0f);

    // With one hand only, a pair in P2_1 is met by the two-fold image of its other hand, shifted
    // along b; that shift lies between the grid offsets here, so the value stays below.
    NOUT = 1;
    const float one_hand = OCMINF(X, Y1, 1, 1, 0, false, kPatad, XOUT, NOUT, ORIGNS, PATDAT);
    EXPECT_LT(one_hand, value);
    EXPECT_EQ(XOUT(5, 1), 1.0f);
}

// The peaks of the closed scan lines by the line rule, entered into a list of at most `room`
// records as the scan enters them, highest first.
struct Found {
    V3 X;
    float height = 0.0f;
    float hand = 0.0f;
};

std::vector<Found> plain_line_peaks(const std::vector<Trial>& trials, float flim, std::size_t room) {
    std::vector<Found> list;  // ranked, equal heights in the order found
    auto enter = [&](const Trial& t) {
        const Found f{t.X, height(t.raw), t.hand};
        if (list.size() == room) {
            if (f.height < list.back().height) return;
            list.pop_back();
        }
        auto at = std::find_if(list.begin(), list.end(), [&](const Found& g) { return g.height < f.height; });
        list.insert(at, f);
    };
    for (std::size_t first = 0; first < trials.size();) {
        std::size_t last = first;
        while (last + 1 < trials.size() && trials[last + 1].line == trials[first].line) ++last;
        const std::size_t n = last - first + 1;
        auto v = [&](std::size_t i) { return trials[first + (i + n) % n].raw; };
        auto peak = [&](std::size_t i) { return v(i) > flim && (n == 1 || (v(i) > v(i - 1) && v(i) >= v(i + 1))); };
        // In scan order; the first point is tested last, and not when the point before the last
        // was reported at the same step.
        for (std::size_t i = 1; i < n; ++i)
            if (peak(i)) enter(trials[first + i]);
        if (peak(0) && !(n >= 3 && peak(n - 2))) enter(trials[first]);
        first = last + 1;
    }
    return list;
}

void expect_list(const FArray<float, 5, 20>& XOUT, int32_t NOUT, const std::vector<Found>& want, const std::string& what) {
    ASSERT_EQ(NOUT, static_cast<int32_t>(want.size())) << what;
    for (int k = 1; k <= NOUT; ++k) {
        const Found& f = want[static_cast<std::size_t>(k - 1)];
        expect_near3(&XOUT(1, k), f.X, 1e-6f, what + ", record " + std::to_string(k));
        EXPECT_EQ(XOUT(4, k), f.height) << what << ", record " << k;
        EXPECT_EQ(XOUT(5, k), f.hand) << what << ", record " << k;
    }
}

TEST(OriginScan, ListModeGivesTheLinePeaksOfThePlainLoop) {
    p21();
    const V3 Y1 = v3(0.12, 0.21, 0.33), Y2 = v3(0.31, 0.07, 0.18), Y3 = v3(0.41, 0.38, 0.06);
    store_point_atom_map({Y1, Y2, Y3}, 24, 2);
    const V3 X = v3(-(Y2(1) + 0.5), -(Y2(2) + 7.0 / 24), -Y2(3));
    const float plimm = kPatad + 8.0f;
    const std::vector<Found> want = plain_line_peaks(plain_scan(X, true, 24, Y1), plimm - 0.1f, 20);
    ASSERT_GE(want.size(), 2u) << "the fixture must give several line peaks";

    FArray<float, 5, 20> XOUT;
    int32_t NOUT = 20;
    const float value = OCMINF(X, Y1, 1, 1, 0, true, plimm, XOUT, NOUT, ORIGNS, PATDAT);
    expect_list(XOUT, NOUT, want, "P2_1");
    expect_same_site(&XOUT(1, 1), Y2, "the highest record");
    EXPECT_EQ(XOUT(4, 1), value);

    // A map with more line peaks than the list holds: stripes along b, in a group of one operator.
    test::set_group({"x,y,z"}, 1, 1);
    CRYSA.IPOLA = 2;
    const float stripe[24] = {50, 26, 26, 26, 45, 26, 26, 26, 40, 26, 26, 26, 35, 26, 26, 26, 40, 26, 26, 26, 45, 26, 26, 26};
    store_map(24, 2, [&](double, double y, double) {
        return stripe[static_cast<int>(std::lround(y * 24.0 + 48.0)) % 24];
    });
    const V3 Xs = v3(0.2, 0.125, 0.3), Ys = v3(0.05, 0.0, 0.1);
    const std::vector<Found> all = plain_line_peaks(plain_scan(Xs, true, 24, Ys), 29.9f, 1000);
    ASSERT_GT(all.size(), 20u);
    const std::vector<Found> kept = plain_line_peaks(plain_scan(Xs, true, 24, Ys), 29.9f, 20);
    NOUT = 25;
    OCMINF(Xs, Ys, 1, 1, 0, true, 30.0f, XOUT, NOUT, ORIGNS, PATDAT);
    expect_list(XOUT, NOUT, kept, "stripes");
    EXPECT_NEAR(XOUT(4, 1), 50.0f, 0.01f);
    EXPECT_NEAR(XOUT(4, 20), 45.0f, 0.01f);
}

TEST(OriginScan, FlatMapLimitsModesAndTheCentrosymmetricHalving) {
    const V3 X = v3(0.1, 0.2, 0.3), Y = v3(0.3, 0.1, 0.2);
    // Centrosymmetric, no polar axis: raw 45 is reported as 35, in one pass even with ENANTI.
    test::set_group({"x,y,z"}, 2, 1);
    CRYSA.IPOLA = 0;
    set_origins({v3(0, 0, 0), v3(0.5, 0, 0), v3(0, 0.5, 0)});
    store_map(12, 1, [](double, double, double) { return 45.0f; });
    FArray<float, 5, 20> XOUT;
    XOUT.flat().fill(-7.0f);
    int32_t NOUT = 1;
    EXPECT_EQ(OCMINF(X, Y, 1, 1, 0, true, 34.9f, XOUT, NOUT, ORIGNS, PATDAT), 35.0f);
    ASSERT_EQ(NOUT, 1);
    expect_near3(&XOUT(1, 1), X, 0.0f, "equal values: the first origin shift stays");
    EXPECT_EQ(XOUT(4, 1), 35.0f);
    EXPECT_EQ(XOUT(5, 1), 1.0f);

    XOUT.flat().fill(-7.0f);
    NOUT = 1;
    EXPECT_EQ(OCMINF(X, Y, 1, 1, 0, true, 35.0f, XOUT, NOUT, ORIGNS, PATDAT),
              35.0f) << "the value is returned all the same";
    EXPECT_EQ(NOUT, 0) << "a value equal to the limit is no result";
    EXPECT_EQ(XOUT(1, 1), -7.0f);
    NOUT = 0;
    EXPECT_EQ(OCMINF(X, Y, 1, 1, 0, true, 0.0f, XOUT, NOUT, ORIGNS, PATDAT), 35.0f);
    EXPECT_EQ(NOUT, 0);
    EXPECT_EQ(XOUT(4, 1), -7.0f) << "the value-only mode writes no record";

    // Non-centrosymmetric without a polar axis: every trial is a line of its own, X less each
    // origin shift, then -X less each; the list keeps the order found among equal heights.
    CRYSA.ICENT = 1;
    struct Case {
        bool enanti;
        float plimm;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {true, 45.05f,
         {{v3(0.1, 0.2, 0.3), 45, 1}, {v3(-0.4, 0.2, 0.3), 45, 1}, {v3(0.1, -0.3, 0.3), 45, 1},
          {v3(-0.1, -0.2, -0.3), 45, -1}, {v3(-0.6, -0.2, -0.3), 45, -1}, {v3(-0.1, -0.7, -0.3), 45, -1}}},
        {false, 45.05f, {{v3(0.1, 0.2, 0.3), 45, 1}, {v3(-0.4, 0.2, 0.3), 45, 1}, {v3(0.1, -0.3, 0.3), 45, 1}}},
        {true, 45.15f, {}},
    };
    for (const Case& c : cases) {
        NOUT = 25;
        EXPECT_EQ(OCMINF(X, Y, 1, 1, 0, c.enanti, c.plimm, XOUT, NOUT, ORIGNS, PATDAT), 45.0f);
        expect_list(XOUT, NOUT, c.expected, "flat map, limit " + std::to_string(c.plimm));
    }
}

// The offsets one origin shift's scan visits (ORSHIX from X = 0), and the ONEXT of each step.
struct ScanPoints {
    std::vector<V3> offsets;
    std::vector<bool> last;
};

ScanPoints scan_offsets(int32_t IPOLA, const V3& orig, bool onext_in = true) {
    CRYSA.IPOLA = IPOLA;
    ScanPoints out;
    OriginScan scan = process_origin_scan();
    bool ONEXT = onext_in;
    const V3 zero;
    do {
        V3 XO;
        ORSHIX(zero, orig, XO, ONEXT, scan);
        out.offsets.push_back(V3{-XO(1), -XO(2), -XO(3)});
        out.last.push_back(ONEXT);
    } while (!ONEXT && out.offsets.size() < 1000);
    return out;
}

void set_grid(int nx, int ny, int nz) {
    test::stored_map.layout.NXYZ = {nx, ny, nz};
    test::stored_map.layout.GTXYZ = {static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)};
}

TEST(OriginScan, OffsetsOfEachPolarCode) {
    const V3 o = v3(0.5, 0, 0.5);
    struct Case {
        std::string what;
        int32_t ipola;
        int nx, ny, nz;
        std::vector<V3> offsets;
    };
    const std::vector<Case> cases = {
        {"no polar axis", 0, 4, 4, 4, {o}},
        {"b with 4 intervals", 2, 10, 4, 10, {o, v3(0.5, 0.25, 0.5), v3(0.5, 0.5, 0.5), v3(0.5, 0.75, 0.5)}},
        {"a and b, 3 by 2", 3, 3, 2, 8,
         {o, v3(0.5 + 1.0 / 3, 0, 0.5), v3(0.5 + 2.0 / 3, 0, 0.5), v3(0.5, 0.5, 0.5), v3(0.5 + 1.0 / 3, 0.5, 0.5),
          v3(0.5 + 2.0 / 3, 0.5, 0.5)}},
        {"a and c, 2 by 2", 5, 2, 9, 2, {o, v3(1.0, 0, 0.5), v3(0.5, 0, 1.0), v3(1.0, 0, 1.0)}},
        {"b with 2 intervals", 2, 6, 2, 6, {o, v3(0.5, 0.5, 0.5)}},
        {"body diagonal, 6 intervals", 8, 6, 6, 6,
         {o, v3(0.5 + 1.0 / 6, 1.0 / 6, 0.5 + 1.0 / 6), v3(0.5 + 2.0 / 6, 2.0 / 6, 0.5 + 2.0 / 6), v3(1.0, 0.5, 1.0),
          v3(0.5 + 4.0 / 6, 4.0 / 6, 0.5 + 4.0 / 6), v3(0.5 + 5.0 / 6, 5.0 / 6, 0.5 + 5.0 / 6), v3(1.5, 1.0, 1.5)}},
    };
    for (const Case& c : cases) {
            set_grid(c.nx, c.ny, c.nz);
        const ScanPoints s = scan_offsets(c.ipola, o);
        ASSERT_EQ(s.offsets.size(), c.offsets.size()) << c.what;
        for (std::size_t k = 0; k < s.offsets.size(); ++k) {
            expect_near3(s.offsets[k].data(), c.offsets[k], 1e-6f, c.what + ", point " + std::to_string(k + 1));
            EXPECT_EQ(s.last[k], k + 1 == s.offsets.size()) << c.what << ", point " << k + 1;
        }
        // The same points again for the next scan.
        const ScanPoints again = scan_offsets(c.ipola, o);
        EXPECT_EQ(again.offsets.size(), c.offsets.size()) << c.what;
    }
    // Without a polar axis ONEXT is left as it came.
    EXPECT_FALSE(scan_offsets(0, o, false).last.front());

    // All three axes: 2 x 3 x 2 points, x fastest.
    set_grid(2, 3, 2);
    const ScanPoints s = scan_offsets(7, v3(0, 0, 0));
    ASSERT_EQ(s.offsets.size(), 12u);
    expect_near3(s.offsets[1].data(), v3(0.5, 0, 0), 1e-6f, "second point");
    expect_near3(s.offsets[2].data(), v3(0, 1.0 / 3, 0), 1e-6f, "third point");
    expect_near3(s.offsets[6].data(), v3(0, 0, 0.5), 1e-6f, "seventh point");
    expect_near3(s.offsets[11].data(), v3(0.5, 2.0 / 3, 0.5), 1e-6f, "last point");
}

TEST(OriginScan, StepTableIsThatOfTheGridAtTheScansStart) {
    const V3 o = v3(0, 0, 0);
    set_grid(8, 4, 8);
    EXPECT_EQ(scan_offsets(2, o).offsets.size(), 4u);
    // A scan of another map scans the grid of that map.
    set_grid(8, 6, 8);
    CRYSA.IPOLA = 2;
    OriginScan scan = process_origin_scan();
    bool ONEXT = true;
    V3 XO;
    ORSHIX(o, o, XO, ONEXT, scan);
    EXPECT_TRUE(scan.steps.set);
    EXPECT_FLOAT_EQ(scan.steps.FRSTEP(2), 1.0f / 6.0f);
    EXPECT_EQ(scan.steps.NGPXYZ(2), 6);
    // The grid changed under a running scan does not change the scan's steps.
    set_grid(8, 3, 8);
    int32_t points = 1;
    while (!ONEXT && points < 100) {
        ORSHIX(o, o, XO, ONEXT, scan);
        ++points;
    }
    EXPECT_EQ(points, 6);
}

TEST(OriginScan, PolarAxisWithoutAMapGridEndsTheRun) {
    test::TempWorkDir dir;
    const test::holva::HolvaRun r = test::holva::run_holva_body([] {
            test::stored_map.layout = DekdatRecord{};
        scan_offsets(4, v3(0, 0, 0));
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(test::holva::joined_lines(r.console).find("No map grid along a polar axis: 0"), std::string::npos)
        << test::holva::joined_lines(r.console);
}

TEST(ScanLine, PeakRuleOfAClosedLine) {
    struct Report {
        int call, point;
        float value;
        bool operator==(const Report&) const = default;
    };
    struct Case {
        std::string what;
        std::vector<float> values;
        float flim;
        std::vector<Report> expected;
    };
    const std::vector<Case> cases = {
        {"inside the line, one call late", {10, 40, 30, 20}, 5, {{3, 2, 40}}},
        {"the first point, at the last call", {40, 10, 20, 30}, 5, {{4, 1, 40}}},
        {"a plateau: its first point", {10, 40, 40, 20}, 5, {{3, 2, 40}}},
        {"the point before the last wins over the first", {50, 10, 40, 20}, 5, {{4, 3, 40}}},
        {"the last point", {20, 10, 30, 40}, 5, {{4, 4, 40}}},
        {"no point above its predecessor", {30, 30, 30, 30}, 5, {}},
        {"two peaks", {10, 40, 20, 35, 15}, 5, {{3, 2, 40}, {5, 4, 35}}},
        {"the limit is strict", {10, 40, 30, 20}, 40, {}},
        {"two points, the second", {10, 20}, 5, {{2, 2, 20}}},
        {"two points, the first", {20, 10}, 5, {{2, 1, 20}}},
        {"one point above the limit", {20}, 5, {{1, 1, 20}}},
        {"one point at the limit", {20}, 20, {}},
    };
    // One window for all lines, as in one scan call: each line starts afresh from its first point.
    ScanLineWindow line;
    for (const Case& c : cases) {
        line.START = true;
        std::vector<Report> got;
        const int n = static_cast<int>(c.values.size());
        for (int i = 1; i <= n; ++i) {
            const V3 x = v3(i, 0, 0);
            V3 xpk = v3(-1, -1, -1);
            float funpk = -1.0f;
            const bool PEAK = PKS1DF(x, c.values[static_cast<std::size_t>(i - 1)], c.flim, i == n, xpk, funpk, line);
            EXPECT_FALSE(line.START) << c.what;
            if (PEAK) got.push_back({i, static_cast<int>(xpk(1)), funpk});
            else EXPECT_EQ(funpk, -1.0f) << c.what << ": written without a peak";
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tormex::image_minimum_test

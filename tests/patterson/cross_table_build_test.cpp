// The cross table of the set search, built from stored maps made here: the P1 method's differences
// of Patterson peaks, the pair values of a planted P2_1/c structure against a false peak, the
// expansion of high peaks into several entries (on a flat map, whose every cross-vector value is
// known, and on a striped map of many line peaks), and the figures of the average line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "holva_run_records.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/cross_table_build.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "search_listing_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::cross_table_build_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

using test::holva::count_line;
using test::holva::HolvaRun;
using test::holva::Lines;
using test::holva::p21;
using test::holva::p21c;
using test::holva::store_map;
using test::holva::v3;
using V3 = Vec3f;

constexpr float kPatad = test::holva::kStoredZeroLevel;
constexpr double kTwoPi = 6.283185307179586;

const std::string kAverageLine = "  Average value of cross-table:";

// The four positions of an atom in the P2_1/c cell.
std::vector<V3> p21c_cell_positions(const V3& a) {
    const float x = a(1), y = a(2), z = a(3);
    return {V3{x, y, z}, V3{-x, y + 0.5f, 0.5f - z}, V3{-x, -y, -z}, V3{x, 0.5f - y, z + 0.5f}};
}

// The P2_1/c Patterson map of point atoms: a Gaussian of height 40 (sigma 0.5 A) at every
// difference of two cell positions, on the zero level PATAD.
void store_p21c_point_atoms(const std::vector<V3>& atoms) {
    std::vector<V3> cell;
    for (const V3& a : atoms)
        for (const V3& p : p21c_cell_positions(a)) cell.push_back(p);
    store_map(24, 2, [&](double x, double y, double z) {
        double sum = kPatad;
        const double at[3] = {x, y, z};
        for (const V3& p : cell)
            for (const V3& q : cell) {
                double d2 = 0.0;
                for (int i = 0; i < 3; ++i) {
                    double d = at[i] - (p(i + 1) - q(i + 1));
                    d = (d - std::round(d)) * CRYSA.CELL(i + 1);
                    d2 += d * d;
                }
                sum += 40.0 * std::exp(-d2 / 0.5);
            }
        return static_cast<float>(sum);
    }, 2);
}

// A search-peak list of 5-value entries (x, y, z, height, weight) with room for MXPKS.
struct Peaks {
    FArray<float, 5, MXPKS> XP2;
    FArray<int32_t, MXPKS> MULORD;
    int32_t n = 0;
    Peaks() { MULORD.fill(-99); }
    Peaks(std::initializer_list<std::vector<float>> rows) {
        MULORD.fill(-99);
        for (const auto& r : rows) add(r);
    }
    void add(const std::vector<float>& r) {
        n = n + 1;
        for (int i = 1; i <= 5; ++i) XP2(i, n) = r[static_cast<std::size_t>(i - 1)];
    }
};

float elem(int32_t i, int32_t j) { return CROS2.P1X2(IPOIN1(i, j, CROS2.NPCT)); }

struct Built {
    int32_t NPKS = -1;
    int32_t MAHEAV = -1;
    Lines lis2;  // what the build left on lis2, its spooled lines included
};

// Inside a run with listings (in_run): builds the table of the peaks.
Built build(Peaks& p, float PLIM0) {
    Built b;
    b.lis2 = test::holva::lis2_of([&] { CROS2P(p.XP2, p.n, PLIM0, p.MULORD, b.NPKS, b.MAHEAV, CROS2,
                                               test::holva::ORIGNS, PATDAT, ELEMA); });
    return b;
}

// Runs body as one run with both listings open; the run must end normally.
void in_run(const std::function<void()>& body) {
    const HolvaRun r = test::holva::run_with_listings(body);
    EXPECT_EQ(r.status, 0) << test::holva::joined_lines(r.console) << test::holva::joined_lines(r.lis1);
}

std::vector<int32_t> mulord(const Peaks& p, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t e = 1; e <= n; ++e) out.push_back(p.MULORD(e));
    return out;
}

// The average line of a build: written to lis2 directly and copied there from the listing spool.
void expect_average_line(const Lines& lis2, const std::string& value, const std::string& what) {
    EXPECT_EQ(count_line(lis2, kAverageLine + value), 2) << what << "\n" << test::holva::joined_lines(lis2);
}

// The same for a mean known to within the rounding of the single-precision sums: the line carries
// it in 8 places with 1 decimal.
void expect_average_near(const Lines& lis2, float mean, const std::string& what) {
    const auto it = std::find_if(lis2.begin(), lis2.end(), [](const std::string& l) { return l.rfind(kAverageLine, 0) == 0; });
    ASSERT_NE(it, lis2.end()) << what << "\n" << test::holva::joined_lines(lis2);
    EXPECT_EQ(it->size(), kAverageLine.size() + 8) << *it;
    EXPECT_NEAR(std::stof(it->substr(kAverageLine.size())), mean, 0.051f) << what << ": " << *it;
    expect_average_line(lis2, it->substr(kAverageLine.size()), what);
}

bool any_average_line(const Lines& lis2) { return test::holva::any_holds(lis2, kAverageLine); }

// An even function (a Patterson map is centrosymmetric) of the fractional position.
float p1_map(double x, double y, double z) {
    return static_cast<float>(60.0 + 20.0 * std::cos(kTwoPi * x) + 15.0 * std::cos(kTwoPi * (y + z)) +
                              10.0 * std::cos(kTwoPi * (x - 2.0 * z)));
}

TEST(CrossTableBuild, P1MethodTakesTheMapAtEveryDifference) {
    test::TempWorkDir dir;
    in_run([&] {
        test::set_group({"x,y,z"}, 1, 1);
        store_map(24, 1, [](double x, double y, double z) { return p1_map(x, y, z); });
        SYSTC.set(RunSwitch::P1METH, true);
        // The origin first, then Patterson peaks on grid points, fifth value the vector's number + 0.01.
        const std::vector<V3> at = {v3(0, 0, 0), v3(3 / 24., 5 / 24., 7 / 24.), v3(10 / 24., 2 / 24., 15 / 24.),
                                    v3(20 / 24., 13 / 24., 4 / 24.)};
        struct Case {
            float HEAVYN;
            int32_t MAHEAV;
        };
        // The truncated content, not the count of the fifth values; 1 still writes the average.
        for (const Case& c : {Case{3.7f, 3}, Case{1.0f, 1}}) {
            ELEMA.HEAVYN = c.HEAVYN;
            Peaks p({{at[0](1), at[0](2), at[0](3), 30254.0f, 1.01f},
                     {at[1](1), at[1](2), at[1](3), 900.0f, 2.01f},
                     {at[2](1), at[2](2), at[2](3), 800.0f, 3.01f},
                     {at[3](1), at[3](2), at[3](3), 700.0f, 4.01f}});
            const Built b = build(p, 30.0f);
            const std::string what = "HEAVYN " + std::to_string(c.HEAVYN);
            EXPECT_EQ(b.NPKS, 4) << what;
            EXPECT_EQ(CROS2.NPCT, 4) << what;
            EXPECT_EQ(CROS2.IP2LST, 10) << what;
            EXPECT_EQ(b.MAHEAV, c.MAHEAV) << what;
            for (int e = 1; e <= MXPKS; ++e) ASSERT_EQ(p.MULORD(e), 1) << what << ", entry " << e;

            auto f_at = [&](int i, int j) {
                return p1_map(at[i - 1](1) - at[j - 1](1), at[i - 1](2) - at[j - 1](2), at[i - 1](3) - at[j - 1](3));
            };
            float sum = 0.0f;
            for (int i = 1; i <= 4; ++i) {
                for (int j = i + 1; j <= 4; ++j) {
                    EXPECT_NEAR(elem(i, j), f_at(i, j), 0.02f) << what << ", pair " << i << "," << j;
                    sum += elem(i, j);
                }
                // Entry 1 keeps its height; the others take the map at their own vector.
                const float height = i == 1 ? 30254.0f : f_at(1, i);
                EXPECT_NEAR(SearchPeaks(p.XP2).height(i), height, 0.02f) << what << ", entry " << i;
                EXPECT_EQ(elem(i, i), SearchPeaks(p.XP2).height(i)) << what << ", diagonal " << i;
                sum += elem(i, i);
            }
            // The x, y, z and the fifth values stay.
            EXPECT_EQ(SearchPeaks(p.XP2).vector_code(3), 3.01f);
            EXPECT_EQ(p.XP2(1, 4), at[3](1));
            // The mean over the ten values of the table, the origin's 30254 among them.
            expect_average_near(b.lis2, sum / 10.0f, what);
        }
    });
}

// Y1 and Y2 are atoms of the structure (Y2 given at another permitted origin); F is no atom.
TEST(CrossTableBuild, PlantedPairIsHighAndAFalsePeakLow) {
    test::TempWorkDir dir;
    in_run([&] {
        p21c();
        const V3 Y1 = v3(0.12, 0.21, 0.33), Y2 = v3(0.31, 0.07, 0.18), Y3 = v3(0.41, 0.38, 0.06);
        store_p21c_point_atoms({Y1, Y2, Y3});
        const V3 Y2s = v3(Y2(1) + 0.5, Y2(2), Y2(3) + 0.5), F = v3(0.23, 0.44, 0.02);
        const float PLIM0 = 35.0f;

        auto peaks = [&](float w3) {
            return Peaks({{Y1(1), Y1(2), Y1(3), 60.0f, 1.0f}, {Y2s(1), Y2s(2), Y2s(3), 55.0f, 1.0f},
                          {F(1), F(2), F(3), 50.0f, w3}});
        };

        // Two heavy atoms: every pair is evaluated.
        ELEMA.HEAVYN = 2.0f;
        Peaks p = peaks(1.0f);
        const Built b = build(p, PLIM0);
        EXPECT_EQ(b.NPKS, 3);
        EXPECT_EQ(b.MAHEAV, 2);
        EXPECT_EQ(mulord(p, 3), (std::vector<int32_t>{1, 1, 1})) << "no peak is high enough for two atoms";
        EXPECT_EQ(CROS2.IP2LST, 6);
        const float planted = elem(1, 2), false13 = elem(1, 3), false23 = elem(2, 3);
        EXPECT_GT(planted, kPatad + 12.0f) << "half the planted height above the zero level";
        EXPECT_LT(false13, kPatad + 5.0f);
        EXPECT_LT(false23, kPatad + 5.0f);
        EXPECT_EQ(elem(1, 1), 60.0f);
        EXPECT_EQ(elem(2, 2), 55.0f);
        EXPECT_EQ(elem(3, 3), 50.0f);
        expect_average_near(b.lis2, (60.0f + 55.0f + 50.0f + planted + false13 + false23) / 6.0f, "two heavy atoms");

        // 1.5 heavy atoms: the two atoms of weight 1 cannot both be heavy, and their pair keeps the
        // zero level however well the map supports it; the half-weight peak pairs with either.
        ELEMA.HEAVYN = 1.5f;
        p = peaks(0.5f);
        const Built half = build(p, PLIM0);
        EXPECT_EQ(half.MAHEAV, 2);
        EXPECT_EQ(elem(1, 2), kPatad);
        EXPECT_EQ(elem(1, 3), false13);
        EXPECT_EQ(elem(2, 3), false23);
        expect_average_near(half.lis2, (60.0f + 55.0f + 50.0f + kPatad + false13 + false23) / 6.0f, "1.5 heavy atoms");

        // One heavy atom: no set of two, so no pair is evaluated and nothing is reported; the table
        // holds the zero level and the diagonal, and its count of values is not set.
        ELEMA.HEAVYN = 1.0f;
        CROS2.IP2LST = 77;
        p = peaks(1.0f);
        const Built one = build(p, PLIM0);
        EXPECT_EQ(one.MAHEAV, 1);
        EXPECT_EQ(one.NPKS, 3);
        EXPECT_EQ(CROS2.IP2LST, 77);
        EXPECT_FALSE(any_average_line(one.lis2));
        EXPECT_EQ(elem(1, 1), 60.0f);
        EXPECT_EQ(elem(3, 3), 50.0f);
        for (const auto& [i, j] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}}) EXPECT_EQ(elem(i, j), kPatad);
        for (int k = IPOIN1(3, 3, 3) + 1; k <= kCrossTableCapacity; ++k) ASSERT_EQ(CROS2.P1X2(k), kPatad) << k;
    });
}

// A flat map of raw value 125 in P2_1/c: every cross-vector minimum function is 125, reported
// halved above the zero level as 75, and each of the 8 origin shifts gives one listed value.
void flat_p21c() {
    p21c();
    store_map(12, 2, [](double, double, double) { return 125.0f; });
}

const V3 kAt1 = v3(0.1, 0.2, 0.3), kAt2 = v3(0.35, 0.05, 0.15);

// Peak 1 at kAt1 with height h1 and weight w1, peak 2 at kAt2 with height `low`.
Peaks two_peaks(float h1, float w1, float low) {
    return Peaks({{kAt1(1), kAt1(2), kAt1(3), h1, w1}, {kAt2(1), kAt2(2), kAt2(3), low, 1.0f}});
}

struct Element {
    int32_t i, j;
    float value;
};

// With the lowest level 40 (PLIM0 30, lowest peak 40) a further atom needs 7.5 above 40, and the
// first further entries start above 47.5; the weight and HEAVYN bound their number.
TEST(CrossTableBuild, HighPeaksBecomeSeveralEntriesWithinTheHeavyAtomContent) {
    flat_p21c();
    struct Case {
        std::string what;
        float h1, w1, HEAVYN, PLIM0;
        std::vector<int32_t> MULORD;
        std::vector<Element> table;  // -1: left as it was
    };
    const std::vector<Case> cases = {
        {"general position, one heavy atom: never", 200, 1.0f, 1.0f, 30, {1, 1}, {{1, 1, 200}, {2, 2, 40}, {1, 2, -1}}},
        {"general position, two heavy atoms",
         200, 1.0f, 2.0f, 30, {3, -1, -2, 1},
         {{1, 1, 200}, {2, 2, 200}, {3, 3, 200}, {1, 2, 75}, {1, 3, 75}, {2, 3, 75}, {4, 4, 40}, {1, 4, -1}, {3, 4, -1}}},
        {"half weight, one heavy atom", 200, 0.5f, 1.0f, 30, {3, -1, -2, 1}, {{1, 1, 200}, {2, 3, 75}, {4, 4, 40}}},
        {"weight just short of half, one heavy atom", 200, 0.506f, 1.0f, 30, {1, 1}, {{1, 1, 200}}},
        {"at the first step: none", 47.5f, 1.0f, 2.0f, 30, {1, 1}, {{1, 1, 47.5f}}},
        // (50 - 40) / 7.5 rounds to one further entry; its value 75 ranks above the height 50.
        {"one step: the best value", 50, 1.0f, 2.0f, 30, {2, -1, 1}, {{1, 1, 75}, {2, 2, 75}, {1, 2, 50}, {3, 3, 40}}},
        // The level is PLIM0 itself; 75 is listed above PLIM0 - 0.1 but only 74.95 lets it in.
        {"listed below PLIM0", 200, 1.0f, 2.0f, 75.05f, {1, 1}, {{1, 1, 200}}},
        {"listed at PLIM0", 200, 1.0f, 2.0f, 74.95f, {3, -1, -2, 1}, {{1, 1, 200}, {1, 2, 75}, {2, 3, 75}}},
    };
    for (const Case& c : cases) {
        ELEMA.HEAVYN = c.HEAVYN;
        Peaks p = two_peaks(c.h1, c.w1, 40.0f);
        const Peaks before = p;
        CROS2.P1X2.fill(-1.0f);
        CROSPP(p.XP2, p.n, p.MULORD, c.PLIM0, CROS2, test::holva::ORIGNS, PATDAT, ELEMA);
        const int32_t n = static_cast<int32_t>(c.MULORD.size());
        ASSERT_EQ(CROS2.NPCT, n) << c.what;
        EXPECT_EQ(mulord(p, n), c.MULORD) << c.what;
        for (const Element& e : c.table) EXPECT_EQ(elem(e.i, e.j), e.value) << c.what << ", pair " << e.i << "," << e.j;
        // Each entry is a copy of all five values of its peak, the peaks in their order.
        for (int32_t e = 1; e <= n; ++e) {
            const int32_t peak = e < n ? 1 : 2;
            for (int i = 1; i <= 5; ++i) EXPECT_EQ(p.XP2(i, e), before.XP2(i, peak)) << c.what << ", entry " << e;
        }
    }
}

// The whole build on the same map: the pairs of the multiple peak's entries with the other peak
// come from one evaluation listing three values.
TEST(CrossTableBuild, PairsOfAMultiplePeakShareOneEvaluation) {
    test::TempWorkDir dir;
    in_run([&] {
        flat_p21c();
        ELEMA.HEAVYN = 2.0f;
        Peaks p = two_peaks(200, 1.0f, 40.0f);
        const Built b = build(p, 30.0f);
        EXPECT_EQ(b.NPKS, 4);
        EXPECT_EQ(b.MAHEAV, 2) << "four entries of weight 1 hold two heavy atoms";
        EXPECT_EQ(mulord(p, 4), (std::vector<int32_t>{3, -1, -2, 1}));
        EXPECT_EQ(CROS2.IP2LST, 10);
        for (int e = 1; e <= 3; ++e) EXPECT_EQ(elem(e, 4), 75.0f) << "entry " << e;
        EXPECT_EQ(elem(2, 3), 75.0f);
        EXPECT_EQ(elem(1, 1), 200.0f);
        // (3 x 200 + 6 x 75 + 40) / 10
        expect_average_line(b.lis2, "   109.0", "multiple peak");
    });
}

// More peaks of small weight than the weight count keeps (101 of 1/48 within 3 heavy atoms): the
// largest set is as large as a set can be, never the count's "too many" mark, and every pair is
// evaluated.
TEST(CrossTableBuild, ManySmallWeightsGiveTheLargestSetSize) {
    test::TempWorkDir dir;
    in_run([&] {
        flat_p21c();
        ELEMA.HEAVYN = 3.0f;
        Peaks p;
        for (int k = 1; k <= 101; ++k) p.add({0.0043f * k, 0.25f, 0.0071f * k, 40.0f, 1.0f / 48.0f});
        const Built b = build(p, 30.0f);
        EXPECT_EQ(b.NPKS, 101);
        EXPECT_EQ(b.MAHEAV, MXHEAV);
        EXPECT_EQ(elem(1, 101), 75.0f);
        EXPECT_EQ(elem(57, 58), 75.0f);
        EXPECT_EQ(elem(101, 101), 40.0f);
        // (101 x 40 + 5050 x 75) / 5151
        expect_average_line(b.lis2, "    74.3", "101 small weights");
    });
}

// A map striped along the polar b axis of P2_1: every second grid point of each scan line is a
// line peak of 50, 96 of them over the 4 origin shifts and both hands.
void striped_p21() {
    p21();
    store_map(24, 2, [](double, double y, double) { return std::lround(y * 24.0 + 48.0) % 2 == 0 ? 50.0f : 26.0f; });
}

const V3 kOnStripe = v3(0.2, 0.125, 0.3);

TEST(CrossTableBuild, FurtherEntriesAreCappedAndTheValueListKeepsTheBest) {
    striped_p21();
    ELEMA.HEAVYN = 20.0f;
    // (200 - 40) / 7.5 rounds to 21 and HEAVYN allows 20: the cap of 19 further entries decides.
    Peaks p = two_peaks(200, 1.0f, 40.0f);
    for (int i = 1; i <= 3; ++i) p.XP2(i, 1) = kOnStripe(i);
    CROS2.P1X2.fill(-1.0f);
    CROSPP(p.XP2, p.n, p.MULORD, 30.0f, CROS2, test::holva::ORIGNS, PATDAT, ELEMA);
    ASSERT_EQ(CROS2.NPCT, 21);
    EXPECT_EQ(p.MULORD(1), 20);
    for (int k = 1; k <= 19; ++k) EXPECT_EQ(p.MULORD(1 + k), -k);
    EXPECT_EQ(p.MULORD(21), 1);
    EXPECT_EQ(SearchPeaks(p.XP2).height(21), 40.0f);
    EXPECT_EQ(elem(1, 1), 200.0f);
    EXPECT_NEAR(elem(1, 20), 50.0f, 0.01f) << "the 20th value of the peak";
    EXPECT_NEAR(elem(7, 12), 50.0f, 0.01f);
    EXPECT_EQ(elem(21, 21), 40.0f);
    EXPECT_EQ(elem(20, 21), -1.0f);

    // 140 peaks: 17 further values of the first (the lowest level is the last peak's 43.61) make
    // 157 values for 150 places; the 7 lowest, the heights of peaks 134 to 140, are dropped and
    // those peaks leave the list.
    Peaks many;
    many.add({kOnStripe(1), kOnStripe(2), kOnStripe(3), 200.0f, 1.0f});
    for (int k = 2; k <= 140; ++k)
        many.add({0.007f * k, 0.3f, 0.011f * k, 45.0f - 0.01f * static_cast<float>(k - 1), 1.0f});
    const Peaks before = many;
    CROS2.P1X2.fill(-1.0f);
    CROSPP(many.XP2, many.n, many.MULORD, 30.0f, CROS2, test::holva::ORIGNS, PATDAT, ELEMA);
    ASSERT_EQ(CROS2.NPCT, MXPKS);
    EXPECT_EQ(many.MULORD(1), 18);
    EXPECT_EQ(many.MULORD(18), -17);
    for (int e = 19; e <= MXPKS; ++e) {
        const int peak = e - 17;  // peaks 2..133 follow the 18 entries of peak 1
        ASSERT_EQ(many.MULORD(e), 1) << "entry " << e;
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(many.XP2(i, e), before.XP2(i, peak)) << "entry " << e;
        ASSERT_EQ(elem(e, e), ConstSearchPeaks(before.XP2).height(peak)) << "entry " << e;
    }
    for (int e = 2; e <= 18; ++e)
        for (int i = 1; i <= 5; ++i) ASSERT_EQ(many.XP2(i, e), before.XP2(i, 1)) << "copy " << e;
}

TEST(CrossTableBuild, OneSearchPeak) {
    test::TempWorkDir dir;
    in_run([&] {
        flat_p21c();
        struct Case {
            std::string what;
            bool p1meth;
            float height, weight, HEAVYN;
            int32_t MAHEAV;
            std::string average;  // empty: no line, and IP2LST stays
        };
        const std::vector<Case> cases = {
            {"P1 method: the origin alone", true, 30254.0f, 1.01f, 2.5f, 2, " 30254.0"},
            {"symmetry map: one atom at most", false, 60.0f, 1.0f, 2.0f, 1, ""},
            {"symmetry map: the peak exceeds the content", false, 60.0f, 1.0f, 0.5f, 0, "    60.0"},
        };
        for (const Case& c : cases) {
            SYSTC.set(RunSwitch::P1METH, c.p1meth);
            ELEMA.HEAVYN = c.HEAVYN;
            CROS2.IP2LST = 77;
            Peaks p({{0.0f, 0.0f, 0.0f, c.height, c.weight}});
            const Built b = build(p, 30.0f);
            EXPECT_EQ(b.NPKS, 1) << c.what;
            EXPECT_EQ(CROS2.NPCT, 1) << c.what;
            EXPECT_EQ(b.MAHEAV, c.MAHEAV) << c.what;
            EXPECT_EQ(p.MULORD(1), 1) << c.what;
            EXPECT_EQ(elem(1, 1), c.height) << c.what;
            if (c.average.empty()) {
                EXPECT_EQ(CROS2.IP2LST, 77) << c.what;
                EXPECT_FALSE(any_average_line(b.lis2)) << c.what;
            } else {
                EXPECT_EQ(CROS2.IP2LST, 1) << c.what;
                expect_average_line(b.lis2, c.average, c.what);
            }
        }
    });
}

TEST(CrossTableBuild, PeakCountsOutsideTheListEndTheRun) {
    flat_p21c();
    ELEMA.HEAVYN = 2.0f;
    Peaks p = two_peaks(200, 1.0f, 40.0f);
    int32_t NPKS = 0, MAHEAV = 0;
    for (int32_t NP : {0, -1, MXPKS + 1})
        EXPECT_THROW(CROS2P(p.XP2, NP, 30.0f, p.MULORD, NPKS, MAHEAV, CROS2, test::holva::ORIGNS, PATDAT, ELEMA),
                     InternalError) << NP;
    // A list too short for its count, and multiplicity orders shorter than the list can become.
    FArray<float, 5, 1> one = {0.1f, 0.2f, 0.3f, 50.0f, 1.0f};
    EXPECT_THROW(CROS2P(one, 2, 30.0f, p.MULORD, NPKS, MAHEAV, CROS2, test::holva::ORIGNS, PATDAT, ELEMA),
                 InternalError);
    FArray<int32_t, 10> short_orders;
    EXPECT_THROW(CROS2P(p.XP2, 2, 30.0f, short_orders, NPKS, MAHEAV, CROS2, test::holva::ORIGNS, PATDAT, ELEMA),
                 InternalError);
}

}  // namespace
}  // namespace tormex::cross_table_build_test

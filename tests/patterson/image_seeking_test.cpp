// Image seeking of one set: the one-per-block enumerator against a plain depth-first reference
// (with and without rejections), the choice of the view point and the sign rules of the view
// vectors, the ring test and the atoms of an image on hand-made pair vectors, then the pair vectors
// and images of sets on a stored map of point atoms in P2_1/c, and the image budget of a set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/point_atom_sites.hpp"
#include "patterson/search_listing_support.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "runtime/process_state.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::image_seeking_test {
namespace {

using test::holva::PATDAT;

// The image search's work that a run would hand to these routines; every test starts with a fresh
// one.
TORMEX_SAVED_LOCAL(ImageSeeking, work);

using test::holva::p21c;
using test::holva::v3;
using Combination = std::vector<int32_t>;

// ---------------------------------------------------------------- the enumerator

// Every combination USET1G returns over the block ends ip, rejecting those reject() names.
std::vector<Combination> enumerate(const std::vector<int32_t>& ip, int32_t MI, int32_t MAXI,
                                   const std::function<bool(const Combination&)>& reject = nullptr) {
    std::vector<int32_t> ends = ip;
    if (ends.empty()) ends.push_back(0);  // a view of no blocks still needs storage
    const FSpan<const int32_t> IP(ends.data(), static_cast<int>(ends.size()));
    FArray<int32_t, MXHEAV + 1> ISET;
    int32_t I = 0;
    bool BRI = false;
    std::vector<Combination> out;
    const BlockCombinations blocks{IP, static_cast<int32_t>(ip.size()), MI, MAXI};
    USET1G(work.enumeration, blocks, ISET, I, BRI);
    while (I != 0) {
        EXPECT_FALSE(BRI);
        Combination c;
        for (int32_t j = 1; j <= I; ++j) c.push_back(ISET(j));
        out.push_back(c);
        if (out.size() > 100000) break;
        BRI = reject && reject(c);
        USET1G(work.enumeration, blocks, ISET, I, BRI);
    }
    return out;
}

int32_t block_of(const std::vector<int32_t>& ip, int32_t e) {
    int32_t k = 1;
    while (e > ip[static_cast<std::size_t>(k - 1)]) ++k;
    return k;
}

// The same enumeration written as a recursion: depth J takes the elements of the blocks after the
// previous element's up to block min(NP + J - MI, NP), each followed by its extensions.
void reference(const std::vector<int32_t>& ip, int32_t MI, int32_t MXI, const Combination& prefix, int32_t last_block,
               const std::function<bool(const Combination&)>& reject, std::vector<Combination>& out) {
    const int32_t NP = static_cast<int32_t>(ip.size());
    const int32_t J = static_cast<int32_t>(prefix.size()) + 1;
    const int32_t N = std::min(NP + J - MI, NP);
    const int32_t first = last_block == 0 ? 1 : ip[static_cast<std::size_t>(last_block - 1)] + 1;
    for (int32_t e = first; N >= 1 && e <= ip[static_cast<std::size_t>(N - 1)]; ++e) {
        Combination c = prefix;
        c.push_back(e);
        out.push_back(c);
        if (J < MXI && !(reject && reject(c))) reference(ip, MI, MXI, c, block_of(ip, e), reject, out);
    }
}

std::vector<Combination> reference(const std::vector<int32_t>& ip, int32_t MI, int32_t MAXI,
                                   const std::function<bool(const Combination&)>& reject = nullptr) {
    std::vector<Combination> out;
    const int32_t MXI = std::min(MAXI, static_cast<int32_t>(ip.size()));
    if (MXI <= 0 || MI > MXI) return out;
    reference(ip, MI, MXI, {}, 0, reject, out);
    return out;
}

TEST(OnePerBlockEnumerator, OrderReachRuleAndRejection) {
    const std::vector<int32_t> ip = {2, 2, 3};  // blocks {1, 2}, {}, {3}
    EXPECT_EQ(enumerate(ip, 1, 3), (std::vector<Combination>{{1}, {1, 3}, {2}, {2, 3}, {3}}));
    EXPECT_EQ(enumerate(ip, 3, 3), (std::vector<Combination>{{1}, {2}}));
    const auto reject_1 = [](const Combination& c) { return c == Combination{1}; };
    EXPECT_EQ(enumerate(ip, 1, 3, reject_1), (std::vector<Combination>{{1}, {2}, {2, 3}, {3}}));
    // Block 1 empty, block 2 holding 1 and 2: the extensions of {1} start in block 3.
    EXPECT_EQ(enumerate({0, 2, 3}, 1, 3), (std::vector<Combination>{{1}, {1, 3}, {2}, {2, 3}, {3}}));
    // One element per combination: every element of blocks 1..NP+1-MI once, in order.
    EXPECT_EQ(enumerate({2, 3, 5}, 1, 1), (std::vector<Combination>{{1}, {2}, {3}, {4}, {5}}));
    EXPECT_EQ(enumerate({2, 3, 5}, 1, 3).size(), 5u + 2 * 3 + 1 * 2 + 2 * 2 * 1 + 0u);
}

TEST(OnePerBlockEnumerator, EmptyEnumerations) {
    EXPECT_TRUE(enumerate({}, 0, 3).empty()) << "no blocks";
    EXPECT_TRUE(enumerate({2, 3}, 1, 0).empty()) << "MAXI 0";
    EXPECT_TRUE(enumerate({2, 3}, 3, 3).empty()) << "MI above min(MAXI, NP)";
    EXPECT_TRUE(enumerate({0, 0, 0}, 1, 3).empty()) << "all blocks empty";
    EXPECT_TRUE(enumerate({0, 0, 4}, 2, 3).empty()) << "the only elements lie beyond depth 1's blocks";
}

TEST(OnePerBlockEnumerator, AgreesWithTheRecursionOnManyLayouts) {
    uint32_t seed = 12345u;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t NP = 1 + static_cast<int32_t>(next(6));
        std::vector<int32_t> ip;
        int32_t total = 0;
        for (int32_t k = 0; k < NP; ++k) ip.push_back(total += static_cast<int32_t>(next(4)));
        const int32_t MAXI = static_cast<int32_t>(next(7));
        const int32_t MI = static_cast<int32_t>(next(5));
        const uint32_t salt = next(1000);
        // Rejects about a third of the combinations, by their content.
        const auto reject = [salt](const Combination& c) {
            uint32_t h = salt;
            for (int32_t e : c) h = h * 31u + static_cast<uint32_t>(e);
            return h % 3u == 0u;
        };
        const std::string what = "trial " + std::to_string(trial);
        const std::vector<Combination> got = enumerate(ip, MI, MAXI);
        EXPECT_EQ(got, reference(ip, MI, MAXI)) << what;
        EXPECT_EQ(enumerate(ip, MI, MAXI, reject), reference(ip, MI, MAXI, reject)) << what << " with rejections";
        for (const Combination& c : got) {
            EXPECT_LE(static_cast<int32_t>(c.size()), std::min(MAXI, NP)) << what;
            for (std::size_t j = 1; j < c.size(); ++j) EXPECT_LT(block_of(ip, c[j - 1]), block_of(ip, c[j])) << what;
        }
    }
}

// ---------------------------------------------------------------- view point and view vectors

struct PairVector {
    int32_t first;
    int32_t second;
    Vec3f v;
    float value;
};

void load_pair_vectors(int32_t NPONTS, const std::vector<PairVector>& vectors) {
    ImagevRecord& V = work.V;
    V.NPONTS = NPONTS;
    V.MAXPTS = NPONTS;
    V.NVEC = static_cast<int32_t>(vectors.size());
    for (int32_t k = 1; k <= V.NVEC; ++k) {
        const PairVector& p = vectors[static_cast<std::size_t>(k - 1)];
        for (int i = 1; i <= 3; ++i) V.VEC(i, k) = p.v(i);
        V.VEC(4, k) = p.value;
        V.NP1P2(1, k) = p.first;
        V.NP1P2(2, k) = p.second;
    }
}

TEST(ViewPoint, FewestPairVectorsLowestNumberAndNeverAnIsolatedPoint) {
    // Counts: point 1: 3, point 2: 2, point 3: 2, point 4: 1 ... point 4 wins.
    load_pair_vectors(4, {{1, 2, v3(0.1, 0, 0), 5}, {1, 3, v3(0, 0.1, 0), 5}, {1, 2, v3(0.2, 0, 0), 4},
                          {3, 4, v3(0, 0, 0.1), 5}});
    bool READY = true;
    SELVWP(work.V, 0, 0, READY);
    EXPECT_FALSE(READY);
    EXPECT_EQ(work.V.NVWP, 4);
    // Points 1 and 4 both in one vector: the lower number; point 3 in none is never chosen.
    load_pair_vectors(4, {{1, 2, v3(0.1, 0, 0), 5}, {2, 4, v3(0, 0.1, 0), 5}});
    SELVWP(work.V, 0, 0, READY);
    EXPECT_EQ(work.V.NVWP, 1);
    EXPECT_EQ(work.V.NVVW, 1);
    EXPECT_EQ(work.V.IVP(1), 1);
    EXPECT_EQ(work.V.IVP(2), 1) << "point 3 has an empty block";
    EXPECT_EQ(work.V.IVP(3), 1);
    // No pair vectors: the view point stays, every block is empty.
    load_pair_vectors(3, {});
    work.V.NVWP = 2;
    SELVWP(work.V, 0, 0, READY);
    EXPECT_EQ(work.V.NVWP, 2);
    EXPECT_EQ(work.V.NVVW, 0);
    EXPECT_EQ(work.V.IVP(1), 0);
    EXPECT_EQ(work.V.IVP(2), 0);
}

TEST(ViewPoint, ViewVectorsFollowTheSignRulesInBlockAndStoredOrder) {
    // Point 2 is in three pair vectors, every other point in four or more: it is the view point.
    load_pair_vectors(4, {{1, 3, v3(0.9, 0.9, 0.9), 9},
                          {1, 2, v3(0.1, 0.2, 0.3), 7},    // from 1 to the view point: reversed, +1
                          {1, -2, v3(0.4, 0.5, 0.6), 6},   // to the view point's inverted position: as stored, -1
                          {1, 4, v3(0.7, 0.7, 0.7), 9},
                          {1, 4, v3(0.7, 0.6, 0.7), 8},
                          {3, 4, v3(0.8, 0.8, 0.8), 9},
                          {3, 4, v3(0.8, 0.7, 0.8), 8},
                          {2, -3, v3(0.05, 0.15, 0.25), 5}});  // from the view point to -3: as stored
    bool READY = true;
    SELVWP(work.V, 0, 0, READY);
    const ImagevRecord& V = work.V;
    ASSERT_EQ(V.NVWP, 2);
    ASSERT_EQ(V.NVVW, 3);
    const std::vector<std::pair<int32_t, Vec3f>> want = {{1, v3(-0.1, -0.2, -0.3)}, {-1, v3(0.4, 0.5, 0.6)},
                                                          {-3, v3(0.05, 0.15, 0.25)}};
    const std::vector<float> values = {7, 6, 5};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(V.IVWP(n), want[static_cast<std::size_t>(n - 1)].first) << n;
        for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(V.VECVWP(i, n), want[static_cast<std::size_t>(n - 1)].second(i)) << n;
        EXPECT_EQ(V.VECVWP(4, n), values[static_cast<std::size_t>(n - 1)]) << n;
    }
    EXPECT_EQ(V.IVP(1), 2) << "block of point 1";
    EXPECT_EQ(V.IVP(2), 3) << "block of point 3";
    EXPECT_EQ(V.IVP(3), 3) << "block of point 4 is empty";
}

// ---------------------------------------------------------------- ring test, atoms of an image

// A 10 A cubic cell: 0.08 of a cell edge is 0.8 A.
void cubic_cell() {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10.0, 10.0, 10.0, 90.0, 90.0, 90.0);
}

void place(int32_t depth, int32_t point, const Vec3f& v) {
    work.V.IMPNTS(depth) = point;
    for (int i = 1; i <= 3; ++i) work.V.VECIM(i, depth) = v(i);
}

TEST(RingTest, ValuesTolerancesAndTheSignsOfBothPoints) {
    cubic_cell();
    float VAL = 0.0f, SUM = 0.0f;
    bool RING = false;
    // Depth 1 always closes.
    place(1, 2, v3(0.1, 0.1, 0.1));
    VECRIN(work, 1, 40.0f, 30.0f, VAL, SUM, RING);
    EXPECT_TRUE(RING);
    EXPECT_EQ(VAL, 30.0f);
    EXPECT_EQ(SUM, 70.0f);

    // Point 3 placed at depth 2; the image difference depth 1 - depth 2 is (0.2, 0, 0), the pair
    // vector from 2 to 3 is compared reversed.
    struct Case {
        std::string what;
        std::vector<PairVector> vectors;
        int32_t second;  // signed number of the point at depth 2
        int32_t first;   // signed number of the point at depth 1
        bool ring;
        float best;
    };
    const std::vector<Case> cases = {
        {"exact, reversed", {{2, 3, v3(-0.2, 0, 0), 12}}, 3, 2, true, 12},
        {"value 0 never closes", {{2, 3, v3(-0.2, 0, 0), 0}}, 3, 2, false, 0},
        {"the larger of two coinciding", {{2, 3, v3(-0.2, 0, 0), 12}, {2, 3, v3(-0.21, 0, 0), 15}}, 3, 2, true, 15},
        {"within 0.8 A", {{2, 3, v3(-0.2, 0.075, 0), 12}}, 3, 2, true, 12},
        {"beyond 0.8 A", {{2, 3, v3(-0.2, 0.085, 0), 12}}, 3, 2, false, 0},
        {"a whole cell away", {{2, 3, v3(-1.2, 1.0, 0), 12}}, 3, 2, true, 12},
        {"as stored is not reversed", {{2, 3, v3(0.2, 0, 0), 12}}, 3, 2, false, 0},
        {"another pair", {{1, 3, v3(-0.2, 0, 0), 12}}, 3, 2, false, 0},
        {"newest inverted: only -3 counts, reversed", {{2, 3, v3(-0.2, 0, 0), 12}, {2, -3, v3(-0.2, 0, 0), 8}}, -3, 2,
         true, 8},
        {"earlier inverted: only -J counts, as stored", {{2, 3, v3(-0.2, 0, 0), 12}, {2, -3, v3(0.2, 0, 0), 9}}, 3, -2,
         true, 9},
        {"both inverted: the +J vector as stored", {{2, 3, v3(0.2, 0, 0), 11}, {2, -3, v3(-0.2, 0, 0), 9}}, -3, -2,
         true, 11},
    };
    for (const Case& c : cases) {
        load_pair_vectors(3, c.vectors);
        place(1, c.first, v3(0.1, 0.1, 0.1));
        VECRIN(work, 1, 40.0f, 30.0f, VAL, SUM, RING);
        place(2, c.second, v3(-0.1, 0.1, 0.1));
        VECRIN(work, 2, 20.0f, 50.0f, VAL, SUM, RING);
        EXPECT_EQ(RING, c.ring) << c.what;
        if (c.ring) {
            EXPECT_EQ(VAL, std::min(20.0f, c.best)) << c.what;
            EXPECT_EQ(SUM, 70.0f + 70.0f + c.best) << c.what;
        }
    }
}

TEST(RingTest, FailsAtTheFirstOpenPairAndKeepsTheValuesOfTheDepthsBefore) {
    cubic_cell();
    // Points 2, 3, 4 at depths 1, 2, 3; 2-3 closes, 2-4 does not, 3-4 would.
    load_pair_vectors(4, {{2, 3, v3(-0.2, 0, 0), 12}, {3, 4, v3(0.0, -0.3, 0), 7}});
    float VAL = 0.0f, SUM = 0.0f;
    bool RING = false;
    place(1, 2, v3(0.1, 0, 0));
    VECRIN(work, 1, 40.0f, 30.0f, VAL, SUM, RING);
    place(2, 3, v3(-0.1, 0, 0));
    VECRIN(work, 2, 25.0f, 35.0f, VAL, SUM, RING);
    ASSERT_TRUE(RING);
    EXPECT_EQ(VAL, 12.0f);
    EXPECT_EQ(SUM, 70.0f + 60.0f + 12.0f);
    place(3, 4, v3(-0.1, -0.3, 0));
    VECRIN(work, 3, 10.0f, 20.0f, VAL, SUM, RING);
    EXPECT_FALSE(RING);
    // The pair 2-4 gets its vector: now the ring closes over both earlier points, built on depth 2.
    load_pair_vectors(4, {{2, 3, v3(-0.2, 0, 0), 12}, {3, 4, v3(0.0, -0.3, 0), 7}, {2, 4, v3(-0.2, -0.3, 0), 5}});
    VECRIN(work, 3, 10.0f, 20.0f, VAL, SUM, RING);
    EXPECT_TRUE(RING);
    EXPECT_EQ(VAL, 5.0f);
    EXPECT_EQ(SUM, 142.0f + 30.0f + 5.0f + 7.0f);
}

TEST(ImageAtoms, PointOrderViewPointInPlaceAndOnePlacePerPoint) {
    FArray<float, 5, MXHEAV> XEO;
    const float pts[4][5] = {{0.1f, 0.2f, 0.3f, 50, 1.0f}, {0.4f, 0.1f, 0.2f, 60, 0.5f}, {0.3f, 0.3f, 0.3f, 70, 1.0f},
                             {0.0f, 0.0f, 0.0f, 80, 0.25f}};
    for (int p = 1; p <= 4; ++p)
        for (int i = 1; i <= 5; ++i) XEO(i, p) = pts[p - 1][i - 1];
    FArray<float, 3, MXHEAV> VECIM;
    FArray<int32_t, MXHEAV> IMPNTS;
    // View point 3; depth 1 places point 4 (inverted: the sign plays no part), depth 2 point 1, and
    // depth 3 point 4 again, which is not taken.
    const std::vector<std::pair<int32_t, Vec3f>> depths = {{-4, v3(0.5, 0, 0)}, {1, v3(0, 0.5, 0)}, {4, v3(0, 0, 0.5)}};
    for (int d = 1; d <= 3; ++d) {
        IMPNTS(d) = depths[static_cast<std::size_t>(d - 1)].first;
        for (int i = 1; i <= 3; ++i) VECIM(i, d) = depths[static_cast<std::size_t>(d - 1)].second(i);
    }
    FArray<float, kPassSetRows> XF;
    XF.flat().fill(-9.0f);
    const float ATMS = VEC2FP(XEO, 4, VECIM, 3, IMPNTS, 4, XF);
    const std::vector<float> want = {0.3f, 0.8f, 0.3f, 1.0f, 0.3f, 0.3f, 0.3f, 1.0f, 0.8f, 0.3f, 0.3f, 0.25f};
    for (int k = 1; k <= 12; ++k) EXPECT_FLOAT_EQ(XF(k), want[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(XF(13), -9.0f) << "point 2 is not placed and takes no place";
    EXPECT_FLOAT_EQ(ATMS, 2.25f);
}

// ---------------------------------------------------------------- pair vectors and images on a map

TEST(PairVectors, AlternativesPerPairKeepAllPairVectorsWithinTheTable) {
    const std::vector<std::pair<int32_t, int32_t>> table = {{2, 20}, {3, 20}, {4, 20}, {5, 19}, {6, 12}, {10, 4},
                                                            {12, 2}, {13, 2}, {14, 2}, {15, 1}, {20, 1}};
    for (const auto& [n, mx2] : table) {
        EXPECT_EQ(pair_alternatives(n), mx2) << n << " points";
        EXPECT_LE(mx2 * n * (n - 1) / 2, MXVC) << n << " points";
    }
    EXPECT_THROW(pair_alternatives(1), InternalError);
}

// Four heavy atoms in P2_1/c and the peaks a symmetry map would give for them: each at another
// image and another permitted origin shift.
const std::vector<Vec3f> kSites = {v3(0.12, 0.21, 0.33), v3(0.31, 0.07, 0.18), v3(0.41, 0.38, 0.06),
                                   v3(0.22, 0.44, 0.41)};
constexpr float kZero = test::holva::kStoredZeroLevel;

// Atoms of different weights, so that no two pairs give vector peaks of one height.
const std::vector<double> kWeights = {1.2, 1.0, 0.9, 0.8};

void four_atom_structure() {
    p21c();
    test::holva::store_point_atom_map(kSites, 24, 2, kWeights);
}

void load_set(const std::vector<Vec3f>& points, int32_t NPONT1 = 0) {
    ImagevRecord& V = work.V;
    V.MAXPTS = V.NPONTS = static_cast<int32_t>(points.size());
    V.NPONT1 = NPONT1;
    V.MINPTS = 2;
    for (int32_t p = 1; p <= V.NPONTS; ++p) {
        for (int i = 1; i <= 3; ++i) V.XEO(i, p) = points[static_cast<std::size_t>(p - 1)](i);
        SearchPeaks(V.XEO).height(p) = 60.0f;
        SearchPeaks(V.XEO).multiplicity(p) = 1.0f;
    }
}

// The pairs (first, |second|) that hold pair vectors.
std::vector<std::pair<int32_t, int32_t>> pairs_with_vectors() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t k = 1; k <= work.V.NVEC; ++k) {
        const std::pair<int32_t, int32_t> p{work.V.NP1P2(1, k), std::abs(work.V.NP1P2(2, k))};
        if (out.empty() || out.back() != p) out.push_back(p);
    }
    return out;
}

TEST(PairVectors, ThresholdOfEachPairFollowsTheTypesOfItsPoints) {
    four_atom_structure();
    using Pairs = std::vector<std::pair<int32_t, int32_t>>;
    const Pairs all = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    const float low = kZero + 10.0f, high = 30000.0f;
    struct Case {
        std::string what;
        int32_t NPONT1;
        FArray<float, 3> PLIM;
        Pairs want;
    };
    const std::vector<Case> cases = {
        {"all low", 2, {low, low, low}, all},
        {"first type high", 2, {high, low, low}, {{1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}},
        {"mixed high", 2, {low, high, low}, {{1, 2}, {3, 4}}},
        {"second type high", 2, {low, low, high}, {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}},
        {"one type: PLIM(3) for every pair", 0, {high, high, low}, all},
    };
    for (const Case& c : cases) {
        load_set(kSites, c.NPONT1);
        FArray<float, kPassSetRows, kPassSets> X;
        int32_t NSTSX = 0;
        ImageBudget budget;
        VIMAGE(work, c.PLIM, X, NSTSX, budget, test::holva::ORIGNS, PATDAT);
        EXPECT_EQ(pairs_with_vectors(), c.want) << c.what;
    }
}

TEST(ImageSearch, TwoPointSetGivesOneImagePerAdmissiblePosition) {
    four_atom_structure();
    load_set({kSites[0], kSites[1]});
    FArray<float, kPassSetRows, kPassSets> X;
    int32_t NSTSX = 0;
    ImageBudget budget;
    const FArray<float, 3> PLIM = {kZero + 5.0f, kZero + 5.0f, kZero + 5.0f};
    work.V.XF(kKeptSourceRow) = 7.0f;
    VIMAGE(work, PLIM, X, NSTSX, budget, test::holva::ORIGNS, PATDAT);
    const ImagevRecord& V = work.V;
    ASSERT_GE(V.NVEC, 1);
    ASSERT_LE(V.NVEC, 20);
    EXPECT_EQ(NSTSX, V.NVEC) << "no two admissible positions give the same score and sum here";
    for (int32_t k = 1; k <= NSTSX; ++k) {
        const int32_t c = V.INX(k);
        EXPECT_EQ(X(kKeptAtomsRow, c), 2.0f);
        EXPECT_EQ(X(kKeptCountRow, c), 2.0f);
        EXPECT_EQ(X(kKeptSourceRow, c), 7.0f);
        if (k > 1) {
            EXPECT_GE(X(NXFVAL, V.INX(k - 1)), X(NXFVAL, c)) << "ranked";
        }
        // The second atom stands at one of the admissible positions from the first (the view point).
        bool found = false;
        for (int32_t m = 1; m <= V.NVEC; ++m) {
            float d = 0.0f;
            for (int i = 1; i <= 3; ++i) d += std::fabs(X(4 + i, c) - (X(i, c) + V.VEC(i, m)));
            found = found || d < 1e-5f;
        }
        EXPECT_TRUE(found) << k;
    }
    // The best image is the structure, scored by its value and atom count.
    EXPECT_LT(test::holva::worst_site_distance(&X(1, V.INX(1)), {kSites[0], kSites[1]}), 0.1);
    const float best_value = V.VEC(4, 1);
    EXPECT_FLOAT_EQ(X(NXFVAL, V.INX(1)), std::min(60.0f, best_value) + 2.0f * (PMAX - PLIM(3)));
    EXPECT_FLOAT_EQ(X(kKeptSumRow, V.INX(1)), 60.0f + best_value);

    // The same set again finds only duplicates: the table is unchanged.
    const int32_t before = NSTSX;
    VIMAGE(work, PLIM, X, NSTSX, budget, test::holva::ORIGNS, PATDAT);
    EXPECT_EQ(NSTSX, before);
}

TEST(ImageSearch, SetWithAnUnsupportedPairHasNoCompleteImage) {
    four_atom_structure();
    // The third point stands 1.5 A off the first atom's site: no pair with it has a pair vector.
    load_set({kSites[0], kSites[1], v3(0.27, 0.21, 0.33)});
    FArray<float, kPassSetRows, kPassSets> X;
    int32_t NSTSX = 0;
    ImageBudget budget;
    const FArray<float, 3> PLIM = {kZero + 20.0f, kZero + 20.0f, kZero + 20.0f};
    work.V.XF(kKeptAtomsRow) = 0.0f;
    VIMAGE(work, PLIM, X, NSTSX, budget, test::holva::ORIGNS, PATDAT);
    EXPECT_EQ(pairs_with_vectors(), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}}));
    EXPECT_EQ(NSTSX, 0);
    EXPECT_EQ(work.V.XF(kKeptAtomsRow), 0.0f);
    // One point: no pair, no image, nothing divided.
    load_set({kSites[0]});
    VIMAGE(work, PLIM, X, NSTSX, budget, test::holva::ORIGNS, PATDAT);
    EXPECT_EQ(work.V.NVEC, 0);
    EXPECT_EQ(NSTSX, 0);
}

TEST(ImageSearch, SetCutByItsBudgetKeepsTheImagesFoundFirstAndSaysSo) {
    four_atom_structure();
    const FArray<float, 3> PLIM = {kZero + 5.0f, kZero + 5.0f, kZero + 5.0f};
    // The whole search of a two-point set, for comparison.
    load_set({kSites[0], kSites[1]});
    FArray<float, kPassSetRows, kPassSets> full;
    int32_t NFULL = 0;
    ImageBudget unlimited;
    VIMAGE(work, PLIM, full, NFULL, unlimited, test::holva::ORIGNS, PATDAT);
    ASSERT_GE(NFULL, 2) << "the test needs more than one image";
    const FArray<int32_t, kPassSets> full_rank = work.V.INX;

    FArray<float, kPassSetRows, kPassSets> X;
    int32_t NSTSX = 0;
    ImageBudget budget;
    budget.per_set = 1;
    ImageBudget spent;
    spent.left = 0;
    FArray<float, kPassSetRows, kPassSets> Y;
    int32_t NSTSY = 0;
    test::holva::Lines lines;
    {
        test::TempWorkDir dir;
        const test::holva::HolvaRun r = test::holva::run_with_listings([&] {
            load_set({kSites[0], kSites[1]});
            work.V.XF(kKeptSourceRow) = 12.0f;
            VIMAGE(work, PLIM, X, NSTSX, budget, test::holva::ORIGNS, PATDAT);
            // A call budget spent inside a set: the later sets are not searched.
            load_set({kSites[0], kSites[1]});
            work.V.XF(kKeptSourceRow) = 13.0f;
            VIMAGE(work, PLIM, Y, NSTSY, spent, test::holva::ORIGNS, PATDAT);
        });
        ASSERT_EQ(r.status, 0) << test::holva::joined_lines(r.console);
        lines = r.lis1;
    }
    EXPECT_TRUE(budget.set_cut);
    EXPECT_FALSE(budget.call_cut);
    // The first image tried is built from the best pair vector: it is the best of the full search.
    ASSERT_EQ(NSTSX, 1);
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(X(r, 1), full(r, full_rank(1))) << r;
    EXPECT_EQ(X(NXFVAL, 1), full(NXFVAL, full_rank(1)));
    EXPECT_TRUE(test::holva::has_line(lines, " Set  12: search cut after 1 images,      1 complete"))
        << test::holva::joined_lines(lines);
    EXPECT_TRUE(spent.call_cut);
    EXPECT_EQ(NSTSY, 0);
    EXPECT_TRUE(test::holva::has_line(lines, " Set  13: search cut after 0 images; later sets not searched"))
        << test::holva::joined_lines(lines);
}

}  // namespace
}  // namespace tormex::image_seeking_test

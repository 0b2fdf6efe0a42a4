// The heavy-light score of a heavy-atom set. The list of heavy-light vectors (distinct images of
// every peak high enough, the heights brought to the stored scale once per run), the count of
// light atoms worth seeking and the expected weight; then the score itself on small P1 structures
// whose Patterson peaks are the cross vectors of planted heavy and light atoms, read on a flat
// stored map so that the minimum function at every trial position is known; and last a P2_1/c
// structure of point atoms, whose true heavy set must score above a set with one atom moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/heavy_light.hpp"
#include "patterson/heavy_light_structure.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/set_vectors.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "holva_run_records.hpp"
#include "patterson/harker_table.hpp"
#include "runtime/registers.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"

namespace tormex::heavy_light_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

using test::holva::PATPKS;
using test::holva::kNoSymmetryMap;

using test::set_cell;
using test::set_group;
using test::holva::p21c;
using test::holva::store_map;
using test::holva::v3;
using test::holva::symmetry_images;
using test::holva::HeavyLightStructure;
using test::holva::lattice_distance;
using test::holva::minus;
using test::holva::p21c_heavy_light_structure;
using test::holva::stored_map_at;
using V3 = Vec3f;

constexpr float kPatad = 25.0f;

// A list of positions or vectors as the (3, n) array the score takes.
struct Positions {
    std::vector<float> xyz;
    explicit Positions(const std::vector<V3>& p) {
        for (const V3& v : p) xyz.insert(xyz.end(), {v(1), v(2), v(3)});
    }
    FSpan2<const float> view() const { return FSpan2<const float>(xyz.data(), 3, static_cast<int>(xyz.size() / 3)); }
    int32_t count() const { return static_cast<int32_t>(xyz.size() / 3); }
};

// The Patterson list: the origin entry, then peaks appended with their stored-scale height.
void clear_peaks(float SC2DEK = 1.0f) {
    PATPKS = PatpksRecord{};
    PATPKS.NVPS = 1;
    PATPKS.VP(4, 1) = kOriginVectorHeight;
    PATPKS.SC2DEK = SC2DEK;
    PATPKS.PATADD = kPatad;
}
void add_peak(const V3& v, float height) {
    const int32_t n = ++PATPKS.NVPS;
    for (int i = 1; i <= 3; ++i) PATPKS.VP(i, n) = v(i);
    PATPKS.VP(4, n) = height;
}

// Heavy type 1 (Z 30, `heavy` atoms in the cell) and light type 2 (Z 8, `light` atoms); a heavy-light
// vector counts from 20 above the zero level (the limit of a heavy-heavy vector 200), one unit of
// height per unit of Z Z'.
void two_types(int32_t heavy, int32_t light, float HEAVYN, int32_t NHEAVY) {
    ElemaRecord& E = ELEMA;
    E.NELMS = 2;
    E.LTHEAV = 1;
    E.LTHV = 1;
    E.NHEAVY = NHEAVY;
    E.HEAVYN = HEAVYN;
    E.NCELLZ(1) = 30;
    E.NCELLZ(2) = 8;
    E.NCELTY(1) = heavy;
    E.NCELTY(2) = light;
    PATDAT.PATAD = kPatad;
    PATDAT.SCPAT = 1.0f;
    PATDAT.PLIMC(1, 1) = kPatad + 200.0f;
    PATDAT.PLIMC(1, 2) = kPatad + 20.0f;
    PATDAT.PLIMC(2, 1) = kPatad + 20.0f;
}

// P1 in a 10 x 11 x 12 A cell, its stored map flat at `level` (so the minimum function at any
// trial position is level - 25).
void p1_flat(float level) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(10.0, 11.0, 12.0, 90.0, 90.0, 90.0);
    store_map(20, 1, [level](double, double, double) { return level; });
}

struct Score {
    float AMINHL = -1.0f;
    int32_t NUX = -1;
    FArray<float, kHeavyLightRowLength, MXUX> UX;
};

// The score of the set X with the heavy-light list of the run, L.
Score score(const Positions& X, HeavyLightList& L, const Positions& ASV = Positions({})) {
    Score s;
    std::vector<float> asv5;
    for (int n = 1; n <= ASV.count(); ++n) asv5.insert(asv5.end(), {ASV.view()(1, n), ASV.view()(2, n), ASV.view()(3, n), 0.0f, 0.0f});
    FSpan2<const float> ASVXX(asv5.data(), kSetVectorValues, ASV.count());
    XHELIV(X.view(), X.count(), ASVXX, ASV.count(), s.AMINHL, s.UX, s.NUX, L, PATPKS, kNoSymmetryMap, PATDAT, ELEMA);
    return s;
}

// ------------------------------------------------------------------------------------------------
// Duplicate images.

TEST(HeavyLightList, DuplicateImagesOfOnePeakCountOnceTheFirstStays) {
    set_cell(10.0, 10.0, 10.0, 90.0, 90.0, 90.0);
    // Peak 2: a; a + 0.05 A; a + one cell; b far off; a + 0.15 A and a + 0.3 A (0.3 A from a, but
    // only 0.15 A from a dropped column: it is compared with the kept ones only). Peak 3: at a.
    const float cols[][5] = {{0.10f, 0.20f, 0.30f, 2.01f, 0.5f}, {0.105f, 0.20f, 0.30f, 2.01f, 0.6f},
                             {1.10f, 0.20f, 0.30f, 2.01f, 0.7f}, {0.40f, 0.20f, 0.30f, 2.01f, 0.8f},
                             {0.115f, 0.20f, 0.30f, 2.01f, 0.9f}, {0.13f, 0.20f, 0.30f, 2.01f, 1.0f},
                             {0.10f, 0.20f, 0.30f, 3.01f, 1.1f}};
    FArray<float, 5, 8> V;
    for (int n = 1; n <= 7; ++n)
        for (int i = 1; i <= 5; ++i) V(i, n) = cols[n - 1][i - 1];
    FArray<float, 4> VVP;
    VVP.flat().fill(9.0f);
    int32_t NV = 7;
    DELIP2(V, NV, VVP, 4, 0.2f);
    ASSERT_EQ(NV, 4);
    const float kept_x[] = {0.10f, 0.40f, 0.13f, 0.10f};
    const float kept_work[] = {0.5f, 0.8f, 1.0f, 1.1f};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FLOAT_EQ(V(1, n), kept_x[n - 1]) << "column " << n;
        EXPECT_FLOAT_EQ(V(5, n), kept_work[n - 1]) << "column " << n;
    }
    EXPECT_EQ(VVP(1), 0.0f);
    EXPECT_EQ(VVP(2), 3.0f);
    EXPECT_EQ(VVP(3), 1.0f);
    EXPECT_EQ(VVP(4), 0.0f);

    NV = 0;
    VVP.flat().fill(9.0f);
    DELIP2(V, NV, VVP, 4, 0.2f);
    EXPECT_EQ(NV, 0);
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(VVP(m), 0.0f);
}

// ------------------------------------------------------------------------------------------------
// Light atoms worth seeking and the expected weight.

TEST(HeavyLightList, LightAtomsSought) {
    struct Case {
        const char* what;
        std::vector<int32_t> NCELTY, NCELLZ;
        int32_t NLATT, ICENT, NSYMM;
        int32_t NUXM, LL;
    };
    const Case cases[] = {
        {"Z 5 is not above 0.7 x 8", {4, 8, 8}, {30, 8, 5}, 1, 2, 2, 2, 2},
        {"Z 6 is", {4, 8, 8}, {30, 8, 6}, 1, 2, 2, 4, 3},
        {"per lattice point", {8, 16}, {30, 8}, 2, 2, 2, 2, 2},
        {"256 per lattice point at most", {16, 1200}, {30, 8}, 1, 2, 8, 16, 2},
        {"32 per asymmetric unit at most", {4, 600}, {30, 8}, 1, 1, 1, 32, 2},
        {"no light type", {4}, {30}, 1, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        FArray<int32_t, 10> T, Z;
        for (std::size_t t = 0; t < c.NCELTY.size(); ++t) {
            T(static_cast<int>(t) + 1) = c.NCELTY[t];
            Z(static_cast<int>(t) + 1) = c.NCELLZ[t];
        }
        const LightAtomsSought r =
            light_atoms_sought(CellComposition{T, Z, c.NLATT, c.ICENT, c.NSYMM}, static_cast<int32_t>(c.NCELTY.size()), 1);
        EXPECT_EQ(r.NUXM, c.NUXM) << c.what;
        EXPECT_EQ(r.LL, c.LL) << c.what;
    }
}

TEST(HeavyLightList, ExpectedWeightFollowsTheSetsPositions) {
    // P2_1/c, four heavy atoms (Z 30) and eight light ones (Z 8) in the cell, NUXM 2.
    FArray<int32_t, 10> T, Z;
    T(1) = 4;
    T(2) = 8;
    Z(1) = 30;
    Z(2) = 8;
    struct Case {
        int32_t NX, NV, NCELTY1, NLATT;
        int32_t IH;
        float SUMIW;
    };
    const Case cases[] = {
        // 4 heavy (120); light limit min(10 x 2 / 4, 2 x 2 x 2) = 5 atoms of Z 8.
        {4, 10, 4, 1, 4, 120.0f * 40.0f},
        // Two positions hold two heavy atoms (60); the light limit min(10, 8) = 8.
        {2, 10, 4, 1, 2, 60.0f * 64.0f},
        // Eight positions: four beyond the heavy atoms count as heavy type (4 x 30), and the light
        // limit 6 x 2 / 4 = 3 is already passed, so no light atom adds (or takes away).
        {8, 6, 4, 1, 4, 120.0f * 120.0f},
        // One heavy atom in a cell of two lattice points: no whole atom per lattice point.
        {4, 10, 1, 2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        T(1) = c.NCELTY1;
        int32_t IH = -1;
        const float w = heavy_light_weight(CellComposition{T, Z, c.NLATT, 2, 2}, 1, 2, c.NX, c.NV, 2, IH);
        EXPECT_EQ(IH, c.IH) << "NX " << c.NX;
        EXPECT_EQ(w, c.SUMIW) << "NX " << c.NX;
    }
}

// P2_1/c with one heavy atom (four positions); peaks: a general vector, one on the mirror of the
// Patterson symmetry (its four images coincide in pairs) and one below the limit. The file's
// heights are twice the stored ones less 25.
TEST(HeavyLightList, BuiltOncePerRunFromTheDistinctImagesOfTheHighPeaks) {
    p21c();
    two_types(4, 8, 1.0f, 1);
    store_map(20, 2, [](double, double, double) { return 60.0; });
    clear_peaks(2.0f);
    add_peak(v3(0.10, 0.20, 0.30), 30.0f);  // 85 on the stored scale
    add_peak(v3(0.20, 0.00, 0.30), 20.0f);  // 65
    add_peak(v3(0.30, 0.10, 0.40), 9.0f);   // 43, below 25 + 2 x 10
    PATDAT.PLIMC(1, 2) = kPatad + 10.0f;
    const Positions X({v3(0.1, 0.15, 0.2), v3(-0.1, 0.65, 0.3), v3(-0.1, -0.15, -0.2), v3(0.1, 0.35, -0.3)});

    HeavyLightList L;  // the run's list
    score(X, L);
    EXPECT_FALSE(L.FIRST);
    EXPECT_EQ(L.NEQV, 4);
    EXPECT_FLOAT_EQ(L.PLIMHL, 20.0f);
    EXPECT_EQ(L.NV, 6);
    EXPECT_FLOAT_EQ(L.VVP1(2), 1.0f);
    EXPECT_FLOAT_EQ(L.VVP1(3), 0.5f);
    EXPECT_FLOAT_EQ(L.VVP1(4), 0.0f);
    for (int n = 1; n <= L.NV; ++n) EXPECT_GT(L.V(1, n), 0.00001f) << "vector " << n;
    EXPECT_EQ(PATPKS.VP(4, 1), kOriginVectorHeight);
    const float stored[] = {85.0f, 65.0f, 43.0f};
    for (int n = 2; n <= 4; ++n) EXPECT_FLOAT_EQ(L.heights(n), stored[n - 2]);
    // the run's vector list keeps the file's heights and its scale
    EXPECT_FLOAT_EQ(PATPKS.VP(4, 2), 30.0f);
    EXPECT_EQ(PATPKS.SC2DEK, 2.0f);

    // A second set in the same run: the heights stay converted once and the list stays.
    add_peak(v3(0.25, 0.35, 0.15), 40.0f);
    score(X, L);
    for (int n = 2; n <= 4; ++n) EXPECT_FLOAT_EQ(L.heights(n), stored[n - 2]);
    EXPECT_EQ(L.NV, 6);

    // A new run builds the list afresh from the run's peaks.
    test::holva::fresh_run_records();
    PATPKS = PatpksRecord{};
    L = HeavyLightList{};
    p21c();
    two_types(4, 8, 1.0f, 1);
    PATDAT.PLIMC(1, 2) = kPatad + 10.0f;
    store_map(20, 2, [](double, double, double) { return 60.0; });
    clear_peaks(1.0f);
    add_peak(v3(0.10, 0.20, 0.30), 85.0f);
    add_peak(v3(0.25, 0.35, 0.15), 80.0f);
    score(X, L);
    EXPECT_EQ(L.NV, 8);
    EXPECT_FLOAT_EQ(L.heights(2), 85.0f);
}

// In the P1 method the search peaks take the Patterson heights on the stored scale from their own
// copy; the heavy-light list brings the file's heights over into its own, once.
TEST(HeavyLightList, HeightsOfTheP1SearchPeaksAndOfTheListAgree) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(10.0, 11.0, 12.0, 90.0, 90.0, 90.0);
    store_map(20, 1, [](double, double, double) { return 55.0; });
    two_types(2, 8, 2.0f, 2);
    clear_peaks(2.0f);
    add_peak(v3(0.25, 0.31, 0.10), 40.0f);
    add_peak(v3(0.11, 0.42, 0.37), 30.0f);
    FArray<float, 5, kCandidatePeaks> XP;
    int32_t NOP = 0;
    vector_image_candidates(process_crystal(), PATPKS.VP, PATPKS.NVPS, PATPKS.SC2DEK, PATPKS.PATADD, XP, NOP);
    EXPECT_FLOAT_EQ(PATPKS.VP(4, 2), 40.0f);
    HeavyLightList L;
    score(Positions({v3(0.1, 0.2, 0.3), v3(0.6, 0.7, 0.2)}), L);
    for (int k = 1; k <= NOP; ++k) {
        const int n = static_cast<int>(SearchPeaks(XP).vector_code(k));
        if (n >= 2) {
            EXPECT_FLOAT_EQ(SearchPeaks(XP).height(k), L.heights(n)) << "peak " << n;
        }
    }
    EXPECT_FLOAT_EQ(L.heights(2), 105.0f);
    EXPECT_FLOAT_EQ(L.heights(3), 85.0f);
    EXPECT_FLOAT_EQ(PATPKS.VP(4, 2), 40.0f);
}

// ------------------------------------------------------------------------------------------------
// The score on P1 structures: every Patterson peak is a heavy-light cross vector of height 60.

const std::vector<V3> kHeavy = {v3(0.11, 0.13, 0.17), v3(0.62, 0.21, 0.33), v3(0.27, 0.71, 0.45),
                                v3(0.83, 0.52, 0.12), v3(0.41, 0.33, 0.81), v3(0.07, 0.88, 0.63),
                                v3(0.55, 0.61, 0.58)};
const V3 kLight = v3(0.36, 0.44, 0.27);

// The first NX heavy positions, their vectors to the light atom as peaks except those of the
// positions named missing (0-based).
Positions light_atom_case(int NX, const std::vector<int>& missing, float level) {
    p1_flat(level);
    two_types(2, 8, 2.0f, 2);
    clear_peaks();
    for (int m = 0; m < NX; ++m)
        if (std::find(missing.begin(), missing.end(), m) == missing.end()) add_peak(minus(kHeavy[m], kLight), kPatad + 60.0f);
    return Positions(std::vector<V3>(kHeavy.begin(), kHeavy.begin() + NX));
}

TEST(HeavyLightScore, OneMissingVectorIsToleratedFromSevenPositionsOn) {
    // Expected weights: two heavy atoms (60); the light limit min(NV / 2, 8) = 6 less the positions
    // beyond the two heavy atoms, which count as Z 30. NX 6: 4 x 30 + 2 x 8 = 136; NX 7 with
    // one peak missing (NV 12): 5 x 30 + 1 x 8 = 158.
    struct Case {
        const char* what;
        int NX;
        std::vector<int> missing;
        float level;  // of the flat map: the minimum function is level - 25
        int32_t NUX;
        float row22;
        float AMINHL;
    };
    const Case cases[] = {
        {"six, all present", 6, {}, 55.0f, 1, 60.0f, 2.0f * 6.0f * 60.0f / (60.0f * 136.0f)},
        {"six, one missing", 6, {3}, 55.0f, 0, 0.0f, 0.0001f},
        {"seven, one missing: it enters with the minimum function 30", 7, {3}, 55.0f, 1, (30.0f + 6.0f * 60.0f) / 7.0f,
         2.0f * 6.0f * ((30.0f + 6.0f * 60.0f) / 7.0f) / (60.0f * 158.0f)},
        {"seven, two missing", 7, {3, 5}, 55.0f, 0, 0.0f, 0.0001f},
        {"seven, one missing, minimum function below the limit", 7, {3}, 40.0f, 0, 0.0f, 0.0001f},
        {"six, minimum function above every peak raises the score", 6, {}, 125.0f, 1, 100.0f,
         2.0f * 6.0f * 60.0f / (60.0f * 136.0f)},
    };
    for (const Case& c : cases) {
        test::holva::fresh_run_records();
        PATPKS = PatpksRecord{};
        HeavyLightList L;  // each case a run of its own
        const Positions X = light_atom_case(c.NX, c.missing, c.level);
        const Score s = score(X, L);
        ASSERT_EQ(s.NUX, c.NUX) << c.what;
        EXPECT_NEAR(s.AMINHL, c.AMINHL, 2e-5f * c.AMINHL) << c.what;
        if (c.NUX == 0) continue;
        EXPECT_NEAR(s.UX(22, 1), c.row22, 1e-3f) << c.what;
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.UX(16 + i, 1), kLight(i), 1e-5f) << c.what;
        EXPECT_EQ(s.UX(21, 1), 30254.0f);
        // Row M names the list vector from heavy position M to the light atom (0 where missing).
        for (int M = 1; M <= c.NX; ++M) {
            const int K = static_cast<int>(s.UX(M, 1));
            if (std::find(c.missing.begin(), c.missing.end(), M - 1) != c.missing.end()) {
                EXPECT_EQ(K, 0) << c.what << " row " << M;
                continue;
            }
            ASSERT_GE(K, 1) << c.what << " row " << M;
            const V3 want = minus(kHeavy[M - 1], kLight);
            for (int i = 1; i <= 3; ++i) {
                float d = L.V(i, K) - want(i);
                d -= std::nearbyint(d);
                EXPECT_NEAR(d, 0.0f, 1e-5f) << c.what << " row " << M;
            }
        }
    }
}

// Two heavy atoms and eight light atoms of falling peak heights 130 .. 60. In P1 the light atom at
// Q and the one at X1 + X2 - Q give the same two vectors, so every light atom yields two candidates
// of equal score; the better one uses up the heights of the two peaks.
TEST(HeavyLightScore, OnlyTheBestCandidatesCountAndUseThePeaksUp) {
    const std::vector<V3> light = {v3(0.36, 0.44, 0.27), v3(0.71, 0.05, 0.52), v3(0.19, 0.63, 0.88),
                                   v3(0.93, 0.37, 0.71), v3(0.48, 0.82, 0.09), v3(0.26, 0.17, 0.61),
                                   v3(0.68, 0.58, 0.94), v3(0.04, 0.76, 0.39)};
    for (const int32_t light_atoms : {5, 20}) {
        test::holva::fresh_run_records();
        PATPKS = PatpksRecord{};
        p1_flat(55.0f);
        two_types(2, light_atoms, 2.0f, 2);
        clear_peaks();
        for (std::size_t j = 0; j < light.size(); ++j) {
            const float h = 130.0f - 10.0f * static_cast<float>(j);
            add_peak(minus(kHeavy[0], light[j]), kPatad + h);
            add_peak(minus(kHeavy[1], light[j]), kPatad + h);
        }
        HeavyLightList L;
        const Score s = score(Positions({kHeavy[0], kHeavy[1]}), L);
        if (light_atoms == 5) {
            // The five best: 130, 130 (peaks used up), 120, 120, 110; weight 60 x 5 x 8.
            EXPECT_EQ(s.NUX, 5);
            EXPECT_NEAR(s.AMINHL, 2.0f * 2.0f * (130.0f + 120.0f + 110.0f) / 2400.0f, 1e-5f);
        } else {
            // All sixteen; weight 60 x 16 x 8.
            EXPECT_EQ(s.NUX, 16);
            EXPECT_NEAR(s.AMINHL, 2.0f * 2.0f * 760.0f / 7680.0f, 1e-5f);
        }
        // Ranked: each score twice, from 130 down.
        std::vector<float> ranked;
        for (int j = 1; j <= 16; ++j) ranked.push_back(s.UX(22, j));
        std::sort(ranked.begin(), ranked.end(), std::greater<>());
        for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(ranked[k], 130.0f - 10.0f * static_cast<float>(k / 2)) << k;
    }
}

TEST(HeavyLightScore, DoesNotApply) {
    struct Case {
        const char* what;
        std::function<void()> change;
        int NX = 6;
    };
    const Case cases[] = {
        {"as built: a score", [] {}},
        {"three heavy atoms per asymmetric unit", [] { ELEMA.NHEAVY = 3; }},
        {"no light type", [] { ELEMA.NELMS = 1; }},
        {"the set lacks heavy atoms", [] { ELEMA.HEAVYN = 7.0f; }},
        {"last heavy type of the pass not the last heavy type", [] { ELEMA.LTHV = 2; }},
        {"no Patterson peak", [] { PATPKS.NVPS = 0; }},
        {"one position per lattice point", [] { ELEMA.HEAVYN = 1.0f; }, 1},
        {"seventeen positions per lattice point", [] {}, 17},
        {"the lightest heavy type far below the heaviest",
         [] {
             ElemaRecord& E = ELEMA;
             E.NELMS = 3;
             E.LTHEAV = E.LTHV = 2;
             E.NCELLZ(1) = 80;
             E.NCELLZ(2) = 30;
             E.NCELLZ(3) = 8;
             E.NCELTY(3) = 8;
         }},
        {"no heavy type holds an atom per lattice point", [] { ELEMA.NCELTY(1) = 0; }},
    };
    for (const Case& c : cases) {
        test::holva::fresh_run_records();
        PATPKS = PatpksRecord{};
        light_atom_case(6, {}, 55.0f);
        c.change();
        std::vector<V3> X(kHeavy.begin(), kHeavy.begin() + std::min(c.NX, 6));
        for (int k = 6; k < c.NX; ++k) X.push_back(v3(0.05 * k, 0.5, 0.9 - 0.05 * k));
        HeavyLightList L;
        const Score s = score(Positions(X), L);
        if (std::string(c.what) == "as built: a score") {
            EXPECT_EQ(s.NUX, 1);
            EXPECT_GT(s.AMINHL, 0.05f);
        } else {
            EXPECT_EQ(s.NUX, 0) << c.what;
            EXPECT_EQ(s.AMINHL, 0.0001f) << c.what;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The P2_1/c structure of point atoms (heavy_light_structure.hpp).

// The score of a set of one heavy atom at site, with the run's list L and symmetry-map work: the
// set's cell positions and its heavy-heavy vectors with their map values.
Score heavy_site_score(const V3& site, HeavyLightList& L, const SymmetryMapWork& symmetry_map) {
    const std::vector<V3> X = symmetry_images(site);
    std::vector<float> asv;
    for (const V3& a : X)
        for (const V3& b : X)
            if (lattice_distance(a, b) > 0.1f) {
                const V3 v = minus(a, b);
                asv.insert(asv.end(), {v(1), v(2), v(3), 0.0f, stored_map_at(v) - kPatad});
            }
    Score s;
    const Positions P(X);
    XHELIV(P.view(), P.count(), FSpan2<const float>(asv.data(), 5, static_cast<int>(asv.size() / 5)),
           static_cast<int32_t>(asv.size() / 5), s.AMINHL, s.UX, s.NUX, L, PATPKS, symmetry_map, PATDAT, ELEMA);
    return s;
}

TEST(HeavyLightScore, TrueHeavyAtomScoresAboveAMovedOneOnAPointAtomMap) {
    const HeavyLightStructure structure = p21c_heavy_light_structure();
    const V3 heavy = structure.heavy;
    const std::vector<V3>& light = structure.light;

    HeavyLightList L;  // the run's list
    auto set_score = [&L](const V3& site) { return heavy_site_score(site, L, kNoSymmetryMap); };
    const Score truth = set_score(heavy);
    ASSERT_GT(L.NV, 0);
    std::vector<float> list_before(&L.V(1, 1), &L.V(1, 1) + 5 * L.NV);
    const Score moved = set_score(v3(0.24, 0.29, 0.14));  // 1.1 A off the site

    // Four light atoms per asymmetric unit are sought. Every light atom is among the candidates,
    // and no candidate is an image of another: the later images of a candidate are passed over.
    // (The heavy atom's own pseudo-symmetry gives further candidates with the same vectors; they
    // tie with the true ones, and the peaks the better ones used up leave them nothing.)
    EXPECT_EQ(truth.NUX, 4);
    std::vector<V3> candidates;
    for (int j = 1; j <= MXUX; ++j)
        if (truth.UX(22, j) > 0.0f) candidates.push_back(v3(truth.UX(17, j), truth.UX(18, j), truth.UX(19, j)));
    std::vector<int> found;
    for (std::size_t a = 0; a < light.size(); ++a)
        for (const V3& c : candidates)
            for (const V3& p : symmetry_images(light[a]))
                if (lattice_distance(c, p) < 0.5f) found.push_back(static_cast<int>(a));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{0, 1, 2, 3}));
    for (std::size_t i = 0; i < candidates.size(); ++i)
        for (std::size_t k = i + 1; k < candidates.size(); ++k)
            for (const V3& p : symmetry_images(candidates[k]))
                EXPECT_GT(lattice_distance(candidates[i], p), 0.5f) << "candidates " << i + 1 << " and " << k + 1;
    EXPECT_GT(truth.AMINHL, 0.5f);
    EXPECT_LT(truth.AMINHL, 1.5f);
    // From the moved site the vectors to a light atom miss their peaks: what it finds is chance
    // coincidence in a list this dense, no light atom, and it scores far lower.
    for (int j = 1; j <= MXUX; ++j) {
        if (!(moved.UX(22, j) > 0.0f)) continue;
        const V3 c = v3(moved.UX(17, j), moved.UX(18, j), moved.UX(19, j));
        for (const V3& l : light)
            for (const V3& p : symmetry_images(l)) EXPECT_GT(lattice_distance(c, p), 0.5f) << "candidate " << j;
    }
    EXPECT_GT(truth.AMINHL, 2.0f * moved.AMINHL) << "moved " << moved.AMINHL;

    // Nothing of a call is left in the list: no flag survives, and the same set scores the same.
    for (int n = 1; n <= L.NV; ++n)
        for (int i = 1; i <= 3; ++i) {
            float d = L.V(i, n) - list_before[5 * (n - 1) + i - 1];
            d -= std::nearbyint(d);
            EXPECT_NEAR(d, 0.0f, 1e-5f) << "vector " << n;
            EXPECT_GT(L.V(1, n), 0.00001f);
        }
    EXPECT_FLOAT_EQ(set_score(heavy).AMINHL, truth.AMINHL);
}

// A light type of Z 20 or more: each light-atom trial position is also rated by the symmetry
// minimum function of the run's symmetry map (its Harker table and grid step), scaled to a
// heavy-light vector, and its value can only fall. A run that made no map has no Harker operation
// to rate by; with the map of the run most trial values fall, while the true light atoms, whose own
// Harker vectors stand on peaks, are found as before.
TEST(HeavyLightScore, ALargeLightTypeIsRatedByTheRunsSymmetryMap) {
    const HeavyLightStructure structure = p21c_heavy_light_structure();
    ELEMA.NCELLZ(2) = 20;
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work
    HAMAWT(process_crystal(), symmetry_map.SELFWT);
    for (int i = 1; i <= 3; ++i) symmetry_map.SYMDEK.FSTPSY(i) = 1.0f / 64.0f;
    HeavyLightList L;  // the run's list
    auto set_score = [&L](const V3& site, const SymmetryMapWork& map) { return heavy_site_score(site, L, map); };
    // The trial value of every list vector that the last call rated (row 5 of the list).
    auto trial_values = [&L] {
        std::vector<float> v;
        for (int n = 1; n <= L.NV; ++n) v.push_back(L.V(5, n));
        return v;
    };
    for (const V3& site : {structure.heavy, v3(0.24, 0.29, 0.14)}) {
        SCOPED_TRACE(site == structure.heavy ? "the heavy site" : "a site 1.1 A off it");
        const Score none = set_score(site, kNoSymmetryMap);
        const std::vector<float> unrated = trial_values();
        const Score rated = set_score(site, symmetry_map);
        const std::vector<float> by_map = trial_values();
        ASSERT_EQ(unrated.size(), by_map.size());
        int evaluated = 0, lowered = 0;
        for (std::size_t n = 0; n < unrated.size(); ++n) {
            evaluated += unrated[n] > -100.0f ? 1 : 0;
            lowered += by_map[n] < unrated[n] ? 1 : 0;
            EXPECT_LE(by_map[n], unrated[n]) << "list vector " << n + 1;
        }
        ASSERT_GT(evaluated, 0);
        EXPECT_GT(lowered, evaluated / 2) << "of " << evaluated << " trial positions";
        if (site == structure.heavy) {
            EXPECT_EQ(rated.NUX, 4);
            EXPECT_EQ(none.NUX, 4);
            EXPECT_FLOAT_EQ(rated.AMINHL, none.AMINHL);
        }
    }
}

}  // namespace
}  // namespace tormex::heavy_light_test

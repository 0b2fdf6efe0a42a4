// The combined weights of a model's vectors: the overlap of two vectors by the profile, a vector
// on a symmetry element, the pairing of a vector with itself, the sets that may and may not meet,
// the limits of the distance test, the hand-over to the search-vector table, and the whole table
// against a direct evaluation of its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "patterson/patterson_heights.hpp"
#include "translation/model_vectors.hpp"
#include "translation/overlap_table.hpp"
#include "translation/translation_matrices.hpp"
#include "translation/verification_records.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::overlap_table_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;

// The peak profile of the run's stored map.
const ProfixRecord& profile() { return dunsel_run().stored_map.profile; }

// The overlap steps on the run of the test, with the profile of its stored map.
void ovltab() {
    DunselRun& run = dunsel_run();
    OVLTAB(CRYSA, run.stored_map.profile, run.scoring.VCTSET, run.scoring.overlap);
}
void vecset(bool& ASYMNW) {
    DunselRun& run = dunsel_run();
    VECSET(ModelEvaluationInputs{run.settings, CRYSA, run.stored_map}, run.scoring.CONVAR, run.scoring.VCTSET,
           run.scoring.overlap, run.scoring.limits, run.scoring.IMSEFU, ASYMNW);
}

struct V {
    float x, y, z, b;
};

// The vectors set by set (sets[s] the vectors of set s + 1), with their base weights.
void vector_sets(const std::vector<std::vector<V>>& sets) {
    SCADIR(CRYSA, dunsel_run().scoring.VCTSET, dunsel_run().scoring.TIFMAP);
    ASSERT_EQ(static_cast<size_t>(dunsel_run().scoring.VCTSET.NSMAX), sets.size());
    int32_t n = 0;
    for (size_t s = 0; s < sets.size(); ++s) {
        for (const V& v : sets[s]) {
            ++n;
            dunsel_run().scoring.VCTSET.ASVECT(VectorRow::x, n) = v.x;
            dunsel_run().scoring.VCTSET.ASVECT(VectorRow::y, n) = v.y;
            dunsel_run().scoring.VCTSET.ASVECT(VectorRow::z, n) = v.z;
            dunsel_run().scoring.VCTSET.ASVECT(VectorRow::base_weight, n) = v.b;
        }
        dunsel_run().scoring.VCTSET.IPOASV(static_cast<int32_t>(s + 1)) = n;
    }
    dunsel_run().scoring.VCTSET.NASV = n;
}

float W(int32_t n) { return dunsel_run().scoring.VCTSET.ASVECT(VectorRow::combined_weight, n); }

// Two intramolecular vectors 0.125 A^2 apart (in a cell of 8 A, 1/32 apart along a and b): the
// profile is read between entries 13 and 14, half-way.
TEST(OverlapTable, TwoVectorsShareTheirPeaks) {
    reset_process_state();
    new_dunsel_run();
    p1();
    cubic_cell(8.0);
    linear_profile(0.01f, 0.48f);
    vector_sets({{{0.25f, 0.5f, 0.125f, 36.0f}, {0.28125f, 0.53125f, 0.125f, 48.0f}}});
    ovltab();
    const float p = profile().TAB(13) + 0.5f * (profile().TAB(14) - profile().TAB(13));
    EXPECT_EQ(W(1), 36.0f + 48.0f * p);
    EXPECT_EQ(W(2), 48.0f + 36.0f * p);
    float d2 = 0.0f;
    const Vec3f a = {0.25f, 0.5f, 0.125f}, b = {0.28125f, 0.53125f, 0.125f};
    ASSERT_TRUE(ISELGG(CRYSA, dunsel_run().scoring.overlap, a, b, profile().RMAX, d2));
    EXPECT_EQ(d2, 0.125f);
    const float G = d2 / profile().DEL + 1.0f;
    EXPECT_EQ(static_cast<int32_t>(G), 13);
    EXPECT_EQ(G - 13.0f, 0.5f);
}

TEST(OverlapTable, CoverWeights) {
    reset_process_state();
    new_dunsel_run();
    linear_profile(0.02f, 0.25f);
    struct Case {
        const char* what;
        bool same;
        float r2;
        float w1, w2;
    };
    const float p9 = profile().TAB(9) + 0.5f * (profile().TAB(10) - profile().TAB(9));
    const Case cases[] = {
        {"beyond RMAX2: unchanged", false, 0.2501f, 5.0f, 7.0f},
        {"at RMAX2: the profile there", false, 0.25f, 5.0f + 3.0f * profile().TAB(26), 7.0f + 2.0f * profile().TAB(26)},
        {"between entries", false, 0.085f, 5.0f + 3.0f * p9, 7.0f + 2.0f * p9},
        {"a vector with its own image: only the first gains", true, 0.0f, 5.0f + 3.0f, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float w1 = 5.0f, w2 = 7.0f;
        COVERW(profile(), 2.0f, w1, 3.0f, w2, c.same, c.r2);
        EXPECT_NEAR(w1, c.w1, 1e-5f);
        EXPECT_NEAR(w2, c.w2, 1e-5f);
    }
}

// A vector on a symmetry element of the Patterson map meets itself under that operation once; at
// exactly RMAX a pair still meets.
TEST(OverlapTable, SelfImagesAndTheLimit) {
    reset_process_state();
    new_dunsel_run();
    p1();
    cubic_cell(8.0);
    linear_profile(0.02f, 0.25f);
    // (1/2, 0, 0) is its own image under the inversion; the other two are 0.5 A = RMAX apart.
    vector_sets({{{0.5f, 0.0f, 0.0f, 10.0f}, {0.25f, 0.25f, 0.375f, 4.0f}, {0.3125f, 0.25f, 0.375f, 6.0f}}});
    ovltab();
    EXPECT_EQ(W(1), 20.0f);
    EXPECT_EQ(W(2), 4.0f + 6.0f * profile().TAB(26));
    EXPECT_EQ(W(3), 6.0f + 4.0f * profile().TAB(26));
}

// Under a pure centring translation a vector meets itself, which counts only when the centring
// vector is no longer than RMAX. (C1, so that no rotation brings the vector near itself.)
TEST(OverlapTable, CentringMeetsItself) {
    for (const double edge : {0.9, 1.0}) {
        SCOPED_TRACE(edge);
        reset_process_state();
        new_dunsel_run();
        set_group({"x,y,z"}, 1, 4);
        set_cell(edge, edge, 10.0, 90.0, 90.0, 90.0);
        linear_profile(0.01f, 0.48f);
        vector_sets({{{0.1f, 0.2f, 0.3f, 8.0f}}});
        ovltab();
        if (edge < 0.95) {
            // |c|^2 = 0.405 A^2, half-way between entries 41 and 42.
            EXPECT_NEAR(W(1), 8.0f + 8.0f * (profile().TAB(41) + profile().TAB(42)) / 2.0f, 1e-4f);
        } else {
            EXPECT_EQ(W(1), 8.0f);
        }
    }
}

// The vectors of a set of the model and one of its copies never meet the intramolecular ones;
// two vectors of the same copy meet under the rotation code the table holds for it.
TEST(OverlapTable, WhichSetsMeet) {
    reset_process_state();
    new_dunsel_run();
    p21();
    cubic_cell(10.0);
    linear_profile(0.01f, 0.48f);
    // Set 2's -2 relation: -(R v) for v = (0.1, 0.2, 0.3) is (0.1, -0.2, 0.3).
    vector_sets({{{0.1f, 0.2f, 0.3f, 5.0f}}, {{0.1f, 0.2f, 0.3f, 7.0f}, {0.1f, -0.2f, 0.3f, 11.0f}}});
    ovltab();
    EXPECT_EQ(W(1), 5.0f) << "set 1 meets no vector of set 2";
    EXPECT_EQ(W(2), 7.0f + 11.0f);
    EXPECT_EQ(W(3), 11.0f + 7.0f);
    bool c = true;
    GEQTVS(dunsel_run(), 2, 1, 1, c);
    EXPECT_FALSE(c);
    GEQTVS(dunsel_run(), 2, 2, -2, c);
    EXPECT_TRUE(c);
    GEQTVS(dunsel_run(), 2, 2, 2, c);
    EXPECT_FALSE(c);
    GEQTVS(dunsel_run(), 2, 2, 1, c);
    EXPECT_TRUE(c) << "a set with itself under the identity rotation";
    GEQTVS(dunsel_run(), 1, 1, -2, c);
    EXPECT_TRUE(c) << "intramolecular vectors under every operation";
}

TEST(OverlapTable, PerAxisBoundRejectsFirst) {
    reset_process_state();
    new_dunsel_run();
    p1();
    cubic_cell(8.0);
    float d2 = -1.0f;
    const Vec3f a = {0.0703125f, 0.0f, 0.0f}, o = {0.0f, 0.0f, 0.0f}, edge = {0.0625f, 0.0f, 0.0f};
    EXPECT_FALSE(ISELGG(CRYSA, dunsel_run().scoring.overlap, a, o, 0.5f, d2));
    EXPECT_EQ(d2, -1.0f) << "left as it was";
    EXPECT_TRUE(ISELGG(CRYSA, dunsel_run().scoring.overlap, edge, o, 0.5f, d2));
    EXPECT_EQ(d2, 0.25f);
}

// VECSET copies the chosen vectors with their combined weights; without a new layout the last
// choice is read again by column, and with no vector at all nothing of row 5 is written.
TEST(OverlapTable, SearchVectorTable) {
    reset_process_state();
    new_dunsel_run();
    p1();
    cubic_cell(8.0);
    linear_profile(0.01f, 0.48f);
    dunsel_run().scoring.CONVAR.FRACM = 0.3f;
    dunsel_run().scoring.IMSEFU.MSUM = 200;
    vector_sets({{{0.25f, 0.5f, 0.125f, 36.0f}, {0.28125f, 0.53125f, 0.125f, 48.0f}, {0.1f, 0.7f, 0.4f, 12.0f}}});
    bool ASYMNW = true;
    vecset(ASYMNW);
    EXPECT_FALSE(ASYMNW);
    ASSERT_EQ(dunsel_run().scoring.VCTSET.NVV, 3);
    EXPECT_EQ(dunsel_run().scoring.VCTSET.INDXHV(1), 2);
    EXPECT_EQ(dunsel_run().scoring.VCTSET.VECT(SearchVectorRow::x, 1), 0.28125f);
    EXPECT_EQ(dunsel_run().scoring.VCTSET.VECT(SearchVectorRow::weight, 1), W(2));
    EXPECT_EQ(dunsel_run().scoring.VCTSET.VECT(SearchVectorRow::weight, 3), 12.0f);

    // Same layout: the old choice by column, with the new model's weights.
    dunsel_run().scoring.VCTSET.ASVECT(VectorRow::base_weight, 3) = 100.0f;
    vecset(ASYMNW);
    EXPECT_EQ(dunsel_run().scoring.VCTSET.INDXHV(1), 2);
    EXPECT_EQ(dunsel_run().scoring.VCTSET.VECT(SearchVectorRow::weight, 3), 100.0f);

    // No vector: row 5 is not touched.
    vector_sets({{}});
    dunsel_run().scoring.VCTSET.ASVECT(VectorRow::combined_weight, 1) = -3.0f;
    vecset(ASYMNW);
    EXPECT_EQ(W(1), -3.0f);
}

// The whole table against its rule evaluated directly, in double precision: W(u) = B(u) plus
// B(w) p(r^2) for every other vector w and every Patterson operation under which the image of the
// later of the two lies within RMAX of the earlier and their sets may meet, both ways; plus
// B(u) p(r^2) for every operation but the identity that brings u within RMAX of itself.
// The cases cover the partners walked in bins of the tightest axis (all but the smallest cell)
// and the plain walk, vectors reaching across the cell edges, and centring.
TEST(OverlapTable, AgreesWithTheRule) {
    struct Case {
        const char* what;
        void (*group)();
        double cell[6];
        int32_t atoms;
        float rmax2;
    };
    const Case cases[] = {
        {"P21/c", p21c, {6.0, 7.0, 8.0, 90.0, 97.0, 90.0}, 12, 0.48f},
        {"C2/c", c2c, {6.0, 7.0, 8.0, 90.0, 97.0, 90.0}, 12, 0.48f},
        {"P-1, triclinic", p1bar, {9.0, 10.0, 11.0, 80.0, 95.0, 105.0}, 20, 0.48f},
        {"P212121, a long cell", p212121, {7.0, 9.0, 30.0, 90.0, 90.0, 90.0}, 16, 0.36f},
        {"P21, a cell too small for bins", p21, {2.0, 2.2, 2.4, 90.0, 110.0, 90.0}, 6, 0.48f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        new_dunsel_run();
        c.group();
        set_cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        linear_profile(0.018f, c.rmax2);
        std::mt19937 rng(static_cast<unsigned>(c.atoms));
        std::uniform_real_distribution<float> u01(0.0f, 1.0f);
        const int32_t NAT = c.atoms;
        FArray<float, 3, MAXAA> XYZ;
        FArray<int32_t, MAXAA> IZ;
        for (int32_t n = 1; n <= NAT; ++n) {
            for (int i = 1; i <= 3; ++i) XYZ(i, n) = u01(rng);
            IZ(n) = n % 3 == 0 ? 8 : 6;
        }
        FArray<bool, MAXVEC> L;
        L.fill(true);
        bool ASYMNW = false;
        SCADIR(CRYSA, dunsel_run().scoring.VCTSET, dunsel_run().scoring.TIFMAP);
        VECCAL(CRYSA, {XYZ, IZ, NAT, L, 0.7f}, dunsel_run().scoring.VCTSET, dunsel_run().scoring.vectors, ASYMNW);
        ovltab();
        const VctsetRecord& S = dunsel_run().scoring.VCTSET;
        const CrysaRecord& C = CRYSA;
        std::vector<int32_t> set_of(static_cast<size_t>(S.NASV + 1));
        for (int32_t s = 1, n = 1; s <= S.NSMAX; ++s)
            for (; n <= S.IPOASV(s); ++n) set_of[static_cast<size_t>(n)] = s;
        std::vector<double> w(static_cast<size_t>(S.NASV + 1));
        for (int32_t n = 1; n <= S.NASV; ++n) w[static_cast<size_t>(n)] = S.ASVECT(VectorRow::base_weight, n);
        int meetings = 0;
        for (int32_t u = 1; u <= S.NASV; ++u)
            for (int32_t NS = 1; NS <= C.NSYMM; ++NS)
                for (int32_t NLT = 1; NLT <= C.NLATT; ++NLT)
                    for (int32_t INV : {1, -1}) {
                        double g[3];
                        for (int i = 1; i <= 3; ++i) {
                            double r = 0.0;
                            for (int k = 1; k <= 3; ++k) r += C.IRSYMM(i, k, NS) * static_cast<double>(S.ASVECT(k, u));
                            g[i - 1] = INV * (r + C.TLATT(i, NLT));
                        }
                        const bool identity = NS == 1 && NLT == 1 && INV == 1;
                        for (int32_t v = 1; v <= u; ++v) {
                            if (v == u && identity) continue;
                            bool meet = false;
                            GEQTVS(dunsel_run(), set_of[static_cast<size_t>(u)], set_of[static_cast<size_t>(v)],
                                   INV * NS, meet);
                            if (!meet) continue;
                            double d[3], r2 = 0.0;
                            for (int i = 0; i < 3; ++i) {
                                d[i] = g[i] - S.ASVECT(i + 1, v);
                                d[i] -= std::round(d[i]);
                            }
                            for (int i = 0; i < 3; ++i)
                                for (int k = 0; k < 3; ++k) r2 += d[i] * C.RRMAT(i + 1, k + 1) * d[k];
                            if (r2 > profile().RMAX2) continue;
                            const double p = profile_value(profile(), static_cast<float>(r2));
                            ++meetings;
                            w[static_cast<size_t>(u)] += S.ASVECT(VectorRow::base_weight, v) * p;
                            if (v != u) w[static_cast<size_t>(v)] += S.ASVECT(VectorRow::base_weight, u) * p;
                        }
                    }
        EXPECT_GT(meetings, 20) << "the model gives the table work to do";
        for (int32_t n = 1; n <= S.NASV; ++n)
            EXPECT_NEAR(W(n), w[static_cast<size_t>(n)], 2e-4 * w[static_cast<size_t>(n)]) << "vector " << n;
    }
}

}  // namespace
}  // namespace tormex::overlap_table_test

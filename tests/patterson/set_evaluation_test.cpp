// Evaluation of candidate sets on a stored map of four heavy atoms in P2_1/c: the true four- and
// two-atom sets, their peaks taken at other images and origin shifts as a symmetry map gives them,
// are kept with an image that is the structure; a set with one peak off every site and a set of
// one point are flagged rejected; empty sets and sets below the atom count already reached keep
// their flags; the table comes out ranked. Then the P1 mode: repeats, completeness and a full table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/point_atom_sites.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/set_construction.hpp"
#include "patterson/set_evaluation.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::set_evaluation_test {
namespace {

using test::holva::PATDAT;

// The image search's work that a run hands to every evaluation call of its passes; every test
// starts with a fresh one.
TORMEX_SAVED_LOCAL(ImageSeeking, seeking);

using test::holva::v3;
using Members = std::vector<int32_t>;

constexpr float kZero = test::holva::kStoredZeroLevel;
constexpr float kUnmarked = -1.0f;  // the flag of a set the search stored and nobody judged yet

const std::vector<Vec3f> kSites = {v3(0.12, 0.21, 0.33), v3(0.31, 0.07, 0.18), v3(0.41, 0.38, 0.06),
                                   v3(0.22, 0.44, 0.41)};

struct Evaluation {
    FArray<float, 5, 150> XP;
    int32_t NX = 0;
    FArray<float, kCandidateRows, MXSTSP> PISET;
    int32_t NSETS = 0;
    FArray<float, 3> PLIM = {kZero + 20.0f, kZero + 20.0f, kZero + 20.0f};
    FArray<float, kPassSetRows, kPassSets> X;
    int32_t NSTSX = 0;

    void peak(const Vec3f& x, float height = 60.0f, float occupancy = 1.0f) {
        ++NX;
        for (int i = 1; i <= 3; ++i) XP(i, NX) = x(i);
        SearchPeaks(XP).height(NX) = height;
        SearchPeaks(XP).multiplicity(NX) = occupancy;
    }
    // A candidate set: its peaks, key and first-type count, flagged as the search stores it.
    void set(const Members& m, float key, int32_t first_type = 0) {
        ++NSETS;
        for (std::size_t k = 0; k < m.size(); ++k) PISET(static_cast<int32_t>(k) + 1, NSETS) = static_cast<float>(m[k]);
        PISET(kCandidateKeyRow, NSETS) = key;
        PISET(kCandidateSeedRow, NSETS) = static_cast<float>(first_type);
        PISET(kCandidateFlagRow, NSETS) = kUnmarked;
    }
    void run() { FIXONE(seeking, XP, NX, PISET, NSETS, PLIM, X, NSTSX, test::holva::ORIGNS, PATDAT); }
    float flag(int32_t M) const { return PISET(kCandidateFlagRow, M); }
    // Columns of the kept table that came from candidate M.
    std::vector<int32_t> kept_from(int32_t M) const {
        std::vector<int32_t> out;
        for (int32_t k = 1; k <= NSTSX; ++k)
            if (X(kKeptSourceRow, k) == static_cast<float>(M)) out.push_back(k);
        return out;
    }
    void expect_ranked() const {
        for (int32_t k = 2; k <= NSTSX; ++k) EXPECT_GE(X(NXFVAL, k - 1), X(NXFVAL, k)) << "column " << k;
    }
};

// The map of the four atoms and the peaks 1..4 at the sites, each moved to another image and
// origin shift; peak 5 is site 1 moved 1.5 A off.
void four_heavy_atoms(Evaluation& e) {
    test::holva::p21c();
    test::holva::store_point_atom_map(kSites, 24, 2, {1.2, 1.0, 0.9, 0.8});
    SYSTC.set(RunSwitch::P1METH, false);
    const Vec3f& s1 = kSites[0];
    const Vec3f& s2 = kSites[1];
    const Vec3f& s3 = kSites[2];
    const Vec3f& s4 = kSites[3];
    e.peak(s1);
    e.peak(v3(-s2(1) + 0.5, s2(2) + 0.5, -s2(3) + 0.5 + 0.5));  // -x, y+1/2, -z+1/2, shifted by (1/2, 0, 1/2)
    e.peak(v3(-s3(1), -s3(2) + 0.5, -s3(3)));                   // -x, -y, -z, shifted by (0, 1/2, 0)
    e.peak(v3(s4(1) + 0.5, -s4(2) + 0.5 + 0.5, s4(3) + 0.5 + 0.5));  // x, -y+1/2, z+1/2, shifted by (1/2, 1/2, 1/2)
    e.peak(v3(s1(1) + 0.15, s1(2), s1(3)));
}

TEST(SetEvaluation, TrueFourAtomSetIsKeptAsTheStructureAndAWrongSetIsRejected) {
    Evaluation e;
    four_heavy_atoms(e);
    e.set({1, 2, 3, 4}, 300.0f);
    e.set({1, 2, 3, 5}, 290.0f);  // peak 5 off every site
    e.set({}, 280.0f);            // empty: skipped
    e.set({1, 2}, 200.0f);        // below the atom count already reached: skipped
    e.run();
    ASSERT_GE(e.NSTSX, 1);
    EXPECT_EQ(e.flag(1), kUnmarked);
    EXPECT_EQ(e.flag(2), kFlagRejected);
    EXPECT_EQ(e.flag(3), kUnmarked);
    EXPECT_EQ(e.flag(4), kUnmarked);
    EXPECT_EQ(static_cast<int32_t>(e.kept_from(1).size()), e.NSTSX) << "only the true set gives images";
    e.expect_ranked();
    EXPECT_EQ(e.X(kKeptAtomsRow, 1), 4.0f);
    EXPECT_EQ(e.X(kKeptCountRow, 1), 4.0f);
    EXPECT_LT(test::holva::worst_site_distance(&e.X(1, 1), kSites), 0.1)
        << "the best image is the structure after one permitted origin shift";
    EXPECT_EQ(seeking.V.FATSMX, 4.0f);
}

TEST(SetEvaluation, EveryCallStartsFromAnEmptyTableTwoAtomSetAndOnePointSet) {
    Evaluation first;
    four_heavy_atoms(first);
    first.set({1, 2, 3, 4}, 300.0f);
    first.run();
    ASSERT_GE(first.NSTSX, 1);
    ASSERT_EQ(seeking.V.FATSMX, 4.0f);

    // The next call passes an empty table: the bound of the last call no longer holds, so the
    // smaller sets are searched. A set of one point, searched first, has no pair and no image.
    Evaluation e;
    four_heavy_atoms(e);
    e.set({5}, 130.0f);
    e.set({3, 4}, 120.0f);
    e.set({1, 2}, 110.0f);
    e.run();
    ASSERT_GE(e.NSTSX, 2);
    EXPECT_EQ(e.flag(1), kFlagRejected);
    EXPECT_EQ(e.flag(2), kUnmarked);
    EXPECT_EQ(e.flag(3), kUnmarked);
    e.expect_ranked();
    for (const auto& [M, sites] : std::vector<std::pair<int32_t, std::vector<Vec3f>>>{{2, {kSites[2], kSites[3]}},
                                                                                    {3, {kSites[0], kSites[1]}}}) {
        const std::vector<int32_t> cols = e.kept_from(M);
        ASSERT_FALSE(cols.empty()) << "set " << M;
        EXPECT_LT(test::holva::worst_site_distance(&e.X(1, cols.front()), sites), 0.1) << "best image of set " << M;
    }
}

TEST(SetEvaluation, PeakNumbersOutsideThePeakListEndTheRun) {
    Evaluation e;
    four_heavy_atoms(e);
    e.set({1, 9}, 100.0f);
    EXPECT_THROW(e.run(), InternalError);
}

// ---------------------------------------------------------------- P1 mode

void p1_method(const std::vector<std::string>& ops, int icent) {
    test::set_group(ops, icent, 1);
    test::set_cell(10.0, 11.0, 12.0, 90.0, 90.0, 90.0);
    SYSTC.set(RunSwitch::P1METH, true);
}

TEST(SetEvaluationP1, RepeatsWithinTheKeyAreSkippedAndTheOthersStoredAsTheyAre) {
    p1_method({"x,y,z"}, 1);
    Evaluation e;
    e.peak(v3(0.1, 0.2, 0.3), 80.0f, 1.01f);
    e.peak(v3(0.4, 0.1, 0.7), 70.0f, 2.01f);
    e.peak(v3(0.6, 0.5, 0.2), 60.0f, 3.01f);
    e.set({1, 2}, 50.0f);
    e.set({2, 1}, 49.95f);  // the same peaks within 0.1 of an earlier key: a repeat
    e.set({1, 2}, 49.8f);   // the walk back ends at the set of key 49.95: examined
    e.set({1, 3}, 49.8f);
    e.run();
    ASSERT_EQ(e.NSTSX, 3);
    const std::vector<std::pair<int32_t, Members>> want = {{1, {1, 2}}, {3, {1, 2}}, {4, {1, 3}}};
    for (int32_t k = 1; k <= 3; ++k) {
        const auto& [M, peaks] = want[static_cast<std::size_t>(k - 1)];
        EXPECT_EQ(e.X(kKeptSourceRow, k), static_cast<float>(M)) << k;
        EXPECT_EQ(e.X(kKeptAtomsRow, k), 2.0f) << k;
        EXPECT_EQ(e.X(kKeptCountRow, k), 2.0f) << k;
        EXPECT_EQ(e.X(NXFVAL, k), e.PISET(kCandidateKeyRow, M)) << k;
        for (int32_t a = 1; a <= 2; ++a) {
            for (int i = 1; i <= 3; ++i) EXPECT_EQ(e.X(4 * (a - 1) + i, k), e.XP(i, peaks[static_cast<std::size_t>(a - 1)]));
            EXPECT_EQ(e.X(4 * a, k), 1.0f);
        }
    }
    for (int32_t M = 1; M <= 4; ++M) EXPECT_EQ(e.flag(M), kUnmarked) << M;
}

TEST(SetEvaluationP1, SetsOfTwentyAndNineteenPeaksAreReadWhole) {
    p1_method({"x,y,z"}, 1);
    Evaluation e;
    for (int32_t k = 1; k <= 20; ++k) e.peak(v3(0.03 * k, 0.5 - 0.02 * k, 0.01 * k));
    Members twenty, nineteen;
    for (int32_t k = 1; k <= 20; ++k) twenty.push_back(k);
    for (int32_t k = 20; k >= 2; --k) nineteen.push_back(k);
    e.set(twenty, 80.0f);
    e.set(nineteen, 70.0f);
    e.run();
    ASSERT_EQ(e.NSTSX, 2);
    EXPECT_EQ(e.X(kKeptAtomsRow, 1), 20.0f);
    EXPECT_EQ(e.X(4 * 19 + 1, 1), e.XP(1, 20)) << "the twentieth peak";
    EXPECT_EQ(e.X(kKeptAtomsRow, 2), 19.0f);
    EXPECT_EQ(e.X(4 * 18 + 1, 2), e.XP(1, 2));
    EXPECT_EQ(e.flag(1), kUnmarked);
    EXPECT_EQ(e.flag(2), kUnmarked);
}

TEST(SetEvaluationP1, IncompleteSetsAreRejectedAndAFullTableEndsTheCall) {
    p1_method({"x,y,z"}, 2);  // P-1: a complete set holds every atom with its inverse
    Evaluation e;
    e.peak(v3(0.11, 0.23, 0.31));
    e.peak(v3(0.37, 0.05, 0.44));
    e.peak(v3(0.29, 0.41, 0.17));
    e.set({1, 2, 3}, 1000.0f);  // three unrelated positions: incomplete
    for (int32_t k = 1; k <= 30; ++k) {
        const Vec3f a = v3(0.02 + 0.011 * k, 0.35 - 0.007 * k, 0.05 + 0.013 * k);
        e.peak(a);
        e.peak(v3(-a(1), -a(2), -a(3)));
        e.set({e.NX - 1, e.NX}, 900.0f - static_cast<float>(k));
    }
    e.set({1, 2, 3}, 500.0f);  // would be rejected, but the table is full before it
    e.run();
    EXPECT_EQ(e.flag(1), kFlagRejected);
    ASSERT_EQ(e.NSTSX, kPassSets);
    for (int32_t k = 1; k <= kPassSets; ++k) {
        EXPECT_EQ(e.X(kKeptSourceRow, k), static_cast<float>(k + 1)) << k;
        EXPECT_EQ(e.X(kKeptAtomsRow, k), 1.0f) << k;
        EXPECT_EQ(e.X(kKeptCountRow, k), 1.0f) << k;
        EXPECT_EQ(e.flag(k + 1), kUnmarked) << k;
    }
    EXPECT_EQ(e.flag(32), kUnmarked) << "not examined";
}

}  // namespace
}  // namespace tormex::set_evaluation_test

// Discrimination of candidate sets: the FOM rule, the least counts of the heavy types, the fit of a
// set on a synthetic Patterson map (its element types and its FOM against a displaced set), the
// budget of type assignments, and the store of discriminated sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/discrimination.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_listing_support.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "holva_run_records.hpp"
#include "runtime/farray.hpp"
#include "runtime/registers.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"
#include "test_stored_map.hpp"

namespace tormex::discrimination_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The run's Patterson vector list: none, so the heavy-light test does not apply.
PatpksRecord PATPKS;

namespace ht = test::holva;

struct HeavyType {
    int32_t Z;
    int32_t count;  // atoms in the cell
    int32_t sought; // atoms of the type in the sets sought
};

// The heavy types of the cell contents (heaviest first), all taking part in the search.
void heavy_types(const std::vector<HeavyType>& types) {
    ELEMA = ElemaRecord{};
    int32_t t = 0;
    for (const HeavyType& h : types) {
        ++t;
        ELEMA.NCELLZ(t) = h.Z;
        ELEMA.NCELTY(t) = h.count;
        ELEMA.NCONST(t) = h.sought;
        ELEMA.NCONS += h.sought;
    }
    ELEMA.NELMS = t;
    ELEMA.LTHEAV = t;
    ELEMA.LTHV = t;
    ELEMA.NHEAVY = ELEMA.NCONS;
}

// A Gaussian peak profile of width sigma (Angstrom), out to the largest radius.
void gaussian_profile(float sigma) {
    test::stored_map.profile.DEL = 0.01f;
    for (int32_t I = 1; I <= 50; ++I)
        test::stored_map.profile.TAB(I) = static_cast<float>(std::exp(-(I - 1) * 0.01 / (2.0 * sigma * sigma)));
    test::stored_map.profile.RMAX2 = 0.48f;
    test::stored_map.profile.RMAX = std::sqrt(0.48f);
}

TEST(Discrimination, FomOfOneAssignment) {
    struct Case {
        float AMINM;
        float CONTHL;
        float want;  // per unit of total weight
    };
    const std::vector<Case> cases = {
        {0.3f, 0.0f, -2.0f / 1000.0f},  // not above 0.3: rejected with -2.0 whatever the weight
        {0.31f, 0.0f, 0.31f},
        {1.0f, 0.0f, 1.0f},
        {1.3f, 0.0f, 1.3f},
        {1.5f, 0.0f, 1.32f},
        {1.9f, 0.0f, 1.36f},  // the cap: the most a set can be credited
        {1.0f, 0.4f, 1.2f},   // half the heavy-light score added
    };
    for (const Case& c : cases)
        EXPECT_NEAR(assignment_fom(c.AMINM, 1000.0f, c.CONTHL), c.want * 1000.0f, 2e-3f) << c.AMINM << " " << c.CONTHL;
}

TEST(Discrimination, LeastCountsOfTheHeavyTypes) {
    const FArray<int32_t, 10> NCONST = {3, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        bool P1METH;
        int32_t ICENT;
        int32_t NSYMM;
        int32_t want1;
        int32_t want2;
    };
    for (const Case c : {Case{true, 1, 2, 2, 1}, Case{true, 1, 1, 3, 1}, Case{true, 2, 1, 2, 1}, Case{false, 1, 2, 3, 1},
                         Case{false, 2, 4, 3, 1}}) {
        const FArray<int32_t, 10> L = least_type_counts(NCONST, 2, c.P1METH, c.ICENT, c.NSYMM);
        EXPECT_EQ(L(1), c.want1) << c.P1METH << " " << c.ICENT << " " << c.NSYMM;
        EXPECT_EQ(L(2), c.want2);
    }
}

// Two heavy atoms, Hg and Br, in P2_1/c (four positions each); the stored map is the sum over all
// ordered pairs of distinct cell positions of Gaussian peaks of height SCALE x Z1 x Z2 at their
// difference vectors.
constexpr float kScale = 0.02f;
constexpr float kSigma = 0.5f;
const std::vector<std::vector<double>> kAtoms = {{0.13, 0.21, 0.37}, {0.31, 0.08, 0.12}};
const std::vector<int32_t> kZ = {80, 35};

std::vector<std::vector<double>> p21c_images(const std::vector<double>& p) {
    const double x = p[0], y = p[1], z = p[2];
    return {{x, y, z}, {-x, -y, -z}, {-x, y + 0.5, 0.5 - z}, {x, -y - 0.5, z - 0.5}};
}

void p21c_heavy_atom_map() {
    ht::p21c();
    struct Pos {
        std::vector<double> p;
        int32_t Z;
    };
    std::vector<Pos> cell;
    for (std::size_t a = 0; a < kAtoms.size(); ++a)
        for (const auto& p : p21c_images(kAtoms[a])) cell.push_back({p, kZ[a]});
    const double edge[3] = {10.0, 11.0, 12.0};
    ht::store_map(40, 2, [&](double x, double y, double z) {
        double v = ht::kStoredZeroLevel;
        const double g[3] = {x, y, z};
        for (const Pos& a : cell)
            for (const Pos& b : cell) {
                if (&a == &b) continue;
                double r2 = 0.0;
                for (int i = 0; i < 3; ++i) {
                    double d = g[i] - (a.p[static_cast<std::size_t>(i)] - b.p[static_cast<std::size_t>(i)]);
                    d -= std::round(d);
                    r2 += d * d * edge[i] * edge[i];
                }
                if (r2 < 9.0) v += kScale * a.Z * b.Z * std::exp(-r2 / (2.0 * kSigma * kSigma));
            }
        return static_cast<float>(v);
    });
    gaussian_profile(kSigma);
    PATDAT.SCPAT = kScale;
    heavy_types({{80, 4, 1}, {35, 4, 1}});
}

// A kept set of a pass: the atoms (fractional x, y, z; weight 1) in column m of the pass's table.
void pass_set(FArray<float, kPassSetRows, kPassSets>& X, int32_t m, const std::vector<std::vector<double>>& atoms,
              float source) {
    for (std::size_t n = 0; n < atoms.size(); ++n) {
        const auto N = static_cast<int32_t>(n) + 1;
        for (int i = 0; i < 3; ++i) X(4 * N - 3 + i, m) = static_cast<float>(atoms[n][static_cast<std::size_t>(i)]);
        X(4 * N, m) = 1.0f;
    }
    X(kKeptAtomsRow, m) = static_cast<float>(atoms.size());
    X(kKeptCountRow, m) = static_cast<float>(atoms.size());
    X(kKeptSumRow, m) = 100.0f * source;
    X(kKeptSourceRow, m) = source;
}

TEST(Discrimination, TrueSetWithItsTypesRanksAboveDisplacedSets) {
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    p21c_heavy_atom_map();
    FArray<float, kPassSetRows, kPassSets> X;
    // Br first, so that the first assignment the search offers (Hg, Br) is the wrong one; Br
    // displaced by 0.3 A along a (the fit worsens) and by 1.5 A (no assignment fits)
    const std::vector<double>& Hg = kAtoms[0];
    const std::vector<double>& Br = kAtoms[1];
    pass_set(X, 1, {{Br[0] + 0.03, Br[1], Br[2]}, Hg}, 1.0f);
    pass_set(X, 2, {{Br[0] + 0.15, Br[1], Br[2]}, Hg}, 2.0f);
    pass_set(X, 3, {Br, Hg}, 3.0f);
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t NMODXZ = 0;
    int32_t NEWXZ = -1;
    DISCRX(X.mat(), 3, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    ASSERT_EQ(NMODXZ, 2);
    EXPECT_EQ(NEWXZ, 2);
    const ConstKeptSet first = kept_set(XZ, 1), second = kept_set(XZ, 2);
    EXPECT_EQ(first.candidate(), 3) << "the true set ranks first";
    EXPECT_EQ(second.candidate(), 1);
    EXPECT_GT(first.score(), second.score());
    // the element types: Br on the first atom, Hg on the second
    EXPECT_EQ(first.atomic_number(1), 35.0f);
    EXPECT_EQ(first.atomic_number(2), 80.0f);
    // total weight (4 x 80 + 4 x 35)^2; the mean of the worst ratios near 1 on a map of the
    // expected heights
    EXPECT_EQ(first.weight_sum(), 460.0f * 460.0f);
    EXPECT_GT(first.min_av(), 0.85f);
    EXPECT_LT(first.min_av(), 1.3f);
    EXPECT_LE(first.min1(), first.min_av());
    EXPECT_NEAR(first.score(), first.min_av() * 460.0f * 460.0f, 1.0f);
    EXPECT_EQ(first.minx(), 0.0f) << "eight positions exceed the limit of the heavy-light score";
    EXPECT_EQ(first.atom_count(), 2.0f);
    EXPECT_EQ(first.image_atoms(), 2.0f);
    EXPECT_EQ(first.image_sum(), 300.0f);
    EXPECT_EQ(first.x(1), 0.31f);
    EXPECT_EQ(first.weight(1), 1.0f);
    EXPECT_FLOAT_EQ(PATDAT.AMI1, 0.3f);
    EXPECT_FLOAT_EQ(PATDAT.AMI2, 1.9f);
}

TEST(Discrimination, RatiosAboveTheCapEarnTheLargestCredit) {
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    p21c_heavy_atom_map();
    // the map twice and a half as high as the heights expected: every ratio is capped at 1.9
    PATDAT.SCPAT = kScale / 2.5f;
    FArray<float, 5, 2> X;
    for (int32_t n = 1; n <= 2; ++n) {
        for (int32_t i = 1; i <= 3; ++i) X(i, n) = static_cast<float>(kAtoms[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(i - 1)]);
        X(4, n) = 1.0f;
    }
    float VALX = 0, AMINMM = 0, AMIM1 = 0, CONTHL = -1, SUMIW = 0;
    ATIFCO(X, 2, VALX, AMINMM, AMIM1, CONTHL, SUMIW, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(AMINMM, 1.9f);
    EXPECT_EQ(AMIM1, 1.9f);
    EXPECT_EQ(CONTHL, 0.0f);
    EXPECT_EQ(SUMIW, 211600.0f);
    EXPECT_FLOAT_EQ(VALX, 1.36f * 211600.0f);
    EXPECT_EQ(X(5, 1), 80.0f);
    // far too low a map: no assignment passes 0.3, nothing is written
    PATDAT.SCPAT = kScale * 5.0f;
    X(5, 1) = -4.0f;
    ATIFCO(X, 2, VALX, AMINMM, AMIM1, CONTHL, SUMIW, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(VALX, -1.0f);
    EXPECT_EQ(SUMIW, -1.0f);
    EXPECT_EQ(AMINMM, 1.9f) << "left as it was";
    EXPECT_EQ(X(5, 1), -4.0f);
}

// A P1 cell of 20 A with a flat map; atoms on a spread pattern so that no two vectors coincide.
void p1_flat_map(float level) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(20.0, 20.0, 20.0, 90.0, 90.0, 90.0);
    SYSTA.key(KeyWord::ITPL) = 2;
    ht::store_map(20, 1, [&](double, double, double) { return ht::kStoredZeroLevel + level; }, 2);
    gaussian_profile(0.5f);
}

std::vector<std::vector<double>> spread_atoms(int n) {
    std::vector<std::vector<double>> atoms;
    for (int i = 0; i < n; ++i)
        atoms.push_back({(i * 7 % 23) / 23.0, (i * i % 29) / 29.0, (i * 13 % 31) / 31.0});
    return atoms;
}

TEST(Discrimination, ASetOfTwentyAtomsKeepsItsLastAtomInPlaceOfTheFigures) {
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    p1_flat_map(100.0f);
    heavy_types({{26, 40, 20}});
    PATDAT.SCPAT = 100.0f / (26.0f * 26.0f);
    FArray<float, kPassSetRows, kPassSets> X;
    const auto atoms = spread_atoms(20);
    pass_set(X, 1, atoms, 1.0f);
    pass_set(X, 2, spread_atoms(19), 2.0f);
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t NMODXZ = 0;
    int32_t NEWXZ = 0;
    DISCRX(X.mat(), 2, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    ASSERT_EQ(NMODXZ, 2);
    const int32_t k20 = kept_set(XZ, 1).atoms() == 20 ? 1 : 2;
    const ConstKeptSet of20 = kept_set(XZ, k20), of19 = kept_set(XZ, 3 - k20);
    ASSERT_EQ(of20.atom_count(), 20.0f);
    EXPECT_FALSE(of20.has_figures());
    EXPECT_EQ(of20.x(20), static_cast<float>(atoms[19][0]));
    EXPECT_EQ(of20.y(20), static_cast<float>(atoms[19][1]));
    EXPECT_EQ(of20.z(20), static_cast<float>(atoms[19][2]));
    EXPECT_EQ(of20.weight(20), 1.0f);
    EXPECT_EQ(of20.atomic_number(20), 26.0f);
    // the rows of the figures are those of the last atom
    EXPECT_EQ(of20.min1(), of20.y(20));
    EXPECT_EQ(of20.minx(), of20.z(20));
    EXPECT_EQ(of20.min_av(), of20.weight(20));
    EXPECT_EQ(of20.weight_sum(), of20.atomic_number(20));
    EXPECT_GT(of20.score(), 0.3f * 520.0f * 520.0f);
    // the set of nineteen carries its figures there
    ASSERT_EQ(of19.atom_count(), 19.0f);
    EXPECT_TRUE(of19.has_figures());
    EXPECT_EQ(of19.weight_sum(), 19.0f * 19.0f * 26.0f * 26.0f);
    EXPECT_GT(of19.min_av(), 0.3f);
    EXPECT_EQ(of19.atomic_number(19), 26.0f);
    EXPECT_EQ(of19.x(20), 0.0f) << "nothing of the set before it beyond the nineteenth atom";
}

// One heavy atom in P1: no vectors, so the FOM is the total weight plus half the heavy-light term.
TEST(Discrimination, StoreKeepsThirtySetsAndCountsEveryAcceptedOne) {
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    p1_flat_map(50.0f);
    heavy_types({{26, 1, 1}});
    PATDAT.SCPAT = 1.0f;
    FArray<float, 5, 1> one = {0.1f, 0.2f, 0.3f, 1.0f, 0.0f};
    float F0 = 0, AMINMM = 0, AMIM1 = 0, CONTHL = 0, SUMIW = 0;
    ATIFCO(one, 1, F0, AMINMM, AMIM1, CONTHL, SUMIW, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(SUMIW, 676.0f);
    EXPECT_FLOAT_EQ(F0, 676.0f * (1.0f + 0.5f * CONTHL));
    EXPECT_EQ(AMINMM, 1.0f);
    EXPECT_EQ(one(5, 1), 26.0f);

    // a full store whose lowest set (column 17) has exactly the new set's FOM
    FArray<float, kSetRows, MXSTSX> XZ;
    for (int32_t k = 1; k <= MXSTSX; ++k) {
        const KeptSet set = kept_set(XZ, k);
        set.score() = F0 + static_cast<float>(10 * k);
        set.atom_count() = 1.0f;
        set.source() = static_cast<float>(100 + k);
    }
    kept_set(XZ, 17).score() = F0;
    FArray<float, kPassSetRows, kPassSets> X;
    pass_set(X, 1, {{0.1, 0.2, 0.3}}, 7.0f);
    int32_t NMODXZ = MXSTSX;
    int32_t NEWXZ = 0;
    DISCRX(X.mat(), 1, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(NEWXZ, 1);
    ASSERT_EQ(NMODXZ, MXSTSX);
    EXPECT_EQ(kept_set(XZ, MXSTSX).candidate(), 7) << "an equal FOM takes the lowest set's place";
    EXPECT_EQ(kept_set(XZ, MXSTSX).atomic_number(1), 26.0f);
    for (int32_t k = 1; k < MXSTSX; ++k) {
        EXPECT_GE(kept_set(XZ, k).score(), kept_set(XZ, k + 1).score());
        EXPECT_NE(kept_set(XZ, k).candidate(), 117);
    }
    EXPECT_EQ(kept_set(XZ, 1).candidate(), 130);

    // now every set of the store is above it: a new set (another place, the same FOM) is counted
    // but not kept
    kept_set(XZ, MXSTSX).score() = F0 + 1.0f;
    pass_set(X, 1, {{0.15, 0.2, 0.3}}, 8.0f);
    const FArray<float, kSetRows, MXSTSX> before = XZ;
    DISCRX(X.mat(), 1, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(NEWXZ, 1);
    EXPECT_TRUE(XZ == before);

    // no kept sets: the store, its order and count stay, even unranked
    std::swap(kept_set(XZ, 1).score(), kept_set(XZ, 2).score());
    const FArray<float, kSetRows, MXSTSX> unranked = XZ;
    NEWXZ = 5;
    DISCRX(X.mat(), 0, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(NEWXZ, 0);
    EXPECT_EQ(NMODXZ, MXSTSX);
    EXPECT_TRUE(XZ == unranked);
}

// Two candidate sets of other peaks that give the same image: the store keeps it once, also when
// the image comes back a whole cell away in a later pass; a set with one atom elsewhere enters.
TEST(Discrimination, TheSameImageTwiceIsStoredOnce) {
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    p1_flat_map(100.0f);
    heavy_types({{26, 40, 20}});
    PATDAT.SCPAT = 100.0f / (26.0f * 26.0f);
    FArray<float, kPassSetRows, kPassSets> X;
    pass_set(X, 1, {{0.1, 0.2, 0.3}, {0.4, 0.1, 0.25}}, 1.0f);
    pass_set(X, 2, {{0.4, 0.1, 0.25}, {0.1, 0.2, 0.3}}, 2.0f);
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t NMODXZ = 0;
    int32_t NEWXZ = 0;
    DISCRX(X.mat(), 2, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(NMODXZ, 1);
    EXPECT_EQ(NEWXZ, 1);
    pass_set(X, 1, {{1.1, 0.2, -0.7}, {0.4, 0.1, 0.25}}, 3.0f);
    pass_set(X, 2, {{0.1, 0.2, 0.3}, {0.4, 0.6, 0.25}}, 4.0f);
    DISCRX(X.mat(), 2, XZ.mat(), NMODXZ, NEWXZ, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(NMODXZ, 2);
    EXPECT_EQ(NEWXZ, 1);
    EXPECT_TRUE(kept_set(XZ, 1).candidate() == 4 || kept_set(XZ, 2).candidate() == 4)
        << "the set with an atom elsewhere is stored";
}

// Six atoms and three heavy types with room for all: 729 assignments. A small budget cuts the
// search with one listing line, and the best assignment found so far stands.
TEST(Discrimination, TypeAssignmentBudgetCutsTheSearchAndKeepsTheBest) {
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    test::TempWorkDir dir;
    SetFit cut;
    SetFit full;
    FArray<float, 5, 6> Xcut;
    FArray<float, 5, 6> Xfull;
    const ht::HolvaRun r = ht::run_with_listings([&] {
        p1_flat_map(100.0f);
        heavy_types({{50, 6, 0}, {40, 6, 0}, {30, 6, 0}});
        PATDAT.SCPAT = 100.0f / (50.0f * 50.0f);
        const auto atoms = spread_atoms(6);
        for (int32_t n = 1; n <= 6; ++n) {
            for (int32_t i = 1; i <= 3; ++i) Xcut(i, n) = static_cast<float>(atoms[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(i - 1)]);
            Xcut(4, n) = 1.0f;
        }
        Xfull = Xcut;
        cut = fit_candidate_set(Xcut.mat(), 6, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA, 50);
        full = fit_candidate_set(Xfull.mat(), 6, *work, PATPKS, ht::kNoSymmetryMap, PATDAT, ELEMA);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.assignments, 50);
    ASSERT_TRUE(cut.accepted);
    EXPECT_GT(cut.VALX, 0.1f);
    for (int32_t n = 1; n <= 6; ++n) EXPECT_GT(Xcut(5, n), 0.0f);
    EXPECT_FALSE(full.cut);
    EXPECT_EQ(full.assignments, 729);
    EXPECT_GE(full.VALX, cut.VALX);
    int lines = 0;
    for (const std::string& l : r.lis1)
        if (l.find("search cut after") != std::string::npos) {
            ++lines;
            EXPECT_EQ(l, " Types: search cut after 50 type assignments, set of 6 atoms");
        }
    EXPECT_EQ(lines, 1) << ht::joined_lines(r.lis1);
}

}  // namespace
}  // namespace tormex::discrimination_test

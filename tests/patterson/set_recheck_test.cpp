// The final re-check of the kept sets: which sets get their heavy-light score under the larger
// limit (the leading set first, once), how the score enters the figure of merit, the new ranking,
// and every way in which the table is left as it was. The check of a set is a stand-in here that
// names the sets it was asked about and gives each a planted score; last, the re-check through the
// vector check of the set search on a point-atom map.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/heavy_light_structure.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/set_recheck.hpp"

namespace tormex::set_recheck_test {
namespace {

constexpr int kMinx = 98, kWeight = 100, kAtoms = 101, kFom = 103, kId = 102;

struct KeptSet {
    int id;
    float fom;
    float weight_sum = 2.0f;  // the heavy-atom content it holds (two atoms of this weight / 2)
    float minx = 0.0f;
    float weight = 50.0f;     // row 100
    int atoms = 2;
};

struct Table {
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t N = 0;
    explicit Table(const std::vector<KeptSet>& sets) {
        for (const KeptSet& s : sets) {
            ++N;
            for (int J = 1; J <= s.atoms; ++J) {
                XZ(5 * J - 4, N) = 0.01f * static_cast<float>(s.id);  // x of every atom names the set
                XZ(5 * J - 3, N) = 0.1f * static_cast<float>(J);
                XZ(5 * J - 2, N) = J == MXHEAV ? 0.0f : 0.3f;  // atom 20's z in the row of the score
                XZ(5 * J - 1, N) = s.weight_sum / static_cast<float>(s.atoms);
                XZ(5 * J, N) = 30.0f;
            }
            if (s.atoms < MXHEAV) {
                XZ(kMinx, N) = s.minx;
                XZ(kWeight, N) = s.weight;
            }
            XZ(kAtoms, N) = static_cast<float>(s.atoms);
            XZ(kId, N) = static_cast<float>(s.id);
            XZ(kFom, N) = s.fom;
        }
    }
    std::vector<int> ids() const {
        std::vector<int> r;
        for (int n = 1; n <= N; ++n) r.push_back(static_cast<int>(XZ(kId, n)));
        return r;
    }
    int column_of(int id) const {
        for (int n = 1; n <= N; ++n)
            if (static_cast<int>(XZ(kId, n)) == id) return n;
        return 0;
    }
};

// The stand-in check: the planted score of each set (by its id), the sets asked in order, with the
// atom count and the last heavy type of the pass at the time.
struct Checks {
    std::map<int, float> scores;
    std::vector<int> asked;
    std::vector<int> atoms;
    std::vector<int> lthv;
    SetScoreCheck check() {
        return [this](FSpan2<const float> X, int32_t NX) {
            const int id = static_cast<int>(std::lround(X(1, 1) * 100.0f));
            for (int J = 1; J <= NX; ++J) EXPECT_FLOAT_EQ(X(2, J), 0.1f * static_cast<float>(J));
            asked.push_back(id);
            atoms.push_back(NX);
            lthv.push_back(ELEMA.LTHV);
            return scores.count(id) ? scores.at(id) : 0.0f;
        };
    }
};

void two_heavy_atoms() {
    ELEMA.NHEAVY = 2;
    ELEMA.HEAVYN = 2.0f;
    ELEMA.LTHEAV = 2;
    ELEMA.LTHV = 1;
}

TEST(SetRecheck, LeadingSetFirstThenTheQualifyingSetsThenRankedAgain) {
    two_heavy_atoms();
    Table t({{1, 100.0f},
             {2, 95.0f, 2.0f, 0.0f, 40.0f, 3},
             {3, 90.0f, 1.0f},                // short of the heavy-atom content
             {4, 85.0f, 2.0f, 0.0f, 100.0f},
             {5, 82.0f, 2.0f, 0.3f},          // has its score
             {6, 80.0f}});                    // exactly 0.8 of the leading set
    Checks c;
    c.scores = {{1, 0.2f}, {2, 0.1f}, {4, 1.0f}};
    recheck_kept_sets(t.XZ, t.N, c.check());
    EXPECT_EQ(c.asked, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(c.atoms, (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(c.lthv, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(ELEMA.LTHV, 1);
    // 135 = 85 + 1.0 x 100 / 2; 105 = 100 + 0.2 x 50 / 2; 97 = 95 + 0.1 x 40 / 2.
    EXPECT_EQ(t.ids(), (std::vector<int>{4, 1, 2, 3, 5, 6}));
    const float fom[] = {135.0f, 105.0f, 97.0f, 90.0f, 82.0f, 80.0f};
    const float minx[] = {1.0f, 0.2f, 0.1f, 0.0f, 0.3f, 0.0f};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FLOAT_EQ(t.XZ(kFom, n), fom[n - 1]) << "place " << n;
        EXPECT_FLOAT_EQ(t.XZ(kMinx, n), minx[n - 1]) << "place " << n;
    }
    // The atoms travel with their set.
    EXPECT_FLOAT_EQ(t.XZ(6, t.column_of(2)), 0.01f * 2.0f);
    EXPECT_FLOAT_EQ(t.XZ(14, t.column_of(2)), 2.0f / 3.0f);
}

TEST(SetRecheck, EqualFiguresKeepTheirOrderAndAZeroScoreAddsNothing) {
    two_heavy_atoms();
    Table t({{1, 100.0f, 2.0f, 0.0f, 0.0f}, {2, 90.0f, 2.0f, 0.0f, 20.0f}, {3, 96.0f, 2.0f, 0.5f}, {4, 85.0f}});
    Checks c;
    c.scores = {{1, 0.4f}, {2, 1.0f}};  // set 4 exceeds the limit again: 0
    recheck_kept_sets(t.XZ, t.N, c.check());
    EXPECT_EQ(c.asked, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(t.ids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(t.XZ(kFom, 1), 100.0f);
    EXPECT_FLOAT_EQ(t.XZ(kFom, 2), 100.0f);
    EXPECT_FLOAT_EQ(t.XZ(kFom, 4), 85.0f);
    EXPECT_EQ(t.XZ(kMinx, 4), 0.0f);
}

TEST(SetRecheck, TableLeftAsItWas) {
    struct Case {
        const char* what;
        std::vector<KeptSet> sets;
        int nheavy = 2;
        std::vector<int> asked;
        int count = -1;  // sets handed over (-1: all)
    };
    // Each table is out of rank order on purpose: a ranking would show.
    const Case cases[] = {
        {"no sets", {{1, 80.0f}, {2, 95.0f}}, 2, {}, 0},
        {"three heavy atoms per asymmetric unit", {{1, 80.0f}, {2, 95.0f}}, 3, {}},
        {"leading set short of the content", {{1, 80.0f, 1.5f}, {2, 95.0f}}, 2, {}},
        {"leading set has its score", {{1, 80.0f, 2.0f, 0.3f}, {2, 95.0f}}, 2, {}},
        {"leading set gets no score again", {{1, 80.0f, 2.0f, 0.0f, 50.0f, 2}, {2, 95.0f}, {3, 99.0f}}, 2, {1}},
        {"leading set of twenty atoms", {{1, 80.0f, 2.0f, 0.0f, 0.0f, MXHEAV}, {2, 95.0f}}, 2, {}},
    };
    for (const Case& c : cases) {
        two_heavy_atoms();
        ELEMA.NHEAVY = c.nheavy;
        Table t(c.sets);
        const auto before = t.XZ;
        Checks k;
        k.scores = {{2, 0.5f}, {3, 0.5f}};
        recheck_kept_sets(t.XZ, c.count < 0 ? t.N : c.count, k.check());
        EXPECT_EQ(k.asked, c.asked) << c.what;
        EXPECT_TRUE(t.XZ == before) << c.what;
        EXPECT_EQ(ELEMA.LTHV, 1) << c.what;
    }
}

// A set of twenty atoms keeps its last atom where the score and its weight would go.
TEST(SetRecheck, SetOfTwentyAtomsIsNotChecked) {
    two_heavy_atoms();
    Table t({{1, 100.0f}, {2, 95.0f, 2.0f, 0.0f, 0.0f, MXHEAV}, {3, 90.0f}});
    // Atom 20 of set 2: z 0 lies in the row of the score, its weight in row 99.
    const float atom20[] = {0.7f, 0.4f, 0.0f, 0.1f, 30.0f};
    for (int i = 0; i < 5; ++i) t.XZ(96 + i, 2) = atom20[i];
    Checks c;
    c.scores = {{1, 0.2f}, {2, 1.0f}, {3, 0.2f}};
    recheck_kept_sets(t.XZ, t.N, c.check());
    EXPECT_EQ(c.asked, (std::vector<int>{1, 3}));
    const int n = t.column_of(2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.XZ(96 + i, n), atom20[i]) << "row " << 96 + i;
    EXPECT_EQ(t.XZ(kFom, n), 95.0f);
}

// The re-check through the vector check of the set search on the P2_1/c point-atom structure: the
// leading set holds the heavy atom 1.1 A off its site, the second the true site, a little below it.
// The heavy-light score puts the true set first. The pass in hand had another last heavy type:
// the check runs with the last heavy type of the structure and gives the pass's back.
TEST(SetRecheck, TrueSetOvertakesAMovedOneOnAPointAtomMap) {
    const test::holva::HeavyLightStructure s = test::holva::p21c_heavy_light_structure();
    ELEMA.LTHV = 2;
    Table t({{1, 100.0f, 1.0f, 0.0f, 900.0f, 1}, {2, 95.0f, 1.0f, 0.0f, 900.0f, 1}});
    const Vec3f sites[] = {Vec3f{0.24f, 0.29f, 0.14f}, s.heavy};
    for (int n = 1; n <= 2; ++n)
        for (int i = 1; i <= 3; ++i) t.XZ(i, n) = sites[n - 1](i);
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    DISCAB(t.XZ, t.N, 16 * CRYSA.NLATT, *work, test::holva::PATPKS);
    EXPECT_EQ(ELEMA.LTHV, 2);
    EXPECT_EQ(t.ids(), (std::vector<int>{2, 1}));
    const float true_score = t.XZ(kMinx, 1), moved_score = t.XZ(kMinx, 2);
    EXPECT_GT(true_score, 0.5f);
    EXPECT_GT(true_score, 2.0f * moved_score);
    EXPECT_FLOAT_EQ(t.XZ(kFom, 1), 95.0f + true_score * 900.0f * 0.5f);
    EXPECT_FLOAT_EQ(t.XZ(kFom, 2), 100.0f + moved_score * 900.0f * 0.5f);
    // The sets kept their atoms.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(t.XZ(i, 1), s.heavy(i));
}

}  // namespace
}  // namespace tormex::set_recheck_test

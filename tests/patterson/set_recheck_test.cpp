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

#include "holva_run_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/heavy_light_structure.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/set_recheck.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::set_recheck_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// A set of the table; its id goes into the row of its candidate set, which the recheck does not read.
struct SetSpec {
    int id;
    float fom;
    float content = 2.0f;  // the heavy-atom content it holds (the sum of its atoms' weights)
    float minx = 0.0f;
    float weight = 50.0f;  // the weight sum of row 100
    int atoms = 2;
};

struct Table {
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t N = 0;
    explicit Table(const std::vector<SetSpec>& sets) {
        for (const SetSpec& s : sets) {
            const KeptSet set = kept_set(XZ, ++N);
            for (int J = 1; J <= s.atoms; ++J) {
                set.x(J) = 0.01f * static_cast<float>(s.id);  // x of every atom names the set
                set.y(J) = 0.1f * static_cast<float>(J);
                set.z(J) = J == MXHEAV ? 0.0f : 0.3f;  // atom 20's z in the row of the score
                set.weight(J) = s.content / static_cast<float>(s.atoms);
                set.atomic_number(J) = 30.0f;
            }
            if (s.atoms < MXHEAV) {
                set.minx() = s.minx;
                set.weight_sum() = s.weight;
            }
            set.atom_count() = static_cast<float>(s.atoms);
            set.source() = static_cast<float>(s.id);
            set.score() = s.fom;
        }
    }
    KeptSet operator[](int n) { return kept_set(XZ, n); }
    std::vector<int> ids() const {
        std::vector<int> r;
        for (int n = 1; n <= N; ++n) r.push_back(kept_set(XZ, n).candidate());
        return r;
    }
    int column_of(int id) const {
        for (int n = 1; n <= N; ++n)
            if (kept_set(XZ, n).candidate() == id) return n;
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
    recheck_kept_sets(t.XZ, t.N, c.check(), ELEMA);
    EXPECT_EQ(c.asked, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(c.atoms, (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(c.lthv, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(ELEMA.LTHV, 1);
    // 135 = 85 + 1.0 x 100 / 2; 105 = 100 + 0.2 x 50 / 2; 97 = 95 + 0.1 x 40 / 2.
    EXPECT_EQ(t.ids(), (std::vector<int>{4, 1, 2, 3, 5, 6}));
    const float fom[] = {135.0f, 105.0f, 97.0f, 90.0f, 82.0f, 80.0f};
    const float minx[] = {1.0f, 0.2f, 0.1f, 0.0f, 0.3f, 0.0f};
    for (int n = 1; n <= 6; ++n) {
        EXPECT_FLOAT_EQ(t[n].score(), fom[n - 1]) << "place " << n;
        EXPECT_FLOAT_EQ(t[n].minx(), minx[n - 1]) << "place " << n;
    }
    // The atoms travel with their set.
    EXPECT_FLOAT_EQ(t[t.column_of(2)].x(2), 0.01f * 2.0f);
    EXPECT_FLOAT_EQ(t[t.column_of(2)].weight(3), 2.0f / 3.0f);
}

TEST(SetRecheck, EqualFiguresKeepTheirOrderAndAZeroScoreAddsNothing) {
    two_heavy_atoms();
    Table t({{1, 100.0f, 2.0f, 0.0f, 0.0f}, {2, 90.0f, 2.0f, 0.0f, 20.0f}, {3, 96.0f, 2.0f, 0.5f}, {4, 85.0f}});
    Checks c;
    c.scores = {{1, 0.4f}, {2, 1.0f}};  // set 4 exceeds the limit again: 0
    recheck_kept_sets(t.XZ, t.N, c.check(), ELEMA);
    EXPECT_EQ(c.asked, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(t.ids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(t[1].score(), 100.0f);
    EXPECT_FLOAT_EQ(t[2].score(), 100.0f);
    EXPECT_FLOAT_EQ(t[4].score(), 85.0f);
    EXPECT_EQ(t[4].minx(), 0.0f);
}

TEST(SetRecheck, TableLeftAsItWas) {
    struct Case {
        const char* what;
        std::vector<SetSpec> sets;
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
        recheck_kept_sets(t.XZ, c.count < 0 ? t.N : c.count, k.check(), ELEMA);
        EXPECT_EQ(k.asked, c.asked) << c.what;
        EXPECT_TRUE(t.XZ == before) << c.what;
        EXPECT_EQ(ELEMA.LTHV, 1) << c.what;
    }
}

// A set of twenty atoms keeps its last atom where the score and its weight would go.
TEST(SetRecheck, SetOfTwentyAtomsIsNotChecked) {
    two_heavy_atoms();
    Table t({{1, 100.0f}, {2, 95.0f, 2.0f, 0.0f, 0.0f, MXHEAV}, {3, 90.0f}});
    // Atom 20 of set 2: its z 0 lies in the row of the heavy-light score (awaiting one), its weight
    // in the row of MinAv.
    const float atom20[] = {0.7f, 0.4f, 0.0f, 0.1f, 30.0f};
    const auto put = [](KeptSet set, const float* a) {
        set.x(MXHEAV) = a[0];
        set.y(MXHEAV) = a[1];
        set.z(MXHEAV) = a[2];
        set.weight(MXHEAV) = a[3];
        set.atomic_number(MXHEAV) = a[4];
    };
    put(t[2], atom20);
    ASSERT_TRUE(t[2].awaits_minx());
    ASSERT_FALSE(t[2].has_figures());
    Checks c;
    c.scores = {{1, 0.2f}, {2, 1.0f}, {3, 0.2f}};
    recheck_kept_sets(t.XZ, t.N, c.check(), ELEMA);
    EXPECT_EQ(c.asked, (std::vector<int>{1, 3}));
    const KeptSet set = t[t.column_of(2)];
    const float kept[] = {set.x(MXHEAV), set.y(MXHEAV), set.z(MXHEAV), set.weight(MXHEAV), set.atomic_number(MXHEAV)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(kept[i], atom20[i]) << "value " << i + 1 << " of atom 20";
    EXPECT_EQ(set.score(), 95.0f);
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
        for (int i = 1; i <= 3; ++i) t[n].coord(i, 1) = sites[n - 1](i);
    const auto work = std::make_unique<SetEvaluationWork>();  // the set evaluation of the run
    DISCAB(t.XZ, t.N, 16 * CRYSA.NLATT, *work, test::holva::PATPKS, test::holva::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(ELEMA.LTHV, 2);
    EXPECT_EQ(t.ids(), (std::vector<int>{2, 1}));
    const float true_score = t[1].minx(), moved_score = t[2].minx();
    EXPECT_GT(true_score, 0.5f);
    EXPECT_GT(true_score, 2.0f * moved_score);
    EXPECT_FLOAT_EQ(t[1].score(), 95.0f + true_score * 900.0f * 0.5f);
    EXPECT_FLOAT_EQ(t[2].score(), 100.0f + moved_score * 900.0f * 0.5f);
    // The sets kept their atoms.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(t[1].coord(i, 1), s.heavy(i));
}

}  // namespace
}  // namespace tormex::set_recheck_test

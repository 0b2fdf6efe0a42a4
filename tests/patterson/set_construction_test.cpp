// The set construction: the order of the combinations under the break level, the seed levels and
// the exclusion marks; the ranked candidate-set table (full table, equal keys, the rows of a set);
// the work budget; the P1-method rules; and the whole enumeration against a brute-force one that
// checks every combination on its own, on small random cross tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/crystal_setup.hpp"
#include "patterson/consistency_check.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/set_construction.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "holva_run_records.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::set_construction_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

using Places = std::vector<int32_t>;

// The tables a search pass hands to the set construction.
struct Search {
    FArray<float, 5, MXPKS> XP;
    FArray<int32_t, MXPKS> MULORD;
    FArray<int32_t, MXPKS> ICANPK;
    FArray<float, kCandidateRows, MXSTSP> PISET;
    int32_t NPKS = 0;
    int32_t NSTS = 0;
    SetSearchWork work;
    SetConstructionRun run;  // what the set construction of the run carries
};

constexpr float kPlim = 50.0f;

// npks entries, each a peak of its own on a general position with type bound 1, every pair at 100,
// sets of nep, the candidate list 1..npks.
void set_up(Search& s, int32_t npks, int32_t nep, int32_t minbrk = 1) {
    run_tables = CrossTables{};
    s.NPKS = npks;
    CROS2.NPCT = npks;
    CROS2.P1X2.flat().fill(100.0f);
    PATDAT.PATAD = 25.0f;
    PATDAT.PLIM = kPlim;
    ELEMA.NCONS = nep;
    ELEMA.NCONS1 = 0;
    ELEMA.HEAVYN = 20.0f;
    ELEMA.LTHV = 1;
    ELEMA.NCONST(1) = nep;
    for (int32_t e = 1; e <= npks; ++e) {
        s.XP(1, e) = 0.01f * static_cast<float>(e);
        s.XP(2, e) = 0.02f * static_cast<float>(e);
        s.XP(3, e) = 0.03f * static_cast<float>(e);
        SearchPeaks(s.XP).height(e) = 200.0f;
        SearchPeaks(s.XP).multiplicity(e) = 1.0f;
        s.MULORD(e) = 1;
        s.ICANPK(e) = 1;
    }
    CONCOM.NET = npks;
    for (int32_t k = 1; k <= npks; ++k) CONCOM.NSET(k) = k;
    CONCOM.MINBRK = minbrk;
}

// A check the test scripts: it records the places of every combination it is handed and lets the
// rule decide the outcome (COOK, the break level, the set's figures).
std::vector<Places> g_seen;
std::function<void(bool&, float&, float&)> g_rule;

void scripted_check(FSpan<const int32_t>, int32_t, FSpan<const int32_t>, FSpan2<const float>, float& PSETVL,
                    float& ATMSVL, bool& COOK, CrossTables&) {
    Places p;
    for (int32_t q = 1; q <= CONCOM.NEP; ++q) p.push_back(CONCOM.IEL(q));
    g_seen.push_back(p);
    COOK = false;
    g_rule(COOK, PSETVL, ATMSVL);
}

// Every set fails at `level` (the levels below it passed).
std::function<void(bool&, float&, float&)> fail_at(int32_t level) {
    return [level](bool&, float&, float&) { CONCOM.IBRK = std::min(level, CONCOM.NEP); };
}

// Every set is accepted with the given value and one atom per member.
std::function<void(bool&, float&, float&)> accept_all(float value = 100.0f) {
    return [value](bool& COOK, float& PSETVL, float& ATMSVL) {
        COOK = true;
        CONCOM.IBRK = CONCOM.NEP;
        PSETVL = value;
        ATMSVL = static_cast<float>(CONCOM.NEP);
    };
}

std::vector<Places> run(Search& s, detail::ConsistencyCheckFn check = scripted_check) {
    g_seen.clear();
    detail::enumerate_sets(s.XP, s.NPKS, s.MULORD, s.ICANPK, s.PISET, s.NSTS, s.work, check, s.run, run_tables, PATDAT,
                           ELEMA);
    return g_seen;
}

std::vector<int32_t> candidate_list() {
    std::vector<int32_t> v;
    for (int32_t k = 1; k <= CONCOM.NET; ++k) v.push_back(CONCOM.NSET(k));
    return v;
}

TEST(SetConstruction, CombinationsInListOrderUnderTheBreakLevel) {
    struct Case {
        std::string what;
        int32_t npks, nep, minbrk;
        std::function<void(bool&, float&, float&)> rule;
        std::vector<Places> want;
    };
    const std::vector<Case> cases = {
        {"five candidates, sets of 3, every set failing at level 3", 5, 3, 1, fail_at(3),
         {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}, {1, 4, 5}, {2, 3, 4}, {2, 3, 5}, {2, 4, 5}, {3, 4, 5}}},
        {"the same, failing at level 2", 5, 3, 1, fail_at(2),
         {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {2, 3, 4}, {2, 4, 5}, {3, 4, 5}}},
        {"as many candidates as members: one combination", 3, 3, 1, fail_at(3), {{1, 2, 3}}},
        {"sets of one: the candidates in list order", 4, 1, 1, fail_at(1), {{1}, {2}, {3}, {4}}},
        {"seed level 1, the first set failing at level 1", 5, 3, 2, fail_at(1), {{1, 2, 3}}},
        {"seed level 1, every set accepted: those keeping the first candidate", 4, 3, 2, accept_all(),
         {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}}},
        {"seed levels beyond the set size: the whole enumeration", 4, 2, 5, accept_all(),
         {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}},
        {"fewer candidates than members: nothing checked", 2, 3, 1, accept_all(), {}},
    };
    for (const Case& c : cases) {
        Search s;
        set_up(s, c.npks, c.nep, c.minbrk);
        g_rule = c.rule;
        EXPECT_EQ(run(s), c.want) << c.what;
        EXPECT_EQ(s.work.checks, static_cast<int64_t>(c.want.size())) << c.what;
        EXPECT_FALSE(s.work.cut) << c.what;
        if (c.minbrk > c.nep) {
            EXPECT_EQ(CONCOM.MINBRK, 1) << c.what;
        }
    }
}

TEST(SetConstruction, ExclusionMarksCountTheLevelsThatMadeThem) {
    // Candidates 7, 12, 5, 3, 9: the offset is 13. Entry 3 (place 4) is excluded when level 1 is
    // accepted and carried through the acceptance of level 2; stepping back takes one offset off
    // per level left.
    ConcomRecord& C = CONCOM;
    C.NET = 5;
    const int32_t list[] = {7, 12, 5, 3, 9};
    for (int32_t k = 1; k <= 5; ++k) C.NSET(k) = list[k - 1];
    C.NEP = 3;
    C.IEL(1) = 0;
    UPSETX(CONCOM);
    ASSERT_EQ(C.ICD, 13);
    ASSERT_EQ(C.IBRK, 1);
    // the typing accepts level 1 (place 4 ruled out) and level 2 (everything excluded once more)
    C.exclude(4);
    C.IBRK = 2;
    C.exclude(4);
    C.IBRK = 3;
    EXPECT_EQ(C.NSET(4), -23);
    UPSETX(CONCOM);  // level 3 passes over the excluded place
    EXPECT_EQ((Places{C.IEL(1), C.IEL(2), C.IEL(3)}), (Places{1, 2, 5}));
    EXPECT_EQ((Places{C.NPSET(1), C.NPSET(2), C.NPSET(3)}), (Places{7, 12, 9}));
    EXPECT_EQ(C.NSET(4), -23);
    UPSETX(CONCOM);  // level 3 at its last place: back to level 2
    EXPECT_EQ(C.IBRK, 2);
    EXPECT_EQ(C.NSET(4), -10);
    EXPECT_EQ((Places{C.IEL(1), C.IEL(2), C.IEL(3)}), (Places{1, 3, 5}));
    UPSETX(CONCOM);  // level 2 finds no place with an open one after it: back to level 1
    EXPECT_EQ(C.IBRK, 1);
    EXPECT_EQ(C.NSET(4), 3);
    EXPECT_EQ((Places{C.IEL(1), C.IEL(2), C.IEL(3)}), (Places{2, 3, 4}));
    EXPECT_EQ((Places{C.NPSET(1), C.NPSET(2), C.NPSET(3)}), (Places{12, 5, 3}));
    UPSETX(CONCOM);  // a check that leaves the break level at 1 moves level 1 on
    EXPECT_EQ((Places{C.IEL(1), C.IEL(2), C.IEL(3)}), (Places{3, 4, 5}));
    UPSETX(CONCOM);  // level 1 at its last place: the end
    EXPECT_EQ(C.IEL(1), 0);
    EXPECT_EQ(C.IBRK, 0);
}

TEST(SetConstruction, ExclusionsLeftByTheCheckAreLiftedWhenItEnds) {
    // The check accepts level 1 excluding every candidate outside the combination's places, and
    // fails at level 2. The last combination ends the enumeration with its exclusions standing.
    Search s;
    set_up(s, 6, 3);
    g_rule = [](bool&, float&, float&) {
        ConcomRecord& C = CONCOM;
        for (int32_t n = 1; n <= C.NET; ++n)
            if (C.NSET(n) <= 0 || n < C.IEL(1) || n > C.IEL(3)) C.exclude(n);
        C.IBRK = 2;
    };
    // places beyond the combination are never offered to levels 2 and 3 while level 1 stands
    EXPECT_EQ(run(s), (std::vector<Places>{{1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}}));
    EXPECT_EQ(candidate_list(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(SetConstruction, FullTableDropsLowerKeysAndGivesItsLastPlaceToAnEqualOne) {
    // Sets of one. Entries 1..140 with values 1000 - e, except entry 60, whose value is that of
    // entry 5 and must rank right behind it; entry 141 equals the lowest held value (entry 140),
    // entry 142 is below it.
    Search s;
    set_up(s, 142, 1);
    auto value_of = [](int32_t e) {
        if (e == 60) return 995.0f;
        if (e == 141) return 860.0f;
        if (e == 142) return 859.0f;
        return 1000.0f - static_cast<float>(e);
    };
    g_rule = [&](bool& COOK, float& PSETVL, float& ATMSVL) {
        COOK = true;
        PSETVL = value_of(CONCOM.NPSET(1));
        ATMSVL = 1.0f;
    };
    run(s);
    ASSERT_EQ(s.NSTS, MXSTSP);
    EXPECT_EQ(s.work.accepted, 142);
    std::vector<int32_t> want;
    for (int32_t e = 1; e <= 139; ++e) {
        if (e == 60) continue;
        want.push_back(e);
        if (e == 5) want.push_back(60);
    }
    want.push_back(141);
    std::vector<int32_t> got;
    for (int32_t r = 1; r <= s.NSTS; ++r) got.push_back(static_cast<int32_t>(s.PISET(1, r)));
    EXPECT_EQ(got, want);
    const float weight = kSetKeyTop - kPlim;
    EXPECT_EQ(s.PISET(kCandidateKeyRow, MXSTSP), 860.0f + weight * 1.0f);
}

TEST(SetConstruction, RowsOfAStoredSet) {
    struct Case {
        int32_t nep, ncons1, minbrk;
        float heavyn, atoms;
    };
    // a set of 20 keeps its 20th member and a set of 19 its end mark in row 20; the flag has its own
    // row; the atom count enters the key capped at HEAVYN
    const Case cases[] = {{3, 3, 2, 2.5f, 3.0f}, {3, 1, 1, 20.0f, 3.0f}, {19, 0, 1, 20.0f, 19.0f},
                          {20, 20, 1, 20.0f, 20.0f}, {20, 2, 3, 12.0f, 20.0f}};
    for (const Case& c : cases) {
        Search s;
        set_up(s, c.nep, c.nep, c.minbrk);
        ELEMA.NCONS1 = c.ncons1;
        ELEMA.HEAVYN = c.heavyn;
        for (int32_t k = 1; k <= c.nep; ++k) CONCOM.NSET(k) = c.nep + 1 - k;  // the list in falling order
        const float atoms = c.atoms;
        g_rule = [atoms](bool& COOK, float& PSETVL, float& ATMSVL) {
            COOK = true;
            CONCOM.IBRK = CONCOM.NEP;
            PSETVL = 77.0f;
            ATMSVL = atoms;
        };
        run(s);
        ASSERT_EQ(s.NSTS, 1);
        const std::string what = "a set of " + std::to_string(c.nep);
        for (int32_t k = 1; k <= c.nep; ++k) EXPECT_EQ(s.PISET(k, 1), static_cast<float>(c.nep + 1 - k)) << what;
        if (c.nep < kMaxSetSize) {
            EXPECT_EQ(s.PISET(c.nep + 1, 1), 0.0f) << what;
        }
        EXPECT_EQ(s.PISET(kCandidateAtomsRow, 1), c.atoms) << what;
        EXPECT_EQ(s.PISET(kCandidateKeyRow, 1), 77.0f + (kSetKeyTop - kPlim) * std::min(c.heavyn, c.atoms)) << what;
        EXPECT_EQ(s.PISET(kCandidateSeedRow, 1), static_cast<float>(c.minbrk - 1)) << what;
        EXPECT_EQ(s.PISET(kCandidateFlagRow, 1), c.ncons1 == c.nep ? kFlagSeedSizePass : kFlagOtherPass) << what;
    }
}

TEST(SetConstruction, SetsOfSeveralEnumerationsAccumulateRanked) {
    Search s;
    set_up(s, 4, 2);
    g_rule = accept_all(100.0f);
    run(s);
    ASSERT_EQ(s.NSTS, 6);
    // a second list of the same pass, with better sets: they rank first, the held ones keep their order
    CONCOM.NET = 3;
    CONCOM.NSET(1) = 4;
    CONCOM.NSET(2) = 3;
    CONCOM.NSET(3) = 1;
    g_rule = accept_all(150.0f);
    run(s);
    ASSERT_EQ(s.NSTS, 9);
    const std::vector<std::vector<int32_t>> want = {{4, 3}, {4, 1}, {3, 1}, {1, 2}, {1, 3}, {1, 4},
                                                    {2, 3}, {2, 4}, {3, 4}};
    for (int32_t r = 1; r <= 9; ++r)
        EXPECT_EQ((std::vector<int32_t>{static_cast<int32_t>(s.PISET(1, r)), static_cast<int32_t>(s.PISET(2, r))}),
                  want[static_cast<std::size_t>(r - 1)])
            << "rank " << r;
}

TEST(SetConstruction, BudgetCutStopsTheEnumerationAndKeepsTheRankedSetsFoundSoFar) {
    // 56 combinations of 3 out of 8, all consistent, each better than the one before; 20 checks.
    Search s;
    set_up(s, 8, 3);
    s.work.check_budget = 20;
    float value = 100.0f;
    g_rule = [&value](bool& COOK, float& PSETVL, float& ATMSVL) {
        COOK = true;
        CONCOM.IBRK = CONCOM.NEP;
        value += 1.0f;
        PSETVL = value;
        ATMSVL = 3.0f;
    };
    const std::vector<Places> seen = run(s);
    EXPECT_EQ(seen.size(), 20u);
    EXPECT_EQ(s.work.checks, 20);
    EXPECT_TRUE(s.work.cut);
    // the 21st combination, (1, 7, 8), changes level 2 to place 7
    EXPECT_EQ(s.work.cut_level, 2);
    EXPECT_EQ(s.work.cut_place, 7);
    EXPECT_EQ(s.work.cut_first_place, 1);
    EXPECT_EQ(s.work.cut_candidates, 8);
    ASSERT_EQ(s.NSTS, 20);
    // best first: the last set checked, (1, 6, 8), leads
    EXPECT_EQ((Places{static_cast<int32_t>(s.PISET(1, 1)), static_cast<int32_t>(s.PISET(2, 1)),
                      static_cast<int32_t>(s.PISET(3, 1))}),
              (Places{1, 6, 8}));
    for (int32_t r = 2; r <= s.NSTS; ++r) EXPECT_LT(s.PISET(kCandidateKeyRow, r), s.PISET(kCandidateKeyRow, r - 1));
    EXPECT_EQ(candidate_list(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // a later enumeration of the same pass checks nothing more
    run(s);
    EXPECT_EQ(s.work.checks, 20);
    EXPECT_EQ(s.NSTS, 20);
}

// ---- the P1-method rules

// Five entries of the P1 method in a 10 A cubic cell, sets of 3 with entry 1 fixed: positions and
// the Patterson vector each entry comes from (the fifth value, number + 0.01).
void p1_five_entries(Search& s, const float (&pos)[5][3], const int32_t (&vector)[5]) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    SYSTC.set(RunSwitch::P1METH, true);
    set_up(s, 5, 3, 2);
    for (int32_t e = 1; e <= 5; ++e) {
        for (int32_t i = 1; i <= 3; ++i) s.XP(i, e) = pos[e - 1][i - 1];
        SearchPeaks(s.XP).vector_code(e) = static_cast<float>(vector[e - 1]) + kVectorNumberMark;
    }
}

TEST(SetConstruction, P1SecondLevelRulePassesOverAVectorAlreadyTriedAndNegatesItsPairsForTheRun) {
    // entries 2 and 3 come from one Patterson vector; 4 - 5 is the position of entry 2
    Search s;
    p1_five_entries(s,
                    {{0.05f, 0.05f, 0.05f}, {0.30f, 0.10f, 0.20f}, {0.10f, 0.40f, 0.15f}, {0.60f, 0.70f, 0.35f},
                     {0.30f, 0.60f, 0.15f}},
                    {1, 2, 2, 3, 4});
    const int32_t pair45 = IPOIN1(4, 5, 5);
    static std::vector<float> pair45_at_check;
    pair45_at_check.clear();
    g_rule = [pair45](bool& COOK, float& PSETVL, float& ATMSVL) {
        pair45_at_check.push_back(CROS2.P1X2(pair45));
        COOK = true;
        CONCOM.IBRK = CONCOM.NEP;
        PSETVL = 100.0f;
        ATMSVL = 3.0f;
    };
    const std::vector<Places> seen = run(s);
    // (1,3,4) and (1,3,5) are passed over: entry 3 repeats the vector of entry 2 at level 2
    EXPECT_EQ(seen, (std::vector<Places>{{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 4, 5}}));
    EXPECT_EQ(pair45_at_check, (std::vector<float>{100.0f, 100.0f, 100.0f, -100.0f}));
    for (int32_t p = 1; p <= 15; ++p) EXPECT_EQ(CROS2.P1X2(p), 100.0f) << "position " << p;
    EXPECT_EQ(s.NSTS, 4);
}

TEST(SetConstruction, P1ThirdLevelRuleExcludesTheVectorOfLevelsTwoAndThreeUntilLevelTwoMoves) {
    // entry 5 stands on the vector between entries 2 and 3; every entry is a vector of its own
    Search s;
    p1_five_entries(s,
                    {{0.05f, 0.05f, 0.05f}, {0.30f, 0.10f, 0.20f}, {0.10f, 0.45f, 0.15f}, {0.62f, 0.71f, 0.36f},
                     {0.20f, 0.65f, 0.05f}},
                    {1, 2, 3, 4, 5});
    g_rule = accept_all();
    const std::vector<Places> seen = run(s);
    EXPECT_EQ(seen, (std::vector<Places>{{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {1, 3, 5}, {1, 4, 5}}));
    EXPECT_EQ(candidate_list(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

// ---- against a brute-force enumeration

// The plain tests of a set, level by level from the break level as the consistency check runs
// them: the atom count within HEAVYN + 0.01 and every pair value at least PLIM. A level that passes
// below NEP excludes, as the typing does, the candidates whose pair with its member fails (and every
// excluded one once more), and moves the break level up.
FArray<float, kMaxSetSize> g_atoms;
FArray<float, kMaxSetSize> g_value;

float pair_value(int32_t a, int32_t b) { return CROS2.P1X2(IPOIN1(a, b, CROS2.NPCT)); }

void plain_check(FSpan<const int32_t>, int32_t, FSpan<const int32_t>, FSpan2<const float> XP, float& PSETVL,
                 float& ATMSVL, bool& COOK, CrossTables&) {
    ConcomRecord& C = CONCOM;
    COOK = false;
    const ConstSearchPeaks peaks(XP);
    for (int32_t I = C.IBRK; I <= C.NEP; ++I) {
        const int32_t p = C.NPSET(I);
        const float w = std::min(peaks.multiplicity(p), 1.0f);
        g_atoms(I) = I == 1 ? w : g_atoms(I - 1) + w;
        g_value(I) = I == 1 ? peaks.height(p) : std::min(g_value(I - 1), peaks.height(p));
        bool ok = g_atoms(I) <= ELEMA.HEAVYN + 0.01f;
        for (int32_t J = 1; ok && J < I; ++J) {
            const float v = pair_value(C.NPSET(J), p);
            if (v < PATDAT.PLIM) ok = false;
            else g_value(I) = std::min(g_value(I), v);
        }
        if (!ok) {
            C.IBRK = I;
            return;
        }
        if (I == C.NEP) break;
        for (int32_t n = 1; n <= C.NET; ++n)
            if (C.NSET(n) <= 0 || pair_value(C.NSET(n), p) < PATDAT.PLIM) C.exclude(n);
        C.IBRK = I + 1;
    }
    PSETVL = g_value(C.NEP);
    ATMSVL = g_atoms(C.NEP);
    COOK = true;
}

struct FoundSet {
    std::vector<int32_t> members;
    float atoms;
    float key;
};

// A consistent set into a store of MXSTSP sets, ranked as the table ranks them: behind the sets of
// an equal or higher key; a full store drops a lower key and gives its last place to any other.
void offer(std::vector<FoundSet>& store, FoundSet f) {
    const bool full = store.size() == static_cast<std::size_t>(MXSTSP);
    if (full && f.key < store.back().key) return;
    if (full) store.pop_back();
    const float key = f.key;
    auto at = std::find_if(store.begin(), store.end(), [key](const FoundSet& g) { return g.key < key; });
    store.insert(at, std::move(f));
}

// The next combination of places 1..net after c in lexicographic order; false after the last.
bool next_combination(std::vector<int32_t>& c, int32_t net) {
    const int32_t nep = static_cast<int32_t>(c.size());
    int32_t i = nep - 1;
    while (i >= 0 && c[static_cast<std::size_t>(i)] == net - nep + i + 1) --i;
    if (i < 0) return false;
    ++c[static_cast<std::size_t>(i)];
    for (int32_t j = i + 1; j < nep; ++j) c[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j - 1)] + 1;
    return true;
}

// The table holds the sets of want, rank by rank: members, key and atom count.
void expect_table(const Search& s, const std::vector<FoundSet>& want, int32_t nep, const std::string& what) {
    ASSERT_EQ(s.NSTS, static_cast<int32_t>(want.size())) << what;
    for (int32_t r = 1; r <= s.NSTS; ++r) {
        const FoundSet& f = want[static_cast<std::size_t>(r - 1)];
        for (int32_t k = 1; k <= nep; ++k)
            ASSERT_EQ(s.PISET(k, r), static_cast<float>(f.members[static_cast<std::size_t>(k - 1)]))
                << what << ", rank " << r << ", member " << k;
        ASSERT_EQ(s.PISET(kCandidateKeyRow, r), f.key) << what << ", rank " << r;
        ASSERT_EQ(s.PISET(kCandidateAtomsRow, r), f.atoms) << what << ", rank " << r;
    }
}

// Every combination of nep places of the candidate list that keeps places 1..minbrk-1, checked
// whole (the plain tests) and in lexicographic order; the consistent ones offered to the store.
std::vector<FoundSet> brute_force(const Search& s, const std::vector<int32_t>& list, int32_t nep, int32_t minbrk) {
    std::vector<FoundSet> store;
    const int32_t net = static_cast<int32_t>(list.size());
    std::vector<int32_t> c(static_cast<std::size_t>(nep));
    for (int32_t k = 0; k < nep; ++k) c[static_cast<std::size_t>(k)] = k + 1;
    for (;;) {
        bool seeded = true;
        for (int32_t k = 1; k < minbrk; ++k) seeded = seeded && c[static_cast<std::size_t>(k - 1)] == k;
        if (seeded) {
            std::vector<int32_t> m;
            for (int32_t place : c) m.push_back(list[static_cast<std::size_t>(place - 1)]);
            float atoms = 0.0f;
            float value = 30254.0f;
            bool ok = true;
            for (std::size_t i = 0; i < m.size(); ++i) {
                atoms = atoms + std::min(ConstSearchPeaks(s.XP).multiplicity(m[i]), 1.0f);
                value = std::min(value, ConstSearchPeaks(s.XP).height(m[i]));
                for (std::size_t j = 0; j < i; ++j) {
                    ok = ok && pair_value(m[j], m[i]) >= kPlim;
                    value = std::min(value, pair_value(m[j], m[i]));
                }
            }
            ok = ok && atoms <= ELEMA.HEAVYN + 0.01f;
            if (ok) offer(store, FoundSet{m, atoms, value + (30254.0f - kPlim) * std::min(ELEMA.HEAVYN, atoms)});
        }
        if (!next_combination(c, net)) break;
    }
    return store;
}

TEST(SetConstruction, SameSetsKeysAndOrderAsABruteForceEnumeration) {
    std::mt19937 rng(20261215);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int64_t pruned_checks = 0;
    int64_t combinations = 0;
    int full_tables = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Search s;
        // every fourth trial large enough to fill the table
        const bool large = trial % 4 == 0;
        const int32_t npks = large ? 12 : uniform(4, 12);
        const int32_t nep = large ? uniform(3, 4) : uniform(1, 4);
        set_up(s, npks, nep);
        // pair values on a coarse scale, so that many sets tie on their key; one pair in fail_in fails
        const int32_t fail_in = large ? 40 : uniform(3, 12);
        for (int32_t i = 1; i <= npks; ++i)
            for (int32_t j = i; j <= npks; ++j)
                CROS2.P1X2(IPOIN1(i, j, npks)) =
                    uniform(1, fail_in) == 1 ? 40.0f + static_cast<float>(uniform(0, 9)) : 50.0f + static_cast<float>(uniform(0, 4));
        const float weights[] = {1.0f, 1.0f, 0.5f, 1.0f / 3.0f};
        for (int32_t e = 1; e <= npks; ++e) {
            SearchPeaks(s.XP).height(e) = 52.0f + static_cast<float>(uniform(0, 3));
            SearchPeaks(s.XP).multiplicity(e) = weights[uniform(0, 3)];
        }
        const float heavyn_choices[] = {static_cast<float>(nep) - 1.0f, static_cast<float>(nep), static_cast<float>(nep) + 0.5f, 20.0f};
        ELEMA.HEAVYN = large ? 20.0f : std::max(0.5f, heavyn_choices[uniform(0, 3)]);
        // a candidate list of some of the entries, in some order
        std::vector<int32_t> list;
        for (int32_t e = 1; e <= npks; ++e) list.push_back(e);
        std::shuffle(list.begin(), list.end(), rng);
        if (!large) list.resize(static_cast<std::size_t>(uniform(std::min(nep, npks), npks)));
        CONCOM.NET = static_cast<int32_t>(list.size());
        for (int32_t k = 1; k <= CONCOM.NET; ++k) CONCOM.NSET(k) = list[static_cast<std::size_t>(k - 1)];
        const int32_t minbrk = !large && uniform(1, 3) == 1 ? uniform(1, nep) : 1;
        CONCOM.MINBRK = minbrk;
        const std::string what = "trial " + std::to_string(trial);

        const std::vector<float> table_before(CROS2.P1X2.flat().begin(), CROS2.P1X2.flat().end());
        run(s, plain_check);
        const std::vector<FoundSet> want = brute_force(s, list, nep, minbrk);
        if (want.size() == static_cast<std::size_t>(MXSTSP)) ++full_tables;

        ASSERT_NO_FATAL_FAILURE(expect_table(s, want, nep, what));
        for (int32_t r = 1; r <= s.NSTS; ++r) {
            ASSERT_EQ(s.PISET(nep + 1, r), 0.0f) << what;
            ASSERT_EQ(s.PISET(kCandidateSeedRow, r), static_cast<float>(minbrk - 1)) << what;
        }
        ASSERT_EQ(candidate_list(), list) << what;
        ASSERT_TRUE(std::equal(table_before.begin(), table_before.end(), CROS2.P1X2.flat().begin())) << what;
        pruned_checks += s.work.checks;
        int64_t all = 1;
        for (int32_t k = 0; k < nep; ++k) all = all * (CONCOM.NET - k) / (k + 1);
        combinations += all;
    }
    // the cases reach a full table, and the break level and the exclusions save checks
    EXPECT_GT(full_tables, 0);
    EXPECT_LT(pruned_checks, combinations);
}

// ---- with the consistency check itself

// The whole check of one combination: the candidate list open, the combination at the given places,
// the check from level 1; the list as it was afterwards.
bool check_whole(const Search& s, const std::vector<int32_t>& list, const std::vector<int32_t>& places,
                 float& PSETVL, float& ATMSVL) {
    ConcomRecord& C = CONCOM;
    for (int32_t k = 1; k <= C.NET; ++k) C.NSET(k) = list[static_cast<std::size_t>(k - 1)];
    C.ICD = 1 + *std::max_element(list.begin(), list.end());
    for (int32_t q = 1; q <= C.NEP; ++q) {
        C.IEL(q) = places[static_cast<std::size_t>(q - 1)];
        C.NPSET(q) = C.NSET(C.IEL(q));
    }
    C.IBRK = 1;
    bool COOK = false;
    SetCheckWork checks;  // a check from level 1 needs nothing of the checks before
    CHCKCO(s.ICANPK, s.NPKS, s.MULORD, s.XP, PSETVL, ATMSVL, COOK, checks, run_tables, PATDAT, ELEMA);
    for (int32_t k = 1; k <= C.NET; ++k) C.NSET(k) = list[static_cast<std::size_t>(k - 1)];
    return COOK;
}

TEST(SetConstruction, WithTheConsistencyCheckSameSetsAsCheckingEveryCombinationWhole) {
    std::mt19937 rng(715);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int64_t pruned_checks = 0;
    int64_t combinations = 0;
    int64_t sets_found = 0;
    for (int trial = 0; trial < 150; ++trial) {
        Search s;
        const int32_t npks = uniform(4, 12);
        const int32_t nep = uniform(1, std::min(4, npks));
        set_up(s, npks, nep);
        // one or two heavy types; the numbers per type make up the set
        const int32_t lthv = nep >= 2 ? uniform(1, 2) : 1;
        ELEMA.LTHV = lthv;
        ELEMA.NCONST(1) = lthv == 1 ? nep : uniform(1, nep - 1);
        ELEMA.NCONST(2) = nep - ELEMA.NCONST(1);
        ELEMA.NCONS1 = ELEMA.NCONST(1);
        ELEMA.LT1 = uniform(1, 2) == 1 ? 1 : lthv;
        ELEMA.HEAVYN = static_cast<float>(nep) + (uniform(0, 1) == 0 ? 0.0f : 0.5f);
        for (int32_t t = 1; t <= 10; ++t) {
            PATDAT.PLIMS(t) = t == 1 ? 120.0f : 60.0f;
            for (int32_t u = 1; u <= 10; ++u) PATDAT.PLIMC(t, u) = (t == 1 && u == 1) ? 70.0f : 55.0f;
        }
        for (int32_t e = 1; e <= npks; ++e) {
            SearchPeaks(s.XP).height(e) = 60.0f + static_cast<float>(uniform(0, 14)) * 10.0f;
            SearchPeaks(s.XP).multiplicity(e) = uniform(0, 4) == 0 ? 0.5f : 1.0f;
            s.ICANPK(e) = SearchPeaks(s.XP).height(e) > 120.0f ? 1 : lthv;
        }
        // now and then a peak of two entries
        for (int32_t e = 1; e < npks; ++e) {
            if (s.MULORD(e) == 1 && uniform(0, 5) == 0) {
                s.MULORD(e) = 2;
                s.MULORD(e + 1) = -1;
                ++e;
            }
        }
        for (int32_t i = 1; i <= npks; ++i)
            for (int32_t j = i; j <= npks; ++j)
                CROS2.P1X2(IPOIN1(i, j, npks)) =
                    i == j ? SearchPeaks(s.XP).height(i) : 40.0f + static_cast<float>(uniform(0, 8)) * 10.0f;
        std::vector<int32_t> list;
        for (int32_t e = 1; e <= npks; ++e) list.push_back(e);
        if (uniform(0, 1) == 0) std::shuffle(list.begin(), list.end(), rng);
        CONCOM.NET = npks;
        for (int32_t k = 1; k <= npks; ++k) CONCOM.NSET(k) = list[static_cast<std::size_t>(k - 1)];
        CONCOM.MINBRK = 1;
        const std::string what = "trial " + std::to_string(trial);

        CONSPN(s.XP, s.NPKS, s.MULORD, s.ICANPK, s.PISET, s.NSTS, s.work, s.run, run_tables, PATDAT, ELEMA);
        ASSERT_EQ(candidate_list(), list) << what;

        // every combination checked whole, in lexicographic order, ranked as the table ranks them
        std::vector<FoundSet> want;
        std::vector<int32_t> c(static_cast<std::size_t>(nep));
        for (int32_t k = 0; k < nep; ++k) c[static_cast<std::size_t>(k)] = k + 1;
        for (;;) {
            float PSETVL = 0.0f;
            float ATMSVL = 0.0f;
            if (check_whole(s, list, c, PSETVL, ATMSVL)) {
                std::vector<int32_t> m;
                for (int32_t place : c) m.push_back(list[static_cast<std::size_t>(place - 1)]);
                offer(want, FoundSet{m, ATMSVL, PSETVL + (30254.0f - kPlim) * std::min(ELEMA.HEAVYN, ATMSVL)});
            }
            ++combinations;
            if (!next_combination(c, npks)) break;
        }
        ASSERT_NO_FATAL_FAILURE(expect_table(s, want, nep, what));
        pruned_checks += s.work.checks;
        sets_found += s.NSTS;
    }
    EXPECT_GT(sets_found, 100);
    EXPECT_LT(pruned_checks, combinations);
}

}  // namespace
}  // namespace tormex::set_construction_test

// Peak typing of the set search: the supply test, the derived typing of the partners through the
// cross table, the propagation cycle and the set size below which it is skipped, the type bounds
// of the search peaks, the level-by-level typing of a set under construction (stored typings,
// exclusion marks and break level over a sequence of calls as the set construction makes them),
// the leading-member rules, and the work budget of a pass.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "holva_run_records.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "search_listing_support.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::peak_typing_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The typing, the cross table and the enumeration state of the run under test, made afresh by
// every pass().
PeakTyping run_typing;
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

// A search pass over npks peaks: heavy types 1..nconst.size() with those numbers per type and the
// set size ncons; every cross-table value `pair_fill` unless listed in `pairs`; the cross limits
// all `plimc`.
void pass(int32_t npks, std::vector<int32_t> nconst, int32_t ncons, float pair_fill,
          std::initializer_list<std::pair<std::pair<int, int>, float>> pairs = {}, float plimc = 10.0f) {
    reset_process_state();
    run_typing = PeakTyping{};
    run_tables = CrossTables{};
    const int32_t lthv = static_cast<int32_t>(nconst.size());
    ELEMA.LTHV = lthv;
    ELEMA.LT1 = lthv;
    ELEMA.NCONS1 = 0;
    ELEMA.NCONS = ncons;
    for (int32_t t = 1; t <= lthv; ++t) ELEMA.NCONST(t) = nconst[t - 1];
    PATDAT.PLIMC.flat().fill(plimc);
    CROS2.NPCT = npks;
    CROS2.IP2LST = npks * (npks + 1) / 2;
    CROS2.P1X2.flat().fill(pair_fill);
    for (const auto& [pq, v] : pairs) CROS2.P1X2(IPOIN1(pq.first, pq.second, npks)) = v;
}

std::vector<int32_t> first(FSpan<const int32_t> a, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= n; ++i) out.push_back(a(i));
    return out;
}

std::vector<int32_t> column(int32_t level, int32_t n) { return first(run_typing.table.ICAPKL.col(level), n); }

std::vector<int32_t> candidates() { return first(CONCOM.NSET, CONCOM.NET); }

// The candidate list 1..n in that order, sets of nep.
void candidate_list(int32_t n, int32_t nep) {
    CONCOM.NET = n;
    for (int32_t i = 1; i <= n; ++i) CONCOM.NSET(i) = i;
    CONCOM.ICD = n + 1;
    CONCOM.NEP = nep;
    CONCOM.IBRK = 1;
}

// Members and their places in the candidate list from level `from` on.
void members(int32_t from, std::initializer_list<std::pair<int32_t, int32_t>> peak_and_place) {
    int32_t L = from;
    for (const auto& [peak, place] : peak_and_place) {
        CONCOM.NPSET(L) = peak;
        CONCOM.IEL(L) = place;
        ++L;
    }
}

TEST(PeakTyping, SupplyTestCountsBoundsTowardsTheirOwnAndLighterTypes) {
    struct Case {
        const char* what;
        std::vector<int32_t> nconst, typing;
        int32_t N, I, result;
    };
    const Case cases[] = {
        {"a lighter peak never fills a place of a heavier type", {2, 1}, {1, 2, 2, 2}, 1, 1, 0},
        {"the same, the trial peak of bound 2", {2, 1}, {2, 1, 2, 2}, 1, 2, 0},
        {"a surplus of type 1 fills the place of type 2", {1, 1}, {1, 1}, 1, 1, 1},
        {"the trial peak taken as the lighter type", {1, 1}, {1, 1}, 1, 2, 2},
        {"type 2 fails, the heavier type 1 of the peak's bound passes", {1, 1}, {1, 2}, 1, 2, 1},
        {"no heavier type within the peak's own bound", {1, 1}, {2, 2}, 1, 2, 0},
        {"non-heavy peaks supply nothing", {0, 2}, {2, 3, 3}, 1, 2, 0},
        {"exactly the numbers per type suffice", {0, 2}, {2, 2, 3}, 1, 2, 2},
        {"the trial peak is not counted under its own bound as well", {2, 0}, {1, 3}, 1, 1, 0},
        {"three types: surplus of type 1 carried through type 2 to type 3", {1, 1, 1}, {1, 1, 1}, 3, 1, 1},
        {"three types, the trial peak as type 3", {1, 1, 1}, {1, 1, 1}, 3, 3, 3},
        {"three types, type 3 short", {1, 1, 2}, {1, 1, 1}, 3, 3, 0},
    };
    for (const Case& c : cases) {
        const int32_t n = static_cast<int32_t>(c.typing.size());
        pass(n, c.nconst, 3, 100.0f);
        EXPECT_EQ(NATYOK(c.N, c.I, FSpan<const int32_t>(c.typing.data(), n), n, ELEMA.NCONST, ELEMA.LTHV), c.result)
            << c.what;
    }
}

TEST(PeakTyping, DerivedTypingDemotesPartnersByTheCrossLimits) {
    // Peak 1 as type I against partners 2..8; cross limits: (1,1) 20, (1,2) 10, (2,1) 10, (2,2) 5.
    const std::vector<int32_t> start = {1, 1, 1, 1, 1, 1, 2, 3};
    struct Case {
        const char* what;
        int32_t I;
        std::vector<float> values;  // pair values of peak 1 with peaks 2..8
        std::vector<int32_t> derived;
    };
    const Case cases[] = {
        {"type 1: above, at and below the limits", 1, {25, 20, 15, 10, 5, 25, 25}, {1, 1, 2, 2, 3, 3, 2, 3}},
        {"type 2: the lower limits", 2, {25, 20, 10, 5, 4, 9, 25}, {1, 1, 1, 2, 3, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        pass(8, {0, 0}, 3, 100.0f);
        PATDAT.PLIMC(1, 1) = 20.0f;
        PATDAT.PLIMC(1, 2) = PATDAT.PLIMC(2, 1) = 10.0f;
        PATDAT.PLIMC(2, 2) = 5.0f;
        for (int32_t m = 2; m <= 8; ++m) CROS2.P1X2(IPOIN1(1, m, 8)) = c.values[m - 2];
        FArray<int32_t, MXPKS> ICCPK;
        int32_t NHT = -1;
        TSTATY(1, c.I, 8, FSpan<const int32_t>(start.data(), 8), ICCPK, NHT, CROS2, PATDAT, ELEMA);
        EXPECT_EQ(first(ICCPK, 8), c.derived) << c.what;
        EXPECT_EQ(NHT, c.I) << c.what;  // no atoms asked for: every trial passes
    }
    // The supply test sees the derived typing: one heavy partner left cannot make two atoms.
    pass(3, {2}, 3, 100.0f, {{{1, 2}, 4.0f}});
    const std::vector<int32_t> bounds = {1, 1, 1};
    FArray<int32_t, MXPKS> ICCPK;
    int32_t NHT = -1;
    TSTATY(1, 1, 3, FSpan<const int32_t>(bounds.data(), 3), ICCPK, NHT, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(first(ICCPK, 3), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(NHT, 1);
    ELEMA.NCONST(1) = 3;
    TSTATY(1, 1, 3, FSpan<const int32_t>(bounds.data(), 3), ICCPK, NHT, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(NHT, 0);
}

// One heavy type, four peaks of bound 1, three atoms per set. Peak 2 has weak pairs with 3 and 4,
// so as a type-1 atom it would leave too few partners: the propagation cycle of a trial for
// peak 1 finds that and marks peak 2 non-heavy. With 3 and 4 weak as well, nothing is left for
// peak 1 and the trial fails.
TEST(PeakTyping, PropagationCycleOnlyForSetsOfThreeOrMore) {
    const std::vector<int32_t> bounds = {1, 1, 1, 1};
    struct Case {
        const char* what;
        int32_t ncons, ncycle;
        bool weak_34;
        std::vector<int32_t> derived;
        int32_t NHT;
        int64_t typings;
    };
    const Case cases[] = {
        {"set of 3: peak 2 ruled out", 3, 1, false, {1, 2, 1, 1}, 1, 3},
        {"set of 3, no cycles asked for", 3, 0, false, {1, 1, 1, 1}, 1, 0},
        {"set of 2: no propagation", 2, 1, false, {1, 1, 1, 1}, 1, 0},
        {"set of 1: no propagation", 1, 1, false, {1, 1, 1, 1}, 1, 0},
        {"set of 3: every partner ruled out, the trial fails", 3, 1, true, {1, 2, 2, 2}, 0, 3},
        {"set of 3, two cycles: the second finds nothing more", 3, 2, false, {1, 2, 1, 1}, 1, 5},
    };
    for (const Case& c : cases) {
        if (c.weak_34) pass(4, {3}, c.ncons, 100.0f, {{{2, 3}, 1.0f}, {{2, 4}, 1.0f}, {{3, 4}, 1.0f}});
        else pass(4, {3}, c.ncons, 100.0f, {{{2, 3}, 1.0f}, {{2, 4}, 1.0f}});
        FArray<int32_t, MXPKS> ICCPK;
        int32_t NHT = -1;
        ATYPKS(1, 1, 4, FSpan<const int32_t>(bounds.data(), 4), c.ncycle, ICCPK, NHT, run_typing.work, CROS2, PATDAT,
               ELEMA);
        EXPECT_EQ(first(ICCPK, 4), c.derived) << c.what;
        EXPECT_EQ(NHT, c.NHT) << c.what;
        EXPECT_EQ(run_typing.work.derived_typings, c.typings) << c.what;
    }
    // Two types, one type-1 and two type-2 atoms. Type-1 pairs need more than 50, type-2 pairs
    // more than 10; peak 2 has pairs of 30 with peaks 3 and 4. As type 2 peak 2 is confirmed;
    // as type 1 it would rule both out and leave too few type-2 atoms. The cycle demotes it to
    // the type it was confirmed for, not to the non-heavy mark.
    pass(4, {1, 2}, 3, 100.0f, {{{2, 3}, 30.0f}, {{2, 4}, 30.0f}}, 50.0f);
    PATDAT.PLIMC(2, 2) = 10.0f;
    const std::vector<int32_t> two_types = {1, 1, 2, 2};
    FArray<int32_t, MXPKS> ICCPK;
    int32_t NHT = -1;
    ATYPKS(1, 1, 4, FSpan<const int32_t>(two_types.data(), 4), 1, ICCPK, NHT, run_typing.work, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(first(ICCPK, 4), (std::vector<int32_t>{1, 2, 2, 2}));
    EXPECT_EQ(NHT, 1);
}

TEST(PeakTyping, TypeBoundsFromPeakValuesThenFromTheTrials) {
    // Self limits 10 (type 1) and 5 (type 2); a value equal to a limit does not reach its type.
    pass(6, {0, 0}, 3, 100.0f);
    PATDAT.PLIMS(1) = 10.0f;
    PATDAT.PLIMS(2) = 5.0f;
    std::vector<float> xp;
    for (float h : {10.0f, 10.5f, 5.0f, 4.0f, 7.0f, 5.001f}) xp.insert(xp.end(), {0.1f, 0.2f, 0.3f, h, 1.0f});
    FArray<int32_t, MXPKS> ICANPK;
    ICANPK.flat().fill(-5);
    SELCPK(FSpan2<const float>(xp.data(), 5, 6), 6, ICANPK, run_typing, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(first(ICANPK, 7), (std::vector<int32_t>{2, 1, 3, 3, 2, 2, 0}));

    // Four peaks high enough for type 1, four atoms per set; peak 1 has weak pairs with 3 and 4.
    // Its trial fails and it is marked non-heavy; the later trials no longer count it, so peak 2
    // (which would pass with peak 1 counted) and the rest fail too.
    pass(4, {4}, 4, 100.0f, {{{1, 3}, 1.0f}, {{1, 4}, 1.0f}});
    PATDAT.PLIMS(1) = 10.0f;
    xp.clear();
    for (int i = 0; i < 4; ++i) xp.insert(xp.end(), {0.1f, 0.2f, 0.3f, 50.0f, 1.0f});
    SELCPK(FSpan2<const float>(xp.data(), 5, 4), 4, ICANPK, run_typing, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(first(ICANPK, 4), (std::vector<int32_t>{2, 2, 2, 2}));
    // Three atoms per set: peak 1 still fails (one partner left), the others pass.
    ELEMA.NCONST(1) = 3;
    SELCPK(FSpan2<const float>(xp.data(), 5, 4), 4, ICANPK, run_typing, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(first(ICANPK, 4), (std::vector<int32_t>{2, 1, 1, 1}));

    // Two types, one type-1 and two type-2 atoms per set; peaks 1 and 2 have values for type 1,
    // peak 3 for type 2. Cross limits: 80 for a type-1 pair, 50 for a mixed pair, 10 for a type-2
    // pair. As type 1, peak 1 would demote peak 2 to type 2 (60) and rule peak 3 out (30): one
    // type-2 atom short, so its bound falls back to type 2, with which both partners stay.
    pass(3, {1, 2}, 3, 100.0f, {{{1, 2}, 60.0f}, {{1, 3}, 30.0f}}, 10.0f);
    PATDAT.PLIMS(1) = 10.0f;
    PATDAT.PLIMS(2) = 5.0f;
    PATDAT.PLIMC(1, 1) = 80.0f;
    PATDAT.PLIMC(1, 2) = PATDAT.PLIMC(2, 1) = 50.0f;
    xp.clear();
    for (float h : {50.0f, 50.0f, 7.0f}) xp.insert(xp.end(), {0.1f, 0.2f, 0.3f, h, 1.0f});
    SELCPK(FSpan2<const float>(xp.data(), 5, 3), 3, ICANPK, run_typing, CROS2, PATDAT, ELEMA);
    EXPECT_EQ(first(ICANPK, 3), (std::vector<int32_t>{2, 1, 2}));
}

// Five heavy-type candidates and one more: bounds 1, 1, 2, 2, 2, 2; one type-1 and two type-2
// atoms per set of three. Every pair is strong but (1, 5): typing peak 1 rules peak 5 out.
class SetTyping : public ::testing::Test {
protected:
    const std::vector<int32_t> bounds_ = {1, 1, 2, 2, 2, 2};
    void SetUp() override {
        pass(6, {1, 2}, 3, 100.0f, {{{1, 5}, 1.0f}});
        candidate_list(6, 3);
        run_typing.table.ICAPKL.flat().fill(-99);  // what the typing never wrote
    }
    bool typed(int32_t np2) {
        bool COOK = false;
        TSTPKS(np2, FSpan<const int32_t>(bounds_.data(), 6), 6, COOK, run_typing, run_tables, PATDAT, ELEMA);
        return COOK;
    }
};

TEST_F(SetTyping, LevelsAcceptedOneAfterTheOtherThenChangedAndRejected) {
    // Set (1, 3, 4): every level accepted.
    members(1, {{1, 1}, {3, 3}, {4, 4}});
    EXPECT_TRUE(typed(3));
    EXPECT_EQ(CONCOM.IBRK, 3);  // level 3 is the last: left where level 2 put it
    // Level 1 ruled out peak 5 (excluded, then once more when level 2 was accepted); level 2 passed
    // over peak 2 (excluded once).
    EXPECT_EQ(candidates(), (std::vector<int32_t>{1, 2 - 7, 3, 4, 5 - 14, 6}));
    EXPECT_EQ(CONCOM.offsets(5), 2);
    EXPECT_EQ(CONCOM.entry(5), 5);
    // Column 2: peak 1 at its heaviest accepted type, peak 2 marked when passed over. Column 3:
    // the typing of level 2's lightest accepted type. No column for a level beyond the set.
    EXPECT_EQ(column(1, 6), (std::vector<int32_t>{1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(column(2, 6), (std::vector<int32_t>{1, 3, 2, 2, 3, 2}));
    EXPECT_EQ(column(3, 6), (std::vector<int32_t>{1, 3, 2, 2, 3, 2}));
    EXPECT_EQ(column(4, 6), (std::vector<int32_t>(6, -99)));

    // Level 3 changed to peak 6: typing starts from the stored column 3 and marks only the
    // candidate passed over since level 2 (peak 4; peak 5 is excluded).
    members(3, {{6, 6}});
    EXPECT_TRUE(typed(3));
    EXPECT_EQ(CONCOM.IBRK, 3);
    EXPECT_EQ(column(3, 6), (std::vector<int32_t>{1, 3, 2, 3, 3, 2}));
    EXPECT_EQ(candidates(), (std::vector<int32_t>{1, 2 - 7, 3, 4, 5 - 14, 6}));

    // Back to level 2 (the exclusions of levels 2 and 3 lifted), which now holds peak 6: peaks 2,
    // 3 and 4 are passed over and one type-1 atom with one type-2 partner cannot make the set.
    CONCOM.NSET(2) = 2;
    CONCOM.NSET(5) = 5 - 7;
    CONCOM.IBRK = 2;
    members(2, {{6, 6}});
    EXPECT_FALSE(typed(3));
    EXPECT_EQ(CONCOM.IBRK, 2);
    EXPECT_EQ(candidates(), (std::vector<int32_t>{1, 2, 3, 4, 5 - 7, 6}));
    EXPECT_EQ(column(3, 6), (std::vector<int32_t>{1, 3, 2, 3, 3, 2}));  // not rewritten
}

TEST_F(SetTyping, PartialSetStopsOneLevelAboveTheLastTyped) {
    members(1, {{1, 1}, {4, 4}});
    EXPECT_FALSE(typed(2));
    EXPECT_EQ(CONCOM.IBRK, 3);
    // peaks 2 and 3 passed over at level 2, peak 5 ruled out at level 1
    EXPECT_EQ(candidates(), (std::vector<int32_t>{1, 2 - 7, 3 - 7, 4, 5 - 14, 6}));

    SetUp();
    members(1, {{1, 1}});
    EXPECT_FALSE(typed(1));
    EXPECT_EQ(CONCOM.IBRK, 2);
    EXPECT_EQ(candidates(), (std::vector<int32_t>{1, 2, 3, 4, 5 - 7, 6}));
}

TEST_F(SetTyping, LeadingMemberRules) {
    // Type-1 pairs need a value above 150, others above 10, every pair is 100: a type-1 member
    // demotes its type-1 partners to type 2; a type-2 member leaves them as they are. Without a
    // rule level 1 takes its lightest accepted type (2) for the typing of level 2.
    struct Case {
        const char* what;
        bool p1meth;
        int32_t lt1, ncons1, member;
        bool accepted;
        int32_t peak2_at_level2;
    };
    const Case cases[] = {
        {"no rule: lightest accepted type first", false, 2, 0, 1, true, 1},
        {"P1 method: level 1 of type 1 only", true, 2, 0, 1, true, 2},
        {"P1 method: a level-1 member of bound 2 fails", true, 2, 0, 3, false, 0},
        {"heaviest group of type 1 for level 1", false, 1, 1, 1, true, 2},
        {"heaviest group: a member of bound 2 fails", false, 1, 1, 3, false, 0},
        {"heaviest group up to level 0: no rule", false, 1, 0, 1, true, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        PATDAT.PLIMC(1, 1) = 150.0f;
        CROS2.P1X2(IPOIN1(1, 5, 6)) = 100.0f;
        SYSTC.set(RunSwitch::P1METH, c.p1meth);
        ELEMA.LT1 = c.lt1;
        ELEMA.NCONS1 = c.ncons1;
        members(1, {{c.member, c.member}});
        EXPECT_FALSE(typed(1)) << c.what;
        EXPECT_EQ(CONCOM.IBRK, c.accepted ? 2 : 1) << c.what;
        if (c.accepted) {
            EXPECT_EQ(run_typing.table.ICAPKL(2, 2), c.peak2_at_level2) << c.what;
        }
    }
}

TEST(PeakTyping, SetTypingPropagatesOnlyForSetsOfThreeOrMore) {
    // The propagation scene above, typed as level 1 of a set: peak 2 is ruled out (and excluded)
    // only when the set size is 3.
    for (const auto& [ncons, peak2] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}}) {
        pass(4, {3}, ncons, 100.0f, {{{2, 3}, 1.0f}, {{2, 4}, 1.0f}});
        candidate_list(4, 3);
        members(1, {{1, 1}});
        const std::vector<int32_t> bounds = {1, 1, 1, 1};
        bool COOK = true;
        TSTPKS(1, FSpan<const int32_t>(bounds.data(), 4), 4, COOK, run_typing, run_tables, PATDAT, ELEMA);
        EXPECT_FALSE(COOK);
        EXPECT_EQ(CONCOM.IBRK, 2);
        EXPECT_EQ(run_typing.table.ICAPKL(2, 2), peak2) << "set size " << ncons;
        EXPECT_EQ(CONCOM.NSET(2), peak2 == 2 ? 2 - 5 : 2) << "set size " << ncons;
    }
}

TEST_F(SetTyping, WorkBudgetStopsThePassWithAListingLine) {
    test::TempWorkDir dir;
    run_typing.work.budget = 2;
    bool cut_seen = false;
    bool later_call_quick = false;
    const test::holva::HolvaRun r = test::holva::run_with_listings([&] {
        members(1, {{1, 1}, {3, 3}, {4, 4}});
        // Level 1's propagation spends the budget: level 2 is refused.
        EXPECT_FALSE(typed(3));
        EXPECT_EQ(CONCOM.IBRK, 2);
        cut_seen = run_typing.work.cut;
        // A later call of the pass rejects its set at once, at the level it starts from.
        const int64_t spent = run_typing.work.derived_typings;
        members(3, {{6, 6}});
        CONCOM.IBRK = 2;
        EXPECT_FALSE(typed(3));
        later_call_quick = run_typing.work.derived_typings == spent && CONCOM.IBRK == 2;
        // The next pass starts afresh.
        std::vector<float> xp(5 * 6, 50.0f);
        FArray<int32_t, MXPKS> ICANPK;
        SELCPK(FSpan2<const float>(xp.data(), 5, 6), 6, ICANPK, run_typing, CROS2, PATDAT, ELEMA);
        EXPECT_FALSE(run_typing.work.cut);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(cut_seen);
    EXPECT_TRUE(later_call_quick);
    int lines = 0;
    for (const std::string& l : r.lis1)
        if (l.rfind(" Typing: search cut after ", 0) == 0) {
            ++lines;
            EXPECT_EQ(l, " Typing: search cut after 10 derived typings, level 2 of 3");
        }
    EXPECT_EQ(lines, 1) << test::holva::joined_lines(r.lis1);
}

TEST(PeakTyping, FullSetOfTwentyOverAFullPeakList) {
    // 150 peaks of one type, sets of 20: every level typed with its propagation cycle, the last
    // level accepted without a 21st typing.
    pass(MXPKS, {kMaxSetSize}, kMaxSetSize, 100.0f);
    candidate_list(MXPKS, kMaxSetSize);
    for (int32_t L = 1; L <= kMaxSetSize; ++L) members(L, {{2 * L, 2 * L}});
    const std::vector<int32_t> bounds(MXPKS, 1);
    bool COOK = false;
    TSTPKS(kMaxSetSize, FSpan<const int32_t>(bounds.data(), MXPKS), MXPKS, COOK, run_typing, run_tables, PATDAT, ELEMA);
    EXPECT_TRUE(COOK);
    EXPECT_EQ(CONCOM.IBRK, kMaxSetSize);
    // the odd peaks below the last member were passed over: excluded once per level from theirs
    EXPECT_EQ(CONCOM.offsets(1), kMaxSetSize - 1);
    EXPECT_EQ(CONCOM.offsets(37), 1);
    EXPECT_EQ(CONCOM.offsets(39), 0);  // passed over at level 20, which stores no typing
    EXPECT_EQ(CONCOM.offsets(41), 0);
    EXPECT_EQ(run_typing.table.ICAPKL(39, kMaxSetSize), 2);
}

TEST(PeakTyping, OutOfRangeCallsEndThroughTheInternalErrorPath) {
    pass(4, {1}, 3, 100.0f);
    std::vector<float> xp(5 * 4, 50.0f);
    FArray<int32_t, MXPKS> ICANPK;
    // beyond the table
    EXPECT_THROW(SELCPK(FSpan2<const float>(xp.data(), 5, 4), 5, ICANPK, run_typing, CROS2, PATDAT, ELEMA),
                 InternalError);
    CROS2.NPCT = MXPKS + 1;
    EXPECT_THROW(SELCPK(FSpan2<const float>(xp.data(), 5, 4), MXPKS + 1, ICANPK, run_typing, CROS2, PATDAT, ELEMA),
                 InternalError);
    CROS2.NPCT = 4;
    ELEMA.LTHV = 11;
    EXPECT_THROW(SELCPK(FSpan2<const float>(xp.data(), 5, 4), 4, ICANPK, run_typing, CROS2, PATDAT, ELEMA),
                 InternalError);
    ELEMA.LTHV = 1;
    candidate_list(4, 3);
    members(1, {{1, 1}, {2, 2}});
    bool COOK = false;
    EXPECT_THROW(TSTPKS(4, ICANPK, 4, COOK, run_typing, run_tables, PATDAT, ELEMA), InternalError);  // beyond the set
    CONCOM.IBRK = 3;
    EXPECT_THROW(TSTPKS(2, ICANPK, 4, COOK, run_typing, run_tables, PATDAT, ELEMA),
                 InternalError);  // below the break level
}

}  // namespace
}  // namespace tormex::peak_typing_test

// The candidate sets of a pass: the candidate list and its count line, the seed modes (every heavy
// peak in turn, the leading members of the best kept sets, chosen once per run), the types the
// enumeration is given, and a pass cut by its check budget that still hands on its sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "holva_test_support.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/candidate_listing.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "search_listing_support.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::candidate_listing_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

using Members = std::vector<int32_t>;
using test::holva::Lines;

// The tables of a pass. Heavy peaks (type 1) have height 200, the others (type 2) 100, every pair
// 100; the self-vector limits 150 and 50 and every cross-vector limit 50 keep these types.
struct Pass {
    FArray<float, 5, MXPKS> XP2;
    FArray<int32_t, MXPKS> MULORD;
    FArray<int32_t, 20> NCOSTA;
    FArray<float, kCandidateRows, MXSTSP> PISET;
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t IPSTS = -1;
    int32_t NSTSXZ = 0;
    CandidateListingRun listing;  // what the listing of the run carries from pass to pass
};

void set_up(Pass& p, int32_t npks, const std::vector<int32_t>& type1, int32_t ncons, int32_t ncons1,
            std::vector<int32_t> nconst) {
    run_tables = CrossTables{};
    PATDAT.PATAD = 25.0f;
    PATDAT.PLIM = 50.0f;
    PATDAT.PLIMS(1) = 150.0f;
    PATDAT.PLIMS(2) = 50.0f;
    for (int32_t i = 1; i <= 10; ++i)
        for (int32_t j = 1; j <= 10; ++j) PATDAT.PLIMC(i, j) = 50.0f;
    ELEMA.NCONS = ncons;
    ELEMA.NCONS1 = ncons1;
    ELEMA.LT1 = 1;
    ELEMA.LTHV = 2;
    ELEMA.HEAVYN = 20.0f;
    for (std::size_t t = 0; t < nconst.size(); ++t) ELEMA.NCONST(static_cast<int32_t>(t) + 1) = nconst[t];
    CROS2.NPCT = npks;
    CROS2.P1X2.flat().fill(25.0f);
    for (int32_t e = 1; e <= npks; ++e) {
        const bool heavy = std::find(type1.begin(), type1.end(), e) != type1.end();
        p.XP2(1, e) = 0.003f * static_cast<float>(e);
        p.XP2(2, e) = 0.5f - 0.002f * static_cast<float>(e);
        p.XP2(3, e) = 0.001f * static_cast<float>(e);
        SearchPeaks(p.XP2).height(e) = heavy ? 200.0f : 100.0f;
        SearchPeaks(p.XP2).multiplicity(e) = 1.0f;
        p.MULORD(e) = 1;
        for (int32_t f = e; f <= npks; ++f) CROS2.P1X2(IPOIN1(e, f, npks)) = f == e ? SearchPeaks(p.XP2).height(e) : 100.0f;
    }
    CROS2.IP2LST = npks * (npks + 1) / 2;
}

// Runs body as a run with both listings open (the lines of a pass go there), in a folder of its own.
void in_a_run(const std::function<void()>& body) {
    test::TempWorkDir dir;
    const test::holva::HolvaRun r = test::holva::run_with_listings(body);
    ASSERT_EQ(r.status, 0) << test::holva::joined_lines(r.console);
}

CandidateListing run(Pass& p, int64_t budget = kConsistencyCheckBudget) {
    return CROS2S(p.XP2, p.MULORD, p.NCOSTA, p.PISET, p.IPSTS, p.XZ, p.NSTSXZ, p.listing, run_tables, PATDAT, ELEMA,
                  budget);
}

std::vector<Members> sets_of(const Pass& p) {
    std::vector<Members> v;
    for (int32_t r = 1; r <= p.IPSTS; ++r) {
        Members m;
        for (int32_t k = 1; k <= ELEMA.NCONS; ++k) m.push_back(static_cast<int32_t>(p.PISET(k, r)));
        v.push_back(m);
    }
    return v;
}

// A candidate set of an earlier pass in column c: its members and its flag.
void earlier_set(Pass& p, int32_t c, const Members& m, float flag) {
    for (std::size_t k = 0; k < m.size(); ++k) p.PISET(static_cast<int32_t>(k) + 1, c) = static_cast<float>(m[k]);
    p.PISET(kCandidateFlagRow, c) = flag;
}

void kept_sets(Pass& p, const std::vector<std::pair<float, int32_t>>& score_and_candidate) {
    p.NSTSXZ = static_cast<int32_t>(score_and_candidate.size());
    for (int32_t n = 1; n <= p.NSTSXZ; ++n) {
        const KeptSet set = kept_set(p.XZ, n);
        set.score() = score_and_candidate[static_cast<std::size_t>(n - 1)].first;
        set.source() = static_cast<float>(score_and_candidate[static_cast<std::size_t>(n - 1)].second);
    }
}

TEST(CandidateListing, EveryHeavyPeakInTurnSeedsTheSetsTheOthersEnterAsTheLighterType) {
    // One atom of type 1 and two of type 2 per set: entries 1 and 2 are heavy. The first seed uses
    // the list as built; for the second, entry 1 goes to the end of the list.
    Pass p;
    Pass none;
    CandidateListing out;
    CandidateListing empty;
    in_a_run([&] {
        set_up(p, 5, {1, 2}, 3, 1, {1, 2});
        out = run(p);
        // no heavy peak: no seed, no enumeration
        set_up(none, 5, {}, 3, 1, {1, 2});
        empty = run(none);
    });
    EXPECT_EQ(out.seed_mode, 1);
    EXPECT_EQ(out.candidates, 5);
    EXPECT_EQ(out.seeds, 2);
    EXPECT_EQ(out.seeds_enumerated, 2);
    EXPECT_EQ(sets_of(p), (std::vector<Members>{{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 3, 4}, {1, 3, 5}, {1, 4, 5},
                                                {2, 3, 4}, {2, 3, 5}, {2, 3, 1}, {2, 4, 5}, {2, 4, 1}, {2, 5, 1}}));
    EXPECT_EQ(out.sets_kept, 12);
    EXPECT_EQ(out.work.accepted, 12);
    EXPECT_FALSE(out.work.cut);
    EXPECT_EQ(p.NCOSTA(3), 2);
    for (int32_t r = 1; r <= p.IPSTS; ++r) {
        EXPECT_EQ(p.PISET(kCandidateSeedRow, r), 1.0f);
        EXPECT_EQ(p.PISET(kCandidateFlagRow, r), kFlagOtherPass);
    }
    EXPECT_EQ(empty.seeds, 0);
    EXPECT_EQ(empty.work.checks, 0);
    EXPECT_EQ(none.IPSTS, 0);
    EXPECT_EQ(none.NCOSTA(3), 2);
}

TEST(CandidateListing, SetSizeOfTheHeaviestGroupNeedsNoSeed) {
    // Sets of the two type-1 atoms: one enumeration over all candidates with their own types; the
    // type-2 candidates find no room. The sets carry the flag of the seed-size pass.
    Pass p;
    CandidateListing out;
    in_a_run([&] {
        set_up(p, 4, {1, 2}, 2, 2, {2, 0});
        out = run(p);
    });
    EXPECT_EQ(out.seed_mode, 0);
    EXPECT_EQ(out.candidates, 4);
    EXPECT_EQ(sets_of(p), (std::vector<Members>{{1, 2}}));
    EXPECT_EQ(p.PISET(kCandidateSeedRow, 1), 0.0f);
    EXPECT_EQ(p.PISET(kCandidateFlagRow, 1), kFlagSeedSizePass);
    EXPECT_EQ(p.NCOSTA(2), 2);
}

TEST(CandidateListing, P1MethodFixesTheFirstPeakAndTakesEveryOtherHeavyVectorOnceAsTheSecond) {
    // Heavy entries 1..4 of vectors 1, 2, 2, 3; entries 5 and 6 of vectors 4 and 5. The second seed
    // (entry 3) repeats the vector of the first (entry 2) and is passed over.
    Pass p;
    CandidateListing out;
    in_a_run([&] {
        test::set_cell(10, 10, 10, 90, 90, 90);
        SYSTC.set(RunSwitch::P1METH, true);
        set_up(p, 6, {1, 2, 3, 4}, 3, 2, {2, 1});
        const float vector[6] = {1, 2, 2, 3, 4, 5};
        for (int32_t e = 1; e <= 6; ++e) SearchPeaks(p.XP2).vector_code(e) = vector[e - 1] + kVectorNumberMark;
        out = run(p);
    });
    EXPECT_EQ(out.seed_mode, 2);
    EXPECT_EQ(out.seeds, 3);
    EXPECT_EQ(out.seeds_enumerated, 2);
    EXPECT_EQ(sets_of(p), (std::vector<Members>{{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 2, 6}, {1, 4, 5}, {1, 4, 6},
                                                {1, 4, 2}, {1, 4, 3}}));
    for (int32_t p2 = 1; p2 <= CROS2.IP2LST; ++p2) EXPECT_GT(CROS2.P1X2(p2), 0.0f);
}

TEST(CandidateListing, KeptSetSeedsAreChosenOnceAndSkippedWhenTheirPeaksAreNoCandidates) {
    // Two atoms of type 1 fixed by the seed, one more of either type. Heavy entries 1..3; entry 7 is
    // too low for any type. The earlier pass's candidate sets stand in columns 12..16.
    Pass p;
    set_up(p, 7, {1, 2, 3}, 3, 2, {2, 1});
    SearchPeaks(p.XP2).height(7) = 40.0f;
    earlier_set(p, 12, {1, 2, 9}, kFlagSeedSizePass);
    earlier_set(p, 13, {2, 3, 9}, kFlagOtherPass);    // already a seed
    earlier_set(p, 14, {3, 1, 9}, kFlagSeedSizePass);
    earlier_set(p, 15, {2, 7, 9}, kFlagSeedSizePass);  // entry 7 is no candidate
    earlier_set(p, 16, {2, 3, 9}, kFlagSeedSizePass);
    // the best, one from the vector list (candidate 0), the one already taken, two more, then one
    // below 0.666 of the best: the selection ends there
    kept_sets(p, {{10.0f, 12}, {9.0f, 0}, {8.0f, 13}, {7.0f, 14}, {6.7f, 15}, {6.6f, 16}});
    Lines lines;
    CandidateListing out;
    CandidateListing again;
    CandidateListing fresh;
    std::vector<Members> first_sets;
    std::vector<Members> again_sets;
    float flag16_again = 0.0f;
    in_a_run([&] {
        lines = test::holva::lis2_of([&] { out = run(p); });
        first_sets = sets_of(p);
        // a later pass of the run takes the same seeds, whatever the kept sets are now
        kept_sets(p, {{10.0f, 16}});
        again = run(p);
        again_sets = sets_of(p);
        flag16_again = p.PISET(kCandidateFlagRow, 16);
        // a new run chooses afresh
        p.listing = CandidateListingRun{};
        run_tables = CrossTables{};
        set_up(p, 7, {1, 2, 3}, 3, 2, {2, 1});
        SearchPeaks(p.XP2).height(7) = 40.0f;
        fresh = run(p);
    });
    EXPECT_EQ(out.seed_mode, 3);
    EXPECT_EQ(out.candidates, 6);
    EXPECT_EQ(test::holva::count_line(lines, "   6 peaks selected for atoms search"), 2) << test::holva::joined_lines(lines);
    EXPECT_EQ(out.seeds, 3);
    EXPECT_EQ(out.seeds_enumerated, 2);
    EXPECT_EQ(p.PISET(kCandidateFlagRow, 12), kFlagSeedTaken);
    EXPECT_EQ(p.PISET(kCandidateFlagRow, 13), kFlagOtherPass);
    EXPECT_EQ(p.PISET(kCandidateFlagRow, 14), kFlagSeedTaken);
    EXPECT_EQ(p.PISET(kCandidateFlagRow, 15), kFlagSeedTaken);
    // the seeds (1, 2) and (3, 1) with every third member; entry 3, then 2 enters as type 2
    const std::vector<Members> first = {{1, 2, 3}, {1, 2, 4}, {1, 2, 5}, {1, 2, 6},
                                        {3, 1, 2}, {3, 1, 4}, {3, 1, 5}, {3, 1, 6}};
    EXPECT_EQ(first_sets, first);
    EXPECT_EQ(again.seeds, 3);
    EXPECT_EQ(again_sets, first);
    EXPECT_EQ(flag16_again, kFlagSeedSizePass);
    for (int32_t k = 1; k <= fresh.sets_kept; ++k) EXPECT_EQ(p.PISET(kCandidateSeedRow, k), 2.0f);
    EXPECT_EQ(fresh.seeds, 1);
    EXPECT_EQ(p.PISET(kCandidateFlagRow, 16), kFlagSeedTaken);
    EXPECT_EQ(sets_of(p), (std::vector<Members>{{2, 3, 1}, {2, 3, 4}, {2, 3, 5}, {2, 3, 6}}));
}

TEST(CandidateListing, NoKeptSetNoSeedAndAFullListOfCandidates) {
    Pass p;
    std::vector<int32_t> heavy;
    for (int32_t e = 1; e <= MXPKS; ++e) heavy.push_back(e);
    set_up(p, MXPKS, heavy, 3, 2, {2, 1});
    Lines lines;
    CandidateListing out;
    in_a_run([&] { lines = test::holva::lis2_of([&] { out = run(p); }); });
    EXPECT_EQ(out.candidates, MXPKS);
    EXPECT_EQ(CONCOM.NET, MXPKS);
    EXPECT_EQ(test::holva::count_line(lines, " 150 peaks selected for atoms search"), 2) << test::holva::joined_lines(lines);
    EXPECT_EQ(out.seed_mode, 3);
    EXPECT_EQ(out.seeds, 0);
    EXPECT_EQ(p.IPSTS, 0);
    EXPECT_EQ(out.work.checks, 0);
    EXPECT_EQ(p.NCOSTA(3), 2);
}

TEST(CandidateListing, PassCutByItsCheckBudgetHandsOnTheSetsFoundAndSaysWhereItStopped) {
    Pass p;
    set_up(p, 5, {1, 2}, 3, 1, {1, 2});
    // the pairs of entry 1 with entries 4 and 5 are weaker than the others: (1, 2, 5) ranks before (1, 2, 4)
    for (int32_t f = 4; f <= 5; ++f) CROS2.P1X2(IPOIN1(1, f, 5)) = 90.0f + static_cast<float>(f);
    Lines lines;
    CandidateListing out;
    in_a_run([&] { lines = test::holva::lis2_of([&] { out = run(p, 3); }); });
    EXPECT_TRUE(out.work.cut);
    EXPECT_EQ(out.work.checks, 3);
    EXPECT_EQ(out.seeds_enumerated, 1);
    EXPECT_EQ(out.sets_kept, 3);
    EXPECT_EQ(sets_of(p), (std::vector<Members>{{1, 2, 3}, {1, 2, 5}, {1, 2, 4}}));
    const std::string cut = " Set search cut after 3 checks: level  2 at candidate   3 of   5";
    EXPECT_EQ(test::holva::count_line(lines, cut), 2) << test::holva::joined_lines(lines);
    EXPECT_EQ(p.NCOSTA(3), 2);
    EXPECT_EQ(CONCOM.NSET(1), 1);
}

}  // namespace
}  // namespace tormex::candidate_listing_test

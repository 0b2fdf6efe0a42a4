// The consistency check of a candidate set: the atom count against the heavy-atom content, the
// pair values against PLIM, the set value and atom count handed back (and left alone after a
// break), the running values reused for the unchanged levels, the multiplicity-order and capacity
// breaks, and where the break level ends.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "holva_run_records.hpp"
#include "patterson/consistency_check.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::consistency_check_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

constexpr float kUnwritten = -7.0f;  // what the caller's result variables hold before a call

// Five search peaks of one heavy type (every bound type 1, every peak a first entry), sets of
// three with three atoms of the type, PLIM 10, every pair 100 but those listed. The cross limits
// of the typing (5) lie below PLIM, so the typing never rules out what the pair test lets through.
struct Check {
    std::vector<float> xp;
    std::vector<int32_t> bounds = std::vector<int32_t>(5, 1);
    std::vector<int32_t> mulord = std::vector<int32_t>(5, 1);
    float PSETVL = kUnwritten;
    float ATMSVL = kUnwritten;
    bool COOK = false;
    SetCheckWork work;  // the running values and typing of the run

    Check(float heavyn, std::initializer_list<std::pair<float, float>> value_weight,
          std::initializer_list<std::pair<std::pair<int, int>, float>> pairs = {}, int32_t nep = 3) {
        reset_process_state();
        run_tables = CrossTables{};
        for (const auto& [v, w] : value_weight) xp.insert(xp.end(), {0.1f, 0.2f, 0.3f, v, w});
        while (xp.size() < 25) xp.insert(xp.end(), {0.1f, 0.2f, 0.3f, 60.0f, 1.0f});
        ELEMA.HEAVYN = heavyn;
        ELEMA.LTHV = 1;
        ELEMA.LT1 = 1;
        ELEMA.NCONST(1) = nep;
        ELEMA.NCONS = nep;
        PATDAT.PLIM = 10.0f;
        PATDAT.PLIMC.flat().fill(5.0f);
        CROS2.NPCT = 5;
        CROS2.IP2LST = 15;
        CROS2.P1X2.flat().fill(100.0f);
        for (const auto& [pq, v] : pairs) CROS2.P1X2(IPOIN1(pq.first, pq.second, 5)) = v;
        CONCOM.NET = 5;
        for (int32_t i = 1; i <= 5; ++i) CONCOM.NSET(i) = i;
        CONCOM.ICD = 6;
        CONCOM.NEP = nep;
        CONCOM.IBRK = 1;
    }
    // Members from level `from` on (the candidate list is 1..5, so a peak's place is its number),
    // then the check.
    void run(int32_t from, std::initializer_list<int32_t> peaks) {
        int32_t L = from;
        for (int32_t p : peaks) {
            CONCOM.NPSET(L) = p;
            CONCOM.IEL(L) = p;
            ++L;
        }
        CHCKCO(FSpan<const int32_t>(bounds.data(), 5), 5, FSpan<const int32_t>(mulord.data(), 5),
               FSpan2<const float>(xp.data(), 5, 5), PSETVL, ATMSVL, COOK, work, run_tables, PATDAT, ELEMA);
    }
};

TEST(ConsistencyCheck, AtomCountAgainstTheHeavyAtomContent) {
    // 2.49 + 0.01 is 2.5 in single precision: a count of 2.5 sits exactly at the limit.
    ASSERT_EQ(2.49f + 0.01f, 2.5f);
    ASSERT_GT(2.5f, 2.48f + 0.01f);
    struct Case {
        const char* what;
        float heavyn;
        float w1, w2, w3;
        bool cook;
        int32_t ibrk;
        float atoms;
    };
    const Case cases[] = {
        {"three general members in 2.5 break at 3", 2.5f, 1, 1, 1, false, 3, kUnwritten},
        {"two general members and one on a two-fold site pass", 2.5f, 1, 1, 0.5f, true, 3, 2.5f},
        {"a count of exactly HEAVYN + 0.01 passes", 2.49f, 1, 1, 0.5f, true, 3, 2.5f},
        {"a count just above it breaks", 2.48f, 1, 1, 0.5f, false, 3, kUnwritten},
        {"weights above 1 (vector numbers) count one atom each", 2.5f, 3.01f, 7.01f, 0.5f, true, 3, 2.5f},
        {"a break at level 2 types level 1 only", 1.5f, 1, 1, 0.5f, false, 2, kUnwritten},
        {"a break at the first changed level leaves the break level", 0.5f, 1, 1, 0.5f, false, 1, kUnwritten},
    };
    for (const Case& c : cases) {
        Check k(c.heavyn, {{50, c.w1}, {40, c.w2}, {30, c.w3}});
        k.run(1, {1, 2, 3});
        EXPECT_EQ(k.COOK, c.cook) << c.what;
        EXPECT_EQ(CONCOM.IBRK, c.ibrk) << c.what;
        EXPECT_EQ(k.ATMSVL, c.atoms) << c.what;
        EXPECT_EQ(k.PSETVL, c.cook ? 30.0f : kUnwritten) << c.what;  // the weakest member
    }
}

TEST(ConsistencyCheck, PairValuesAgainstPlimAndTheSetValue) {
    // Members valued 50, 40, 30 on a hand-made cross table.
    struct Case {
        const char* what;
        float p12, p13, p23;
        bool cook;
        int32_t ibrk;
        float set_value;
    };
    const Case cases[] = {
        {"weakest pair below the weakest member", 35, 25, 45, true, 3, 25.0f},
        {"strong pairs: the weakest member", 35, 60, 45, true, 3, 30.0f},
        {"a pair equal to PLIM passes", 35, 10, 45, true, 3, 10.0f},
        {"a pair below PLIM breaks at its higher level", 35, 9.99f, 45, false, 3, kUnwritten},
        {"the first pair below PLIM: level 2", 9.99f, 60, 45, false, 2, kUnwritten},
        {"a negative value is compared as it stands", 35, 60, -45, false, 3, kUnwritten},
    };
    for (const Case& c : cases) {
        Check k(5.0f, {{50, 1}, {40, 1}, {30, 1}}, {{{1, 2}, c.p12}, {{1, 3}, c.p13}, {{2, 3}, c.p23}});
        k.run(1, {1, 2, 3});
        EXPECT_EQ(k.COOK, c.cook) << c.what;
        EXPECT_EQ(CONCOM.IBRK, c.ibrk) << c.what;
        EXPECT_EQ(k.PSETVL, c.set_value) << c.what;
        EXPECT_EQ(k.ATMSVL, c.cook ? 3.0f : kUnwritten) << c.what;
    }
}

TEST(ConsistencyCheck, UnchangedLevelsKeepTheirRunningValues) {
    Check k(5.0f, {{50, 1}, {40, 1}, {30, 1}, {45, 1}}, {{{1, 2}, 35}, {{1, 3}, 25}, {{1, 4}, 70}, {{2, 4}, 80}});
    k.run(1, {1, 2, 3});
    ASSERT_TRUE(k.COOK);
    EXPECT_EQ(k.PSETVL, 25.0f);
    EXPECT_EQ(CONCOM.IBRK, 3);
    // Peak 1 changes behind the check's back: levels 1 and 2 are not looked at again, so the set
    // (1, 2, 4) takes its value and count below level 3 from the first call.
    k.xp[3] = 1.0f;
    k.xp[4] = 0.25f;
    k.run(3, {4});
    EXPECT_TRUE(k.COOK);
    EXPECT_EQ(k.PSETVL, 35.0f);  // the pair (1, 2); a fresh check would find the value 1
    EXPECT_EQ(k.ATMSVL, 3.0f);   // a fresh check would count 2.25
}

TEST(ConsistencyCheck, SetOfOneHasNoPairs) {
    for (const auto& [weight, atoms] : {std::pair{0.5f, 0.5f}, std::pair{3.01f, 1.0f}}) {
        Check k(2.0f, {{50, weight}}, {{{1, 1}, 1.0f}}, 1);
        k.run(1, {1});
        EXPECT_TRUE(k.COOK);
        EXPECT_EQ(k.PSETVL, 50.0f);
        EXPECT_EQ(k.ATMSVL, atoms);
        EXPECT_EQ(CONCOM.IBRK, 1);
    }
}

TEST(ConsistencyCheck, MultiplicityAndCapacityBreaksRunNothingAfterThem) {
    // Peak 2 is the repeated entry of peak 1.
    {
        Check k(5.0f, {{50, 1}, {50, 1}, {30, 1}});
        k.mulord = {2, -1, 1, 1, 1};
        k.run(1, {2, 3, 4});
        EXPECT_FALSE(k.COOK);
        EXPECT_EQ(CONCOM.IBRK, 1);
        EXPECT_EQ(k.PSETVL, kUnwritten);
        k.run(1, {1, 2, 3});
        EXPECT_TRUE(k.COOK);
        // out of order at level 3: levels 1 and 2 are checked and typed, the set is not
        k.PSETVL = kUnwritten;
        CONCOM.IBRK = 1;
        k.run(1, {1, 3, 2});
        EXPECT_FALSE(k.COOK);
        EXPECT_EQ(CONCOM.IBRK, 3);
        EXPECT_EQ(k.PSETVL, kUnwritten);
    }
    // Room for two atoms of the one type in a set of three: level 3 never fits.
    {
        Check k(5.0f, {{50, 1}, {40, 1}, {30, 1}});
        ELEMA.NCONST(1) = 2;
        k.run(1, {1, 2, 3});
        EXPECT_FALSE(k.COOK);
        EXPECT_EQ(CONCOM.IBRK, 3);  // levels 1 and 2 typed
        EXPECT_EQ(k.work.typing.table.ICAPKL(3, 3), 1);
        // Level 3 changed: the capacity break lies at the break level; the typing does not run
        // (it would mark peak 3, passed over, non-heavy in the typing of level 3).
        k.run(3, {4});
        EXPECT_FALSE(k.COOK);
        EXPECT_EQ(CONCOM.IBRK, 3);
        EXPECT_EQ(k.work.typing.table.ICAPKL(3, 3), 1);
        EXPECT_EQ(k.PSETVL, kUnwritten);
    }
}

TEST(ConsistencyCheck, BadSetsEndThroughTheInternalErrorPath) {
    Check k(5.0f, {{50, 1}});
    CONCOM.NEP = 21;
    EXPECT_THROW(k.run(1, {1}), InternalError);
    CONCOM.NEP = 3;
    EXPECT_THROW(k.run(1, {1, 2, 6}), InternalError);  // beyond the peaks
    CONCOM.IBRK = 4;
    EXPECT_THROW(k.run(1, {1, 2, 3}), InternalError);
}

}  // namespace
}  // namespace tormex::consistency_check_test

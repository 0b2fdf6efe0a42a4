// The size control of the heavy-atom set search, call by call as the search driver makes them:
// the first size from the heaviest group of types, the sizes that follow a pass with or without
// sets, the divisions over the heavy types, the stop test below a searched size, the end of the
// search, and the limit fraction kept in step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "search_listing_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/size_control.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::size_control_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

// The state a run hands to every control step; every test starts with a fresh one.
TORMEX_SAVED_LOCAL(SizeControlState, control);

struct Heavy {
    int32_t Z;
    int32_t per_asymmetric_unit;
};

// The fraction limit as asked: bounds, wanted pairs, and the pass it was asked for.
struct Query {
    float F1;
    float F2;
    int32_t IFPL;
    int32_t NCONS;
    int32_t LTHV;
};

class SizeControlTest : public ::testing::Test {
protected:
    FArray<int32_t, MXHEAV> NCOSTA;
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t NSTSXZ = 0;
    bool READY = false;
    std::vector<Query> queries;
    std::vector<float> answers;  // the fraction limit's answers in turn; the last one repeats

    void SetUp() override {
        reset_process_state();
        run_tables = CrossTables{};
        // P2_1/c: centrosymmetric, two stored operations, the second (-x, 1/2 + y, 1/2 - z)
        CRYSA.ICENT = 2;
        CRYSA.NSYMM = 2;
        CRYSA.IMULT = 4;
        CRYSA.NLATT = 1;
        CRYSA.TSYMM(2, 2) = 0.5f;
        CRYSA.TSYMM(3, 2) = 0.5f;
        PATDAT.PATAD = 25.0f;
        PATDAT.SCPAT = 0.01f;
        PATDAT.AMI2 = 1.9f;
        SYSTA.set_key_real(KeyWord::FRACIN, 0.5f);
        answers = {0.6f};
        queries.clear();
        XZ.fill(0.0f);
        NSTSXZ = 0;
        READY = false;
    }

    // Heavy types by falling Z, carbon after them.
    static void set_heavy(const std::vector<Heavy>& types) {
        ELEMA.LTHEAV = static_cast<int32_t>(types.size());
        ELEMA.NELMS = ELEMA.LTHEAV + 1;
        ELEMA.NHEAVY = 0;
        for (std::size_t t = 0; t < types.size(); ++t) {
            ELEMA.NCELLZ(t + 1) = types[t].Z;
            ELEMA.NASYMP(t + 1) = types[t].per_asymmetric_unit;
            ELEMA.NHEAVY += types[t].per_asymmetric_unit;
        }
        ELEMA.NCELLZ(ELEMA.NELMS) = 6;
        ELEMA.NASYMP(ELEMA.NELMS) = 20;
        ELEMA.HEAVYN = static_cast<float>(ELEMA.NHEAVY);
    }

    // The driver's start: sizes lo..hi open, every other closed.
    void open_sizes(int32_t lo, int32_t hi) {
        for (int32_t n = 1; n <= MXHEAV; ++n) NCOSTA(n) = n >= lo && n <= hi ? kSizeOpen : kSizeClosed;
    }

    // The best set of the table (the only one the control reads).
    void best_set(float score, float atoms, float min1 = 0.0f, float minav = 0.0f) {
        NSTSXZ = std::max(NSTSXZ, 1);
        const KeptSet best = kept_set(XZ, 1);
        best.score() = score;
        best.atom_count() = atoms;
        best.min1() = min1;
        best.min_av() = minav;
    }

    FractionLimitQuery recorder() {
        return [this](float F1, float F2, int32_t IFPL) {
            queries.push_back({F1, F2, IFPL, ELEMA.NCONS, ELEMA.LTHV});
            const std::size_t k = std::min(queries.size(), answers.size()) - 1;
            return answers[k];
        };
    }

    // One control step with the recording fraction limit.
    void step(int32_t NEWXZ) { EVALUX(control, XZ, NSTSXZ, NEWXZ, NCOSTA, READY, recorder(), PATDAT, ELEMA); }

    // The pass of the chosen size has run: the set-search step marks it searched.
    void searched() {
        for (int32_t n = 1; n <= MXHEAV; ++n)
            if (NCOSTA(n) == kSizeChosen) NCOSTA(n) = kSizeSearched;
    }

    std::vector<int32_t> division() const {
        std::vector<int32_t> d;
        for (int32_t t = 1; t <= ELEMA.LTHV; ++t) d.push_back(ELEMA.NCONST(t));
        return d;
    }
    std::vector<int32_t> states() const { return std::vector<int32_t>(NCOSTA.begin(), NCOSTA.end()); }

    static float fracin() { return SYSTA.key_real(KeyWord::FRACIN); }
};

using Division = std::vector<int32_t>;

// Hg (2 per asymmetric unit) and Cl (4), sizes 2..6: Cl's pair height is below 0.6 of Hg's, so the
// first pass takes Hg alone; after it the sizes grow to the whole content, then step down to 5, where
// the stop test compares the best set with what 2 Hg and 3 Cl lead one to expect.
TEST_F(SizeControlTest, HeavyGroupFirstThenTheWholeContentThenDown) {
    set_heavy({{80, 2}, {17, 4}});
    open_sizes(2, 6);
    answers = {0.6f, 0.7f};

    step(0);
    EXPECT_FALSE(READY);
    EXPECT_EQ(ELEMA.NCONS, 2);
    EXPECT_EQ(division(), Division({2}));
    EXPECT_EQ(ELEMA.LTHV, 1);
    EXPECT_EQ(ELEMA.NCONS1, 2);
    EXPECT_EQ(ELEMA.LT1, 1);
    EXPECT_EQ(NCOSTA(2), kSizeChosen);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].F1, 0.5f);
    EXPECT_EQ(queries[0].F2, 0.5f + 0.4f);
    EXPECT_EQ(queries[0].IFPL, 1000);
    EXPECT_EQ(queries[0].NCONS, 2) << "the pass is described before the fraction is asked for";
    EXPECT_EQ(queries[0].LTHV, 1);
    EXPECT_EQ(fracin(), 0.6f);

    searched();
    best_set(500.0f, 2.0f);
    step(3);
    EXPECT_FALSE(READY);
    EXPECT_EQ(ELEMA.NCONS, 6) << "MAXC 6, MINC 3";
    EXPECT_EQ(division(), Division({2, 4}));
    EXPECT_EQ(ELEMA.LTHV, 2);
    EXPECT_EQ(ELEMA.NCONS1, 2) << "the leading group stays";
    EXPECT_EQ(ELEMA.LT1, 1);
    EXPECT_EQ(NCOSTA(6), kSizeChosen);
    ASSERT_EQ(queries.size(), 2u) << "a lighter type takes part: the fraction is derived again";
    EXPECT_EQ(queries[1].F1, 0.6f);
    EXPECT_EQ(queries[1].LTHV, 2);
    EXPECT_EQ(fracin(), 0.7f);

    // The best set has 6 atoms, Min1/MinAv 0.8. Stop test: 8 Hg and 12 Cl in the cell, SUMINW =
    // (8 x 80 + 12 x 17)^2 = 844^2; 0.667 x 0.8 x 1e6 / 712336 = 0.749 lies above FRAC 0.7; the score
    // 1e6 is not above 1.9 x 712336.
    searched();
    best_set(1.0e6f, 6.0f, 80.0f, 100.0f);
    step(2);
    EXPECT_FALSE(READY);
    EXPECT_EQ(ELEMA.NCONS, 5) << "MXCDON 6, MAXC = MINC = 5";
    EXPECT_EQ(division(), Division({2, 3}));
    EXPECT_EQ(NCOSTA(5), kSizeChosen);
    EXPECT_NEAR(fracin(), 0.667f * 0.8e6f / 712336.0f, 1e-6f);
    EXPECT_EQ(queries.size(), 2u) << "no lighter type than before: no new fraction";

    // Sizes 4 and 3 remain; a best set of 2 atoms is below the size: no stop test, FRACIN stays.
    searched();
    best_set(1.0e6f, 2.0f, 80.0f, 100.0f);
    const float before = fracin();
    step(1);
    EXPECT_FALSE(READY);
    EXPECT_EQ(ELEMA.NCONS, 4);
    EXPECT_EQ(division(), Division({2, 2}));
    EXPECT_EQ(fracin(), before);
}

// The stop test at the step down from 6 to 5 of the run above: FRACIN from the best set's score,
// bounded below by the last derived fraction (0.7) and above by 1.2; the search ends when the score
// beats 1.9 SUMINW = 1353438.4. The Min1/MinAv ratio applies to sets of fewer than 20 atoms only.
TEST_F(SizeControlTest, StopTestBelowASearchedSize) {
    struct Case {
        const char* what;
        float score, atoms, min1, minav;
        float fracin;
        bool ready;
    };
    const float SUMINW = 712336.0f;
    const std::vector<Case> cases = {
        {"a weak set: FRACIN falls back to FRAC", 1.0e5f, 6, 80, 100, 0.7f, false},
        {"Min1/MinAv scales the score", 1.0e6f, 6, 80, 100, 0.667f * 0.8e6f / SUMINW, false},
        {"20 atoms carry no figures: the score itself", 1.0e6f, 20, 80, 100, 0.667f * 1.0e6f / SUMINW, false},
        {"MinAv 0 says nothing: the score itself", 1.0e6f, 6, 80, 0, 0.667f * 1.0e6f / SUMINW, false},
        {"FRACIN at most 1.2", 1.3e6f, 6, 100, 100, 1.2f, false},
        {"a good set ends the search", 1.36e6f, 6, 100, 100, 1.2f, true},
        {"the score just at 1.9 SUMINW does not", 1.9f * SUMINW, 6, 100, 100, 1.2f, false},
        {"a set of fewer atoms than the size: no test", 1.0e7f, 4, 100, 100, 0.7f, false},
    };
    for (const Case& c : cases) {
        SetUp();
        set_heavy({{80, 2}, {17, 4}});
        open_sizes(2, 6);
        answers = {0.6f, 0.7f};
        step(0);
        searched();
        best_set(500.0f, 2.0f);
        step(3);
        searched();
        best_set(c.score, c.atoms, c.min1, c.minav);
        step(2);
        ASSERT_EQ(ELEMA.NCONS, 5) << c.what;
        EXPECT_NEAR(fracin(), c.fracin, 1e-6f) << c.what;
        EXPECT_EQ(READY, c.ready) << c.what;
    }
}

// A pass that brings no set closes the open sizes above it; the next size is the largest open one
// below. Sizes 2..8 here: after Hg alone the division stops at the complete Cl, 6 atoms (the last
// heavy type takes no atoms beyond its count once MINC is reached), and 7 and 8 stay open until
// the pass of 6 brings nothing.
TEST_F(SizeControlTest, PassWithoutSetsClosesTheLargerSizes) {
    set_heavy({{80, 2}, {17, 4}});
    open_sizes(2, 8);
    step(0);
    EXPECT_EQ(ELEMA.NCONS, 2);
    searched();
    best_set(500.0f, 2.0f);
    step(3);
    EXPECT_EQ(ELEMA.NCONS, 6);
    EXPECT_EQ(division(), Division({2, 4}));
    EXPECT_EQ(NCOSTA(7), kSizeOpen);
    EXPECT_EQ(NCOSTA(8), kSizeOpen);
    searched();
    step(0);
    EXPECT_EQ(NCOSTA(7), kSizeClosed);
    EXPECT_EQ(NCOSTA(8), kSizeClosed);
    EXPECT_EQ(NCOSTA(6), kSizeSearched) << "a searched size stays searched";
    EXPECT_EQ(ELEMA.NCONS, 5);
    EXPECT_EQ(division(), Division({2, 3}));
    EXPECT_FALSE(READY);
}

// No open size left: the table's best set stands when it beats AMI2 Z(1)^2 IMULT^2 (1.9 x 6400 x 16
// = 194560; size 2 reported, nothing else changed); otherwise the search ends in one-atom starts.
TEST_F(SizeControlTest, NoSizeLeft) {
    struct Case {
        const char* what;
        int32_t sets;
        float score;
        int32_t NCONS;
    };
    const std::vector<Case> cases = {
        {"a set above the bar", 1, 194561.0f, 2},
        {"a set at the bar", 1, 194560.0f, 1},
        {"an empty table", 0, 1.0e9f, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        set_heavy({{80, 2}, {17, 4}});
        open_sizes(2, 6);
        step(0);
        searched();
        best_set(c.score, 2.0f);
        NSTSXZ = c.sets;
        // the pass of 2 brought nothing: 3..6 are closed and nothing is open
        const float before = fracin();
        const std::size_t asked = queries.size();
        step(0);
        EXPECT_TRUE(READY) << c.what;
        EXPECT_EQ(ELEMA.NCONS, c.NCONS) << c.what;
        EXPECT_EQ(ELEMA.LTHV, 1) << c.what;
        EXPECT_EQ(ELEMA.NCONST(1), c.NCONS == 1 ? 1 : 2) << c.what;
        EXPECT_EQ(NCOSTA(1), c.NCONS == 1 ? kSizeChosen : kSizeClosed) << c.what;
        EXPECT_EQ(fracin(), before) << c.what;
        EXPECT_EQ(queries.size(), asked) << c.what;
    }
}

// The first call with no size above 1 (the peaks hold at most one heavy atom): one-atom starts at
// once, and no fraction is derived.
TEST_F(SizeControlTest, NoSizeAboveOneAtTheFirstCall) {
    set_heavy({{80, 2}, {17, 4}});
    open_sizes(2, 1);
    step(0);
    EXPECT_TRUE(READY);
    EXPECT_EQ(ELEMA.NCONS, 1);
    EXPECT_EQ(ELEMA.NCONST(1), 1);
    EXPECT_EQ(ELEMA.LTHV, 1);
    EXPECT_TRUE(queries.empty());
    EXPECT_EQ(fracin(), 0.5f);
}

// The divisions of a later pass, with the sizes open after a first pass of 2:
// - one heavy type of 2 per asymmetric unit on half-weight sites, sizes 2..4: it takes all 4;
// - Hg 2, Pd 2, Cl 3 with a drop after Hg: the next type enters a boundary only when all of it fits
//   beside the atoms placed (4 + 3 <= 7, not <= 6); a boundary at a closed size walks back to an
//   open one, taking the last atoms back.
TEST_F(SizeControlTest, DivisionsOfALaterPass) {
    struct Case {
        const char* what;
        std::vector<Heavy> types;
        int32_t hi;
        std::vector<int32_t> closed;
        int32_t NCONS;
        Division division;
    };
    const std::vector<Case> cases = {
        {"one type beyond its count", {{80, 2}}, 4, {}, 4, {4}},
        {"the third type fits", {{80, 2}, {46, 2}, {17, 3}}, 7, {}, 7, {2, 2, 3}},
        {"the third type does not fit: stop at 4", {{80, 2}, {46, 2}, {17, 3}}, 6, {}, 4, {2, 2}},
        {"4 closed: back to 3", {{80, 2}, {46, 2}, {17, 3}}, 6, {4}, 3, {2, 1}},
    };
    for (const Case& c : cases) {
        SetUp();
        set_heavy(c.types);
        open_sizes(2, c.hi);
        step(0);
        ASSERT_EQ(ELEMA.NCONS, 2) << c.what;
        ASSERT_EQ(division(), Division({2})) << c.what;
        searched();
        for (int32_t n : c.closed) NCOSTA(n) = kSizeClosed;
        best_set(500.0f, 2.0f);
        step(1);
        EXPECT_EQ(ELEMA.NCONS, c.NCONS) << c.what;
        EXPECT_EQ(division(), c.division) << c.what;
        EXPECT_EQ(NCOSTA(c.NCONS), kSizeChosen) << c.what;
    }
}

// The first size: the heaviest group of types, counted up to the largest open size.
TEST_F(SizeControlTest, FirstSizeFromTheHeaviestGroup) {
    struct Case {
        const char* what;
        std::vector<Heavy> types;
        int32_t hi;
        int32_t NCONS;
        Division division;
        int32_t NCONS1, LT1;
    };
    const std::vector<Case> cases = {
        {"no drop between types: the whole content", {{80, 1}, {78, 2}, {74, 1}}, 6, 4, {1, 2, 1}, 0, 0},
        {"the group fills the largest size", {{80, 2}, {78, 5}}, 4, 4, {2, 2}, 0, 0},
        // a single atom ahead of a drop: the first pass takes every heavy atom up to the largest size
        {"one leading atom", {{80, 1}, {17, 2}}, 6, 3, {1, 2}, 1, 1},
        // the group of 3 Hg above the largest open size 2 is cut to it
        {"a group larger than the sizes", {{80, 3}, {17, 2}}, 2, 2, {2}, 2, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        set_heavy(c.types);
        open_sizes(2, c.hi);
        step(0);
        EXPECT_EQ(ELEMA.NCONS, c.NCONS) << c.what;
        EXPECT_EQ(division(), c.division) << c.what;
        EXPECT_EQ(ELEMA.NCONS1, c.NCONS1) << c.what;
        EXPECT_EQ(ELEMA.LT1, c.LT1) << c.what;
        EXPECT_FALSE(READY) << c.what;
    }

    // The first call opens every size between 2 and the largest open one.
    SetUp();
    set_heavy({{80, 2}, {17, 4}});
    open_sizes(2, 6);
    NCOSTA(4) = kSizeClosed;
    step(0);
    EXPECT_EQ(NCOSTA(4), kSizeOpen);
}

// The P1 method in a group whose second operation carries a translation of 1/2 searches even sizes
// only; the wanted pair count is 2000; with Hg leading alone the first pass takes all heavy atoms.
TEST_F(SizeControlTest, P1MethodClosesOddSizes) {
    struct Case {
        const char* what;
        int32_t ICENT, NSYMM;
        float t2x;  // translation of the second operation along x (y and z 0)
        bool odd_closed;
    };
    const std::vector<Case> cases = {
        {"P2_1: a 1/2 translation", 1, 2, 0.5f, true},
        {"a translation of -0.5 too", 1, 2, -0.5f, true},
        {"a translation of 0.1 is none", 1, 2, 0.1f, false},
        {"space group P1", 1, 1, 0.5f, false},
    };
    for (const Case& c : cases) {
        SetUp();
        SYSTC.set(RunSwitch::P1METH, true);
        CRYSA.ICENT = c.ICENT;
        CRYSA.NSYMM = c.NSYMM;
        CRYSA.TSYMM(1, 2) = c.t2x;
        CRYSA.TSYMM(2, 2) = 0.0f;
        CRYSA.TSYMM(3, 2) = 0.0f;
        set_heavy({{80, 2}, {17, 4}});
        open_sizes(2, 7);
        if (c.NSYMM * c.ICENT == 1) NCOSTA(1) = NCOSTA(2) = kSizeSearched;
        step(0);
        for (int32_t n : {3, 5, 7}) EXPECT_EQ(NCOSTA(n), c.odd_closed ? kSizeClosed : kSizeOpen) << c.what << " " << n;
        EXPECT_EQ(ELEMA.NCONS, 6) << c.what;
        EXPECT_EQ(division(), Division({2, 4})) << c.what;
        EXPECT_EQ(ELEMA.NCONS1, 2) << c.what;
        ASSERT_EQ(queries.size(), 1u) << c.what;
        EXPECT_EQ(queries[0].IFPL, 2000) << c.what;
    }

    // A group of 3 Hg at a closed odd size: the first pass takes 2, and the leading group shrinks
    // to the pass.
    SetUp();
    SYSTC.set(RunSwitch::P1METH, true);
    CRYSA.ICENT = 1;
    set_heavy({{80, 3}, {17, 2}});
    open_sizes(2, 5);
    step(0);
    EXPECT_EQ(NCOSTA(3), kSizeClosed);
    EXPECT_EQ(ELEMA.NCONS, 2);
    EXPECT_EQ(division(), Division({2}));
    EXPECT_EQ(ELEMA.NCONS1, 2);
    EXPECT_EQ(ELEMA.LT1, 1);
}

// In P1 the sizes 1 and 2 come searched; a leading group of 2 then has no open size at or below
// it and the first pass takes the smallest open size above it.
TEST_F(SizeControlTest, SpaceGroupP1WithAGroupOfTwo) {
    CRYSA.ICENT = 1;
    CRYSA.NSYMM = 1;
    CRYSA.IMULT = 1;
    set_heavy({{80, 2}, {17, 4}});
    open_sizes(3, 6);
    NCOSTA(1) = NCOSTA(2) = kSizeSearched;
    step(0);
    EXPECT_FALSE(READY);
    EXPECT_EQ(ELEMA.NCONS, 3);
    EXPECT_EQ(division(), Division({2, 1}));
    EXPECT_EQ(NCOSTA(3), kSizeChosen);
}

// No limit at any try: FRACIN goes down by 0.1 while above 0.29, asking at 0.5, 0.4, 0.3 and 0.2;
// the lowered value is kept as FRACIN and as the floor of the stop test.
TEST_F(SizeControlTest, FractionLoweredWhileNoLimitCanBeGiven) {
    set_heavy({{80, 2}, {17, 4}});
    open_sizes(2, 6);
    answers = {0.0f};
    step(0);
    std::vector<float> asked;
    for (const Query& q : queries) {
        asked.push_back(q.F1);
        EXPECT_NEAR(q.F2, q.F1 + 0.4f, 1e-6f);
    }
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_NEAR(asked[0], 0.5f, 1e-6f);
    EXPECT_NEAR(asked[1], 0.4f, 1e-6f);
    EXPECT_NEAR(asked[2], 0.3f, 1e-6f);
    EXPECT_NEAR(asked[3], 0.2f, 1e-6f);
    EXPECT_EQ(fracin(), asked[3]);

    // Cl joins at size 6: asked again from 0.2 (already at most 0.29: once only). Then the stop test
    // at 5 with a weak set gives FRACIN the floor, the last derived value.
    searched();
    best_set(500.0f, 2.0f);
    step(3);
    ASSERT_EQ(queries.size(), 5u);
    EXPECT_EQ(queries[4].F1, asked[3]);
    searched();
    SYSTA.set_key_real(KeyWord::FRACIN, 0.9f);
    best_set(10.0f, 6.0f, 1.0f, 1.0f);
    step(2);
    EXPECT_EQ(ELEMA.NCONS, 5);
    EXPECT_EQ(fracin(), asked[3]);
}

// The first call and the fractions belong to the run: after the start of a new run the same
// start gives the first run's figures (a first call, a fraction derived for Hg), not a later call.
TEST_F(SizeControlTest, SecondRunStartsAfresh) {
    auto first_run = [&] {
        queries.clear();
        NSTSXZ = 0;
        XZ.fill(0.0f);
        SYSTA.set_key_real(KeyWord::FRACIN, 0.5f);
        set_heavy({{80, 2}, {17, 4}});
        open_sizes(2, 6);
        step(0);
    };
    first_run();
    const std::vector<int32_t> first_states = states();
    const float first_fracin = fracin();
    EXPECT_EQ(ELEMA.NCONS, 2);
    searched();
    best_set(500.0f, 2.0f);
    step(3);
    ASSERT_EQ(ELEMA.NCONS, 6);

    // a new run: its records afresh and a state of its own
    test::holva::fresh_run_records();
    control = SizeControlState{};
    first_run();
    EXPECT_EQ(ELEMA.NCONS, 2);
    EXPECT_EQ(division(), Division({2}));
    EXPECT_EQ(ELEMA.LT1, 1);
    EXPECT_EQ(states(), first_states);
    EXPECT_EQ(queries.size(), 1u) << "the fraction is derived again for the heaviest type";
    EXPECT_EQ(fracin(), first_fracin);
}

// With FRALIM itself: the pass described before the fraction is asked for (levels of Hg, 1 cross
// vector in a set of 2), and a table too sparse for any limit lowering FRACIN to 0.2 silently.
TEST_F(SizeControlTest, WithTheCrossTable) {
    struct Case {
        const char* what;
        float pair_value;
        float fracin;
        test::holva::Lines lis2;
    };
    // 45 pairs of 10 entries; the level of 0.5 is 25 + 0.01 x 6400 x 0.5 = 57
    const std::vector<Case> cases = {
        {"45 pairs, 1000 wanted: F1", 200.0f, 0.5f,
         {"       F      FPT      IPT", "     0.000     0.000        45", "     0.500    57.000        45",
          "     0.550    60.200        45", "     0.600    63.400        45", "     0.650    66.600        45",
          "     0.700    69.800        45", "     0.750    73.000        45", "     0.800    76.200        45",
          "     0.850    79.400        45", "     0.900    82.600        45", "       NCRH     IFPL",
          "         1      1000", "       F1       F2      FRAC", "     0.500     0.900     0.500"}},
        {"no pair above the zero level", 25.0f, 0.2f, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        test::TempWorkDir dir;
        set_heavy({{80, 2}, {17, 4}});
        open_sizes(2, 6);
        CROS2.NPCT = 10;
        CROS2.P1X2.fill(c.pair_value);
        const test::holva::HolvaRun r =
            test::holva::run_with_listings([&] { EVALUX(control, XZ, NSTSXZ, 0, NCOSTA, READY, CROS2, PATDAT,
                                                        ELEMA); });
        ASSERT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(ELEMA.NCONS, 2) << c.what;
        EXPECT_NEAR(fracin(), c.fracin, 1e-6f) << c.what;
        EXPECT_EQ(r.lis2, c.lis2) << c.what;
    }
}

}  // namespace
}  // namespace tormex::size_control_test

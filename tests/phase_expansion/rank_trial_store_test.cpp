// The store of the trial phase sets: the threshold chosen at the reset, rejection by the integer
// mean difference with the wrap at 180 degrees, the trial numbered 1, the freed slot taken over by
// the next trial, the cap of 1000 phases, a trial that handed over no phase, and the error stop
// after 25 accepted trials.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "phase_expansion/trial_store.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "test_support.hpp"
#include "trial_fixtures.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::rank_trial_store_test {
namespace {

using test::DafomsCall;
using test::dafoms_calls;

const TrialStoreCalls kCalls{&test::record_reflection, &test::record_discard};

class TrialStore : public test::ListingStageTest {
protected:
    void SetUp() override {
        test::ListingStageTest::SetUp();
        dafoms_calls.clear();
        test::gelmor_run().crystal.ICENT = 2;
    }

    std::unique_ptr<TrialPhaseStore> store = std::make_unique<TrialPhaseStore>();

    void reset() { reset_trials(*store, test::gelmor_run().settings, test::gelmor_run().crystal); }

    // Hands over the phases of trial `number` and ends it; returns what the end call gives.
    int32_t trial(int32_t number, const std::vector<int32_t>& phases) {
        for (int32_t p : phases) take_trial_phase(*store, number, p);
        return end_trial(*store, kCalls, figure_tables(test::gelmor_run()));
    }

    // n phases of `base`, the first `bumped` of them raised by `by`.
    static std::vector<int32_t> phases(int n, int32_t base, int bumped = 0, int32_t by = 0) {
        std::vector<int32_t> v(static_cast<std::size_t>(n), base);
        for (int i = 0; i < bumped; ++i) v[static_cast<std::size_t>(i)] += by;
        return v;
    }
};

TEST_F(TrialStore, IntegerMeanDifferenceAgainstTheThreshold) {
    test::gelmor_run().crystal.ICENT = 1;  // threshold 10
    reset();
    EXPECT_EQ(trial(1, phases(10, 0)), 1);
    // 9.9 degrees on average: 99 over 10 phases, integer mean 9 -> a repeat.
    EXPECT_EQ(trial(2, phases(10, 0, 9, 11)), kTrialRepeated);
    ASSERT_EQ(dafoms_calls.size(), 1u);
    const DafomsCall& d = dafoms_calls[0];
    EXPECT_EQ(d.INCODE, 0);
    EXPECT_EQ(d.EL, 0.0f);
    EXPECT_EQ(d.IPH, 0);
    EXPECT_EQ(d.WS, 0.0f);
    EXPECT_EQ(d.E1, 0.0f);
    EXPECT_EQ(d.IREFL, 0);
    EXPECT_EQ(d.ILINK, -1);
    // 10.5 degrees on average: 105 over 10, integer mean 10 -> accepted under its own number.
    EXPECT_EQ(trial(3, phases(10, 0, 5, 21)), 3);
    EXPECT_EQ(dafoms_calls.size(), 1u);
    EXPECT_EQ(store->PHCOM2.JSOL, 3);
}

TEST_F(TrialStore, DifferencesWrapAtHalfACircle) {
    struct Case {
        const char* what;
        int32_t first, second;
        bool repeat;  // with the centrosymmetric threshold 15
    };
    const Case cases[] = {
        {"350 against 0 counts 10", 0, 350, true},
        {"0 against 350 counts 10", 350, 0, true},
        {"200 against 10 counts 170", 10, 200, false},
        {"180 apart counts 180", 0, 180, false},
        {"14 apart, just below", 100, 114, true},
        {"15 apart, at the threshold", 100, 115, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dafoms_calls.clear();
        reset();
        EXPECT_EQ(trial(1, phases(4, c.first)), 1);
        EXPECT_EQ(trial(2, phases(4, c.second)), c.repeat ? kTrialRepeated : 2);
        EXPECT_EQ(dafoms_calls.size(), c.repeat ? 1u : 0u);
    }
}

TEST_F(TrialStore, ThresholdChosenAtTheReset) {
    struct Case {
        int32_t icent;
        bool expand;
        int32_t maxdif;
    };
    // 12 degrees apart: a repeat with 15, a new solution with 10.
    for (const Case& c : {Case{2, false, 15}, Case{1, false, 10}, Case{2, true, 10}}) {
        SCOPED_TRACE(c.icent * 10 + c.expand);
        test::gelmor_run().crystal.ICENT = c.icent;
        test::gelmor_run().settings.treat_as_p1 = c.expand;
        reset();
        EXPECT_EQ(store->PHCOM2.MAXDIF, c.maxdif);
        EXPECT_EQ(trial(1, phases(3, 40)), 1);
        EXPECT_EQ(trial(2, phases(3, 52)), c.maxdif == 15 ? kTrialRepeated : 2);
    }
}

TEST_F(TrialStore, TrialOneAlwaysAcceptedAndFreedSlotTakenOver) {
    reset();
    EXPECT_EQ(trial(5, phases(3, 0)), 5);
    // The trial numbered 1 is not compared, though it repeats slot 1.
    EXPECT_EQ(trial(1, phases(3, 0)), 1);
    EXPECT_EQ(store->PHCOM2.JSOL, 3);
    // A repeat leaves slot 3 free; the next trial is written over it and kept there.
    EXPECT_EQ(trial(2, phases(3, 5)), kTrialRepeated);
    EXPECT_EQ(trial(3, {90, 100, 110}), 3);
    EXPECT_EQ(store->PHC2PC.IPH(1, 3), 90);
    EXPECT_EQ(store->PHC2PC.IPH(3, 3), 110);
    // Slot 3 is compared like any other: a repeat of trial 3 only is found there.
    EXPECT_EQ(trial(4, {95, 100, 110}), kTrialRepeated);
    EXPECT_EQ(dafoms_calls.size(), 2u);
    // A reset forgets every accepted trial.
    reset();
    EXPECT_EQ(store->PHCOM2.JSOL, 1);
    EXPECT_EQ(trial(6, {95, 100, 110}), 6);
    EXPECT_EQ(trial(7, phases(3, 0)), 7);
}

TEST_F(TrialStore, PhasesPastTheThousandthAreNotKept) {
    reset();
    EXPECT_EQ(trial(1, phases(1000, 0)), 1);
    std::vector<int32_t> longer = phases(1000, 0);
    longer.resize(1500, 180);  // differ only beyond the kept phases
    EXPECT_EQ(trial(2, longer), kTrialRepeated);
    std::vector<int32_t> differs = phases(1000, 0, 1000, 20);
    differs.resize(1400, 0);
    EXPECT_EQ(trial(3, differs), 3);
    EXPECT_EQ(store->PHC2PC.IPH(1000, 2), 20);
}

// A trial that handed over no phase is never taken for the trial before it: rejected with the
// discard call, also as the first trial after a reset, and the numbering goes on in step.
TEST_F(TrialStore, TrialWithoutPhasesIsRejected) {
    reset();
    EXPECT_EQ(trial(1, {}), kTrialRepeated);
    EXPECT_EQ(store->PHCOM2.JSOL, 1);
    EXPECT_EQ(trial(1, phases(2, 0)), 1);
    EXPECT_EQ(trial(2, {}), kTrialRepeated);  // not judged under the number 1 of the trial before
    EXPECT_EQ(dafoms_calls.size(), 2u);
    EXPECT_EQ(store->PHCOM2.JSOL, 2);
    EXPECT_EQ(trial(3, phases(2, 90)), 3);
    EXPECT_EQ(store->PHC2PC.IPH(1, 2), 90);
}

TEST_F(TrialStore, PhaseAfterTwentyFiveAcceptedTrialsEndsTheRun) {
    test::ScriptedConsole console;
    int32_t last = 0;
    test::gelmor_run().crystal.ICENT = 1;  // threshold 10; trials 14 degrees apart (at least 24 across 360) are all new
    const int status = run_program([&last, this] {
        reset();
        for (int32_t t = 1; t <= 25; ++t) last = trial(t, {t * 14, t * 14});
        take_trial_phase(*store, 26, 0);
    });
    EXPECT_EQ(last, 25);
    EXPECT_TRUE(dafoms_calls.empty());
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR :  To much solutions stored"})) << console.output();
}

TEST_F(TrialStore, AFreshStoreStartsEmpty) {
    reset();
    EXPECT_EQ(trial(1, phases(2, 30)), 1);
    store = std::make_unique<TrialPhaseStore>();
    EXPECT_EQ(store->PHCOM2.JSOL, 1);
    EXPECT_EQ(store->PHCOM2.NPH, 0);
    EXPECT_EQ(store->PHC2PC.IPH(1, 1), 0);
    // Without a reset call the store takes a first trial into slot 1.
    EXPECT_EQ(trial(1, phases(2, 30)), 1);
    EXPECT_EQ(store->PHC2PC.IPH(2, 1), 30);
}

}  // namespace
}  // namespace tormex::rank_trial_store_test

// The run that the stage tests hand to the stages they call one by one. A test that starts from a
// fresh process (reset_process_state) gets a fresh run with it, as every GELMOR call makes its own;
// a test that runs GELMOR whole gets the run GELMOR makes.
#pragma once

#include <memory>

#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "runtime/process_state.hpp"

namespace tormex::test {

struct StageTestRun {
    std::unique_ptr<GelmorRun> run;
};
TORMEX_SAVED(StageTestRun, STAGE_TEST_RUN);

// A run with the crystal data the test has loaded so far as the run's own.
inline std::unique_ptr<GelmorRun> made_run() {
    auto run = std::make_unique<GelmorRun>();
    run->crystal = CRYSA;
    return run;
}

// The run of the current test, made at its first use after the process state was reset.
inline GelmorRun& gelmor_run() {
    std::unique_ptr<GelmorRun>& r = STAGE_TEST_RUN.run;
    if (!r) r = made_run();
    return *r;
}

// A new run in place of the current one, as the next GELMOR call would make.
inline GelmorRun& fresh_gelmor_run() {
    STAGE_TEST_RUN.run = made_run();
    return *STAGE_TEST_RUN.run;
}

// A new run that starts from the reflection table of the current one (its working record DIFTA):
// the next figure-of-merit pass over the same table.
inline GelmorRun& fresh_gelmor_run_on_same_table() {
    auto next = made_run();
    next->DIFTA = gelmor_run().DIFTA;
    next->settings = gelmor_run().settings;
    STAGE_TEST_RUN.run = std::move(next);
    return *STAGE_TEST_RUN.run;
}

// The crystal data the test has set up taken into its run, as the entry takes the loaded data.
inline void take_crystal() { gelmor_run().crystal = CRYSA; }

}  // namespace tormex::test

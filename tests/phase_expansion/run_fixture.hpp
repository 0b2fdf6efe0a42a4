// The run that the stage tests hand to the stages they call one by one. A test that starts from a
// fresh process (reset_process_state) gets a fresh run with it, as every GELMOR call makes its own;
// a test that runs GELMOR whole gets the run GELMOR makes.
#pragma once

#include <memory>

#include "phase_expansion/gelmor_run.hpp"
#include "runtime/process_state.hpp"

namespace tormex::test {

struct StageTestRun {
    std::unique_ptr<GelmorRun> run;
};
TORMEX_SAVED(StageTestRun, STAGE_TEST_RUN);

// The run of the current test, made at its first use after the process state was reset.
inline GelmorRun& gelmor_run() {
    std::unique_ptr<GelmorRun>& r = STAGE_TEST_RUN.run;
    if (!r) r = std::make_unique<GelmorRun>();
    return *r;
}

// A new run in place of the current one, as the next GELMOR call would make.
inline GelmorRun& fresh_gelmor_run() {
    STAGE_TEST_RUN.run = std::make_unique<GelmorRun>();
    return *STAGE_TEST_RUN.run;
}

// A new run that starts from the reflection table of the current one (its working record DIFTA):
// the next figure-of-merit pass over the same table.
inline GelmorRun& fresh_gelmor_run_on_same_table() {
    auto next = std::make_unique<GelmorRun>();
    next->DIFTA = gelmor_run().DIFTA;
    STAGE_TEST_RUN.run = std::move(next);
    return *STAGE_TEST_RUN.run;
}

}  // namespace tormex::test

// The run object of the translation verification for the tests of its steps: one per test, made
// afresh wherever a test starts a fresh process (the step functions take it as DUNSEL hands it to
// them).
#pragma once

#include <memory>

#include "translation/verification_program.hpp"
#include "translation/verification_records.hpp"

namespace tormex::test::translation {

inline std::unique_ptr<DunselRun>& dunsel_run_slot() {
    static std::unique_ptr<DunselRun> run;
    return run;
}

// A fresh run for the test, in place of the one before.
inline DunselRun& new_dunsel_run() {
    dunsel_run_slot() = std::make_unique<DunselRun>();
    return *dunsel_run_slot();
}

// The run of the current test.
inline DunselRun& dunsel_run() {
    if (!dunsel_run_slot()) new_dunsel_run();
    return *dunsel_run_slot();
}

}  // namespace tormex::test::translation

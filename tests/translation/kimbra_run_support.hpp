// The run object of the translation search for the tests of its steps: one per test, made afresh
// wherever a test starts a fresh process (the step functions take it as KIMBRA hands it to them).
#pragma once

#include <memory>

#include "translation/translation_records.hpp"

namespace tormex::test::translation {

inline std::unique_ptr<KimbraRun>& kimbra_run_slot() {
    static std::unique_ptr<KimbraRun> run;
    return run;
}

// A fresh run for the test, in place of the one before.
inline KimbraRun& new_kimbra_run() {
    kimbra_run_slot() = std::make_unique<KimbraRun>();
    return *kimbra_run_slot();
}

// The run of the current test.
inline KimbraRun& kimbra_run() {
    if (!kimbra_run_slot()) new_kimbra_run();
    return *kimbra_run_slot();
}

}  // namespace tormex::test::translation

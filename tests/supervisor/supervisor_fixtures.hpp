// Shared pieces of the supervisor tests: a whole run of the program in the test's working
// directory, and small file fixtures.
#pragma once

#include <string>

#include "kernel/program_entry.hpp"
#include "line_checks.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace tormex::test {

// A complete crystal input for the compound TEST1.
inline const char* const kCrysin =
    "CRYSIN    TEST1\n"
    "CELL       7.00000   8.00000   9.00000  90.00000  95.00000  90.00000\n"
    "CELLSD     0.00100   0.00100   0.00100   0.00000   0.01000   0.00000\n"
    "SPGR      P 21/C\n"
    "FORMUL    C     10.00 H     12.00 O      2.00\n"
    "Z                  4\n"
    "WAVE      MO\n"
    "END\n";

// A run log of TEST1 whose last run was run 7.
inline const char* const kRunLog7 =
    "QMLOG TEST1   DATA FILE    DO NOT DESTROY\n"
    "-\n"
    "QMSTART  0  RUN   6 Call TORMEX  TEST1  CRYSDA\n"
    "QMSTART  0  RUN   7 Call TORMEX  TEST1  CRYSDA\n"
    "END\n"
    "END\n";

// Runs the program once, as the process entry does, with the job record (none when empty) and
// the console answers given.
inline int run_job(const std::string& job) {
    if (!job.empty()) write_file(std::filesystem::current_path() / "qmjob", job + "\n");
    return run_program(&TORMEX);
}

}  // namespace tormex::test

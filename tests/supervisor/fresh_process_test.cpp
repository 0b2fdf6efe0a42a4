// The supervisor's saved state belongs to the process state: after a reset a job runs exactly as
// the first job of a new process, whatever ran before it. And the option and keyword tables reach
// the routines as views, so a count beyond the table handed over is caught inside the routine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/script_interpreter.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::fresh_process_test {
namespace {

using namespace test;

struct Job {
    const char* job;
    bool crystal_input;
    bool run_log;
    const char* answers;
};

struct Outcome {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines run_log;
};

// One job in a directory of its own, started from a fresh process state.
Outcome run_as_new_process(const Job& j) {
    reset_process_state();
    TempWorkDir dir;
    ScriptedConsole console(j.answers);
    if (j.crystal_input) write_file(dir.path() / "crysin", kCrysin);
    if (j.run_log) write_file(dir.path() / "qmlog", kRunLog7);
    Outcome o;
    o.status = run_job(j.job);
    o.console = console.lines();
    o.lis1 = read_lines(dir.path() / "lis1");
    o.run_log = read_lines(dir.path() / "qmlog");
    return o;
}

// Each job leaves saved state behind (call counters, the loaded script range, listings started,
// crystal data loaded, the automatic-run line moved to the listing, chosen options); run again
// after the others, in the opposite order, every job gives what it gave before.
TEST(FreshProcess, EveryJobRunsAsTheFirstOfAProcess) {
    const Job jobs[] = {
        {"TEST1 CRYSDA", true, false, ""},  // crystal data, then the end of the run
        {"TEST1", false, true, ""},         // help pages, the quit at the end of the input
        {"ORIENT 5", false, false, "abc\n"},  // the first code prompt, then ORIENT without models
        {"TEST1 HOLVA 8", true, true, ""},  // the whole Patterson road up to its first program
        {"TEST1 FFT", true, true, "Y\n"},   // an interactive option and its question
    };
    std::vector<Outcome> first;
    for (const Job& j : jobs) first.push_back(run_as_new_process(j));
    for (int k = static_cast<int>(std::size(jobs)) - 1; k >= 0; --k) {
        const Job& j = jobs[k];
        SCOPED_TRACE(j.job);
        const Outcome again = run_as_new_process(j);
        const Outcome& before = first[static_cast<std::size_t>(k)];
        EXPECT_EQ(again.status, before.status);
        EXPECT_EQ(again.console, before.console) << joined(again.console);
        EXPECT_EQ(again.lis1, before.lis1);
        EXPECT_EQ(again.run_log, before.run_log);
    }
    // the jobs took different roads, so the comparison covers more than one path
    EXPECT_NE(first[0].console, first[1].console);
}

TEST(OptionTableViews, CountBeyondTheTableIsCaughtInsideTheRoutine) {
    TempWorkDir dir;
    ScriptedConsole console("Y\nY\n");
    // A word that is no reserved or help word is looked up in all LITAM options.
    start_dialog_state.XXX = "ABC";
    EXPECT_THROW(check_word(LITA.flat().sub(1, 10), kOptionCount), InternalError);
    // An answer that ends the question is looked up in the caller's list with the caller's count.
    XHELP();
    const FArray<FStr<6>, 1> list = {"MCELL"};
    int32_t KEND = 0;
    EXPECT_NO_THROW(QMHELP(201.3f, 201.3f, 201.5f, list, 1, KEND));
    EXPECT_THROW(QMHELP(201.3f, 201.3f, 201.5f, list, 2, KEND), InternalError);
}

}  // namespace
}  // namespace tormex::fresh_process_test

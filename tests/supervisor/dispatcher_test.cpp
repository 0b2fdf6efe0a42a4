// The program unit and the dispatcher: the version text, the queue words that start, stop or
// refuse, and main programs that are missing or never take their name off the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "line_checks.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace tormex::dispatcher_test {
namespace {

using test::file_exists;
using test::read_lines;
using test::contains;
using test::Lines;

std::vector<std::string> ran;  // the main programs that ran, in order

void fake_qmmain() {
    KEPROG("QMMAIN");
    ran.push_back("QMMAIN");
    KEPROX();
}
void fake_zebo() {
    KEPROG("ZEBO");
    ran.push_back("ZEBO");
    KEPROX();
}
void forgets_its_start() { ran.push_back("VOZO"); }

void register_fakes() {
    find_main_program("QMMAIN")->run = &fake_qmmain;
    find_main_program("ZEBO")->run = &fake_zebo;
    find_main_program("VOZO")->run = &forgets_its_start;
    // a program whose entry is empty, as it is before the program is built
    find_main_program("KIMBRA")->run = nullptr;
}

TEST(ProgramUnit, VersionTextAndStartValues) {
    EXPECT_EQ(kVersionText.size(), 36u);
    EXPECT_EQ(kVersionText, " version 1.0      updt 14 Dec. 2026 ");
    // The first call stores the version and the temperature-factor model, then enters the
    // dispatcher, which ends this run at once for lack of a job (the console is empty).
    test::TempWorkDir dir;
    test::ScriptedConsole console("");
    run_program(&TORMEX);
    EXPECT_EQ(SYSTB.DATUM, kVersionText);
    EXPECT_EQ(XDATX.KEYT, 1);
    EXPECT_NE(console.output().find(" ========== TORMEX ==========      version 1.0      updt 14 Dec. 2026"),
              std::string::npos);
}

struct QueueCase {
    const char* name;
    const char* queue;  // qmsyst as written; nullptr: no file
    int status;
    Lines ran;
    const char* screen_line;  // a line the console must show, or ""
};

void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class Dispatcher : public ::testing::TestWithParam<QueueCase> {};

TEST_P(Dispatcher, RunsTheQueue) {
    const QueueCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console("");
    register_fakes();
    ran.clear();
    if (c.queue != nullptr) test::write_file(dir.path() / "qmsyst", c.queue);
    const int status = run_program(&run_queue);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ran, c.ran);
    if (*c.screen_line != '\0') {
        EXPECT_TRUE(contains(console.lines(), c.screen_line)) << console.output();
    }
    EXPECT_EQ(file_exists(dir.path() / "qmstop"), c.status == kExitErrorStop);
    EXPECT_FALSE(file_exists(dir.path() / "qmsyst"));  // a work file of the run, always removed
}

INSTANTIATE_TEST_SUITE_P(
    Queue, Dispatcher,
    ::testing::Values(
        QueueCase{"Stop", "STOP\n", kExitNormal, {}, ""},
        QueueCase{"Empty", "", kExitNormal, {}, ""},
        QueueCase{"Missing", nullptr, kExitErrorStop, {}, " ERROR : No qmsyst file = error ..."},
        QueueCase{"LowerCase", "qmmain\nSTOP\n", kExitErrorStop, {}, " ERROR : qmsyst file error ..."},
        QueueCase{"LeadingBlank", " QMMAIN\nSTOP\n", kExitErrorStop, {}, " ERROR : qmsyst file error ..."},
        QueueCase{"CrystalDataIsNoMainProgram", "CRYSDA\nSTOP\n", kExitErrorStop, {}, " ERROR : qmsyst file error ..."},
        QueueCase{"SixCharactersCount", "QMMAINX\nSTOP\n", kExitNormal, {"QMMAIN"}, ""},
        // after the first program the queue holds 80-column records, and still dispatches
        QueueCase{"Sequence", "QMMAIN  \nZEBO    \nQMMAIN\nSTOP\n", kExitNormal, {"QMMAIN", "ZEBO", "QMMAIN"}, ""},
        QueueCase{"NotBuilt", "QMMAIN\nKIMBRA\nSTOP\n", kExitErrorStop, {"QMMAIN"},
                  " ERROR : Main program KIMBRA is not part of this version of TORMEX"},
        QueueCase{"NoStartStep", "VOZO\nSTOP\n", kExitErrorStop, {"VOZO"},
                  " ERROR : Main program VOZO returned without its start step"}),
    [](const ::testing::TestParamInfo<QueueCase>& i) { return std::string(i.param.name); });

// The unknown head record is shown as the last input record of the error stop.
TEST(DispatcherErrors, UnknownWordShowsTheRecord) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("");
    test::write_file(dir.path() / "qmsyst", "qmmain\nSTOP\n");
    EXPECT_EQ(run_program(&run_queue), kExitErrorStop);
    const Lines qmstop = read_lines(dir.path() / "qmstop");
    EXPECT_TRUE(contains(qmstop, " ERROR : qmsyst file error ...")) << console.output();
    EXPECT_TRUE(contains(qmstop, "qmmain")) << console.output();
}

}  // namespace
}  // namespace tormex::dispatcher_test

// The listings reach the disk at every flush of the spools, while the run goes on: appended, not
// rewritten; a killed run leaves what was flushed; the console copy lis4 stays the previous run's
// until the orderly end.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/end_of_run.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::listing_write_through_test {
namespace {

using test::read_lines;
using Lines = std::vector<std::string>;

// The start of a run as the supervisor makes it: the spooler and its first flush, then lis1 and
// lis2 on disk.
void start_run_with_listings() {
    WR24();
    WR24();
    int32_t KINQ = 0;
    FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(unit::kLis2, "LIS2", Form::Formatted, Access::Output, KINQ);
}

void append_to_file(const char* name, const std::string& line) {
    std::ofstream f(name, std::ios::app);
    f << line << '\n';
}

// A main program that looks at its own listings on disk between flushes.
TEST(ListingWriteThrough, ListingsOnDiskAtEveryFlush) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "lis4", "LIS4 OLD\n");
    Lines lis1_first, lis2_first, lis1_second, lis3_during, lis4_during;
    const int status = run_program([&] {
        start_run_with_listings();
        listing(" cycle 1  R = 0.412");
        screen(" cycle 1 done");
        aux(" cycle 1 details");
        put_line(unit::kLis3, " R 0.412");
        WR24();
        lis1_first = read_lines("lis1");
        lis2_first = read_lines("lis2");
        lis3_during = read_lines("lis3");
        lis4_during = read_lines("lis4");

        // a line put into the file behind the run's back stays: a flush appends, never rewrites
        append_to_file("lis1", "(outside)");
        listing(" cycle 2  R = 0.305");
        listing(" not flushed yet");
        WR24();
        put_line(unit::kLis1, " after the last flush");
        lis1_second = read_lines("lis1");
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(lis1_first, (Lines{" cycle 1  R = 0.412", "!  cycle 1 done"}));
    EXPECT_EQ(lis2_first, (Lines{" cycle 1 details", " cycle 1  R = 0.412", "!  cycle 1 done"}));
    ASSERT_FALSE(lis3_during.empty());
    EXPECT_EQ(lis3_during.back(), " R 0.412");
    EXPECT_EQ(lis4_during, Lines{"LIS4 OLD"});  // the previous run's console copy, untouched
    EXPECT_EQ(lis1_second, (Lines{" cycle 1  R = 0.412", "!  cycle 1 done", "(outside)", " cycle 2  R = 0.305",
                                  " not flushed yet"}));
    // the end of the process writes what came into lis1 after the last flush
    EXPECT_EQ(read_lines(dir.path() / "lis1").back(), " after the last flush");
}

// A run killed in the middle leaves the listings of its last flush; what was not flushed yet is
// lost with the process.
TEST(ListingWriteThroughDeathTest, KilledRunLeavesItsListings) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    EXPECT_EXIT(
        {
            start_run_with_listings();
            listing(" phase set 17 of 40");
            screen(" still working");
            WR24();
            listing(" never flushed");
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(read_lines(dir.path() / "lis1"), (Lines{" phase set 17 of 40", "!  still working"}));
    EXPECT_EQ(read_lines(dir.path() / "lis2"), (Lines{" phase set 17 of 40", "!  still working"}));
}

// A quit after the listings were written through leaves lis1 and lis2 of the run and the
// previous run's lis4, as before.
TEST(ListingWriteThrough, QuitKeepsThePreviousConsoleCopy) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "lis4", "LIS4 OLD\n");
    const int status = run_program([] {
        start_run_with_listings();
        screen(" Quit");
        quit_stop();
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(read_lines(dir.path() / "lis4"), Lines{"LIS4 OLD"});
    EXPECT_EQ(read_lines(dir.path() / "lis1"), Lines{"!  Quit"});
}

}  // namespace
}  // namespace tormex::listing_write_through_test

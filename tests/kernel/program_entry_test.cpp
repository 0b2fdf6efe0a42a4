// A short scripted main program run through the program entry, ended through an error stop, an
// orderly end and a numeric stop code; and the entry's restart loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/end_of_run.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::program_entry_test {
namespace {

using test::file_exists;
using test::read_lines;
using Lines = std::vector<std::string>;

enum class Ending { ErrorStop, OrderlyEnd, StopCode };

// What a supervisor and one main program do with the kernel, in miniature.
void scripted_run(Ending ending) {
    WR24();
    SYSTB.PROGNM = "QMSTART";
    SYSTB.PROSNM = "QMSTIN";
    KERASE("QMSTOP");
    SYSTB.CCODE = "TEST1";
    QMJOBX.LITJ(1) = "TEST1";
    QMJOBX.LITJ(2) = "QMMAIN";
    SYSTA.kstat(StatusWord::IRUN) = 4;
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    put_line(9, " Start structure solution for compound TEST1");
    FILINQ(1, "QMSYST", Form::Formatted, Access::Output, KINQ);
    put_line(1, "QMMAIN");
    put_line(1, "STOP");
    FILCLO(1, Disposition::Keep);
    FILINQ(3, "CRYSDA", Form::Formatted, Access::Output, KINQ);
    put_line(3, "CRYSDA    TEST1");
    FILCLO(3, Disposition::Keep);
    put_line(9, " Use default parameters? (Y/N)");
    FStr<80> answer;
    WININP(answer);
    put_line(8, " answer " + answer.trimmed());
    SYSTB.PROSNM = "";

    SYSTB.PROGNM = "QMMAIN";
    WR24();
    put_line(24, " R2 =  0.250");
    put_line(8, " $TE R2     0.250");
    put_line(25, " R2 0.250");
    SYSTB.CHIN = "ATOM C99 0.1 0.2 0.3";
    switch (ending) {
        case Ending::ErrorStop:
            KERROR("Too many atoms", -6, "ATOMIN");
        case Ending::OrderlyEnd:
            QMEXIT();
        case Ending::StopCode:
            stop_code(27);
    }
}

const std::string kStopLine = " ERROR STOP IN QMMAIN" + std::string(19, ' ') + "MODULE ATOMIN";

TEST(ProgramEntry, ScriptedRunEndsInErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("y\n");
    test::write_file(dir.path() / "qmstop", "QMSTOP  error stop in RUN   3  for CCODE = TEST1\n");  // stale
    const int status = run_program([] { scripted_run(Ending::ErrorStop); });
    EXPECT_EQ(status, kExitErrorStop);

    const Lines out = console.lines();
    const Lines tail = {"", " ERROR : Too many atoms", kStopLine, " ERROR NUMBER   -6", " ERROR : INPUT DATA INCORRECT",
                        " ERROR : LAST INPUT RECORD WAS:", "ATOM C99 0.1 0.2 0.3", "", " End of TORMEX for TEST1  -  bye-bye",
                        ""};
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(Lines(out.end() - static_cast<long>(tail.size()), out.end()), tail);

    const Lines qmstop = read_lines(dir.path() / "qmstop");
    ASSERT_GE(qmstop.size(), 10u);
    EXPECT_EQ(Lines(qmstop.begin(), qmstop.begin() + 5),
              (Lines{"QMSTOP  error stop in RUN   4  for CCODE = TEST1", "ERROR MESSAGE:", "", " ERROR : Too many atoms",
                     kStopLine}));
    EXPECT_EQ(qmstop.back(), "STOP");

    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_NE(std::find(lis1.begin(), lis1.end(), "!  Use default parameters? (Y/N)"), lis1.end());
    EXPECT_NE(std::find(lis1.begin(), lis1.end(), " R2 =  0.250"), lis1.end());
    EXPECT_NE(std::find(lis1.begin(), lis1.end(), "$FINISH"), lis1.end());
    const Lines lis2 = read_lines(dir.path() / "lis2");
    EXPECT_EQ(std::count(lis2.begin(), lis2.end(), "$FINISH"), 2);  // the error stop's and the summary's
    EXPECT_NE(std::find(lis2.begin(), lis2.end(), " answer y"), lis2.end());
    const Lines lis3 = read_lines(dir.path() / "lis3");
    EXPECT_EQ(lis3.back(), " R2 0.250");

    const Lines lis4 = read_lines(dir.path() / "lis4");
    EXPECT_EQ(lis4.front(), "LIS4 TEST1");
    EXPECT_NE(std::find(lis4.begin(), lis4.end(), "!  ERROR NUMBER   -6"), lis4.end());
    EXPECT_EQ(lis4.back(), "!");
    const Lines lis5 = read_lines(dir.path() / "lis5");
    const Lines lis5_body = {"", " $TE R2   " + std::string(22, '-'), " $TE R2     0.250", "", " $ " + std::string(29, '-')};
    EXPECT_EQ(Lines(lis5.end() - 5, lis5.end()), lis5_body);

    for (const char* f : {"qmsyst", "crysda"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
}

TEST(ProgramEntry, ScriptedRunEndsNormally) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("y\n");
    test::write_file(dir.path() / "qmstop", "left from an earlier run\n");
    const int status = run_program([] { scripted_run(Ending::OrderlyEnd); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_FALSE(file_exists(dir.path() / "qmstop"));  // the start deleted it, nothing wrote it
    const Lines out = console.lines();
    EXPECT_EQ(Lines(out.end() - 3, out.end()), (Lines{"", " End of TORMEX for TEST1  -  bye-bye", ""}));
    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_EQ(std::count(lis1.begin(), lis1.end(), "$FINISH"), 0);
    const Lines lis2 = read_lines(dir.path() / "lis2");
    EXPECT_EQ(Lines(lis2.end() - 2, lis2.end()), (Lines{"", "$FINISH"}));
    const Lines lis4 = read_lines(dir.path() / "lis4");
    EXPECT_EQ(Lines(lis4.end() - 3, lis4.end()), (Lines{"!", "!  End of TORMEX for TEST1  -  bye-bye", "!"}));
    const Lines lis5 = read_lines(dir.path() / "lis5");
    EXPECT_EQ(lis5.at(10), " $TE R2     0.250");
    EXPECT_EQ(read_lines(dir.path() / "lis3").back(), " R2 0.250");
    for (const char* f : {"qmsyst", "crysda"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
}

// A numeric stop: " STOP n" on the standard error stream, status 2; no end-of-run processing, so
// the work files stay and lis4 and lis5 are not written.
TEST(ProgramEntry, ScriptedRunEndsWithStopCode) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("y\n");
    ::testing::internal::CaptureStderr();
    const int status = run_program([] { scripted_run(Ending::StopCode); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), " STOP 27\n");
    EXPECT_EQ(status, kExitStopCode);
    for (const char* f : {"qmsyst", "crysda", "lis1", "lis2", "lis3"}) EXPECT_TRUE(file_exists(dir.path() / f)) << f;
    for (const char* f : {"lis4", "lis5", "qmstop"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    EXPECT_EQ(read_lines(dir.path() / "qmsyst"), (Lines{"QMMAIN", "STOP"}));
}

// A restart runs the body again in a loop, however often it comes; what is in memory survives.
TEST(ProgramEntry, RestartRunsTheBodyAgain) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    int calls = 0;
    const int status = run_program([&] {
        ++calls;
        if (calls < 1000) throw Restart{};
        QMEXIT();
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(calls, 1000);
}

// A body that returns ends like an orderly end: status 0, every unit closed with keep and the
// scratch files gone.
TEST(ProgramEntry, ReturningBodyClosesUnits) {
    test::TempWorkDir dir;
    const int status = run_program([] {
        int32_t KINQ = 0;
        FILINQ(2, "ATOMS", Form::Formatted, Access::Output, KINQ);
        put_line(2, "ATOMS C1");
        FILINQ(18, "BINBIG", Form::Unformatted, Access::Scratch, KINQ);
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_FALSE(Units::instance().connected(2));
    EXPECT_FALSE(Units::instance().connected(18));
    EXPECT_EQ(read_lines(dir.path() / "atoms"), Lines{"ATOMS C1"});
    EXPECT_FALSE(file_exists(dir.path() / "binbig"));
}

// A write-back that fails anywhere in the run fails it (status 1), also when the caller does not
// look at the result of a sync or a close: at once through the error stop, whose first console
// line names the file and the reason, with nothing before it (no stop code, no line about a close
// or a unit); at the end of the process, where no error stop can run any more, on the standard
// error stream. A failure while an error stop runs adds nothing: that stop has said why.
struct WriteFailure {
    const char* name;
    std::function<void()> body;
    const char* console_error;  // the first console line that begins with " ERROR", or ""
    const char* error_stream;   // what the standard error stream gets
    friend void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }
};

class FailedWriteBack : public ::testing::TestWithParam<WriteFailure> {};

// The file becomes a directory of the same name: nothing can write it any more.
void replace_by_directory(const char* name) {
    std::filesystem::remove(name);
    std::filesystem::create_directory(name);
}

// Set by a body that went on past a failed write-back.
bool went_on = false;

TEST_P(FailedWriteBack, FailsTheRun) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const WriteFailure& c = GetParam();
    went_on = false;
    ::testing::internal::CaptureStderr();
    const int status = run_program(c.body);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_FALSE(went_on);
    const Lines out = console.lines();
    const auto first_error =
        std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind(" ERROR", 0) == 0; });
    EXPECT_EQ(first_error == out.end() ? std::string() : *first_error, c.console_error) << console.output();
    EXPECT_EQ(err, c.error_stream);
    EXPECT_TRUE(Units::instance().failed_writes().empty());  // handed over at the end
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedWriteBack,
    ::testing::Values(
        WriteFailure{"ListingFlush", [] {
                         WR24();
                         int32_t KINQ = 0;
                         FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
                         put_line(24, " flushed");
                         WR24();
                         replace_by_directory("lis1");
                         put_line(24, " lost");
                         WR24();
                         went_on = true;
                     }, " ERROR :  File lis1 could not be written: a directory", ""},
        WriteFailure{"SyncResultNotLookedAt", [] {
                         WR24();
                         int32_t KINQ = 0;
                         FILINQ(2, "ATOMS", Form::Formatted, Access::Output, KINQ);
                         put_line(2, "ATOM C1");
                         replace_by_directory("atoms");
                         Units::instance().sync(2);  // result not looked at, as a caller may do
                         went_on = true;
                     }, " ERROR :  File atoms could not be written: a directory", ""},
        WriteFailure{"CloseUnderAPlainFile", [] {
                         WR24();
                         std::filesystem::create_directory("work");
                         int err = 0;
                         Units::instance().open_named(2, "work/atoms", Form::Formatted, false, err);
                         put_line(2, "ATOM C1");
                         std::filesystem::remove_all("work");
                         test::write_file("work", "a plain file\n");
                         Units::instance().close(2, true);  // result not looked at
                         went_on = true;
                     }, " ERROR :  File work/atoms could not be written: Not a directory", ""},
        WriteFailure{"FilcloKeep", [] {
                         WR24();
                         int32_t KINQ = 0;
                         FILINQ(3, "CONDA", Form::Formatted, Access::Output, KINQ);
                         put_line(3, "PROGRAM QMMAIN");
                         replace_by_directory("conda");
                         FILCLO(3, Disposition::Keep);
                         went_on = true;
                     }, " ERROR :  File conda could not be written: a directory", ""},
        WriteFailure{"DuringAnErrorStop", [] {
                         WR24();
                         int32_t KINQ = 0;
                         FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
                         FILINQ(3, "CONDA", Form::Formatted, Access::Output, KINQ);
                         put_line(3, "PROGRAM QMMAIN");
                         replace_by_directory("lis1");
                         replace_by_directory("conda");
                         replace_by_directory("qmstop");
                         KERROR(" No phases left", 7, "TANREF");
                     }, " ERROR :  No phases left", ""},
        WriteFailure{"AtTheEndOfTheProcess", [] {
                         int err = 0;
                         Units::instance().open_named(2, "atoms", Form::Formatted, false, err);
                         put_line(2, "ATOM C1");
                         replace_by_directory("atoms");
                     }, "", " ERROR : the file atoms could not be written: a directory\n"}),
    [](const ::testing::TestParamInfo<WriteFailure>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tormex::program_entry_test

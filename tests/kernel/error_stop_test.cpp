// The error stop: console lines, the error-stop file and the exit status; internal errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "runtime/farray.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::error_stop_test {
namespace {

using test::read_lines;
using Lines = std::vector<std::string>;

// PROGNM in 8 columns, 3 blanks, the blank label, a blank, the blank PROSNM, " MODULE ".
const std::string kStopLine = " ERROR STOP IN QMMAIN" + std::string(19, ' ') + "MODULE ATOMIN";

TEST(ErrorStop, TooManyAtomsWhileQmmainRuns) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.DATUM = "version 0.1";
    SYSTB.CCODE = "ABC12";
    SYSTA.kstat(StatusWord::IRUN) = 7;
    const int status = run_program([] {
        WR24();
        SYSTB.PROGNM = "QMMAIN";
        SYSTB.CHIN = "ATOM C1 0.1 0.2 0.3";
        KERROR("Too many atoms", -6, "ATOMIN");
    });
    EXPECT_EQ(status, kExitErrorStop);
    const std::vector<std::string> want_console = {
        "",
        " ========== TORMEX ==========     version 0.1",
        "",
        "",
        " ERROR : Too many atoms",
        kStopLine,
        " ERROR NUMBER   -6",
        " ERROR : INPUT DATA INCORRECT",
        " ERROR : LAST INPUT RECORD WAS:",
        "ATOM C1 0.1 0.2 0.3",
        "",
        " End of TORMEX for ABC12  -  bye-bye",
        "",
    };
    EXPECT_EQ(console.lines(), want_console);
    const std::vector<std::string> want_qmstop = {
        "QMSTOP  error stop in RUN   7  for CCODE = ABC12",
        "ERROR MESSAGE:",
        "",
        " ERROR : Too many atoms",
        kStopLine,
        " ERROR NUMBER   -6",
        " ERROR : INPUT DATA INCORRECT",
        " ERROR : LAST INPUT RECORD WAS:",
        "ATOM C1 0.1 0.2 0.3",
    };
    const auto qmstop = read_lines(dir.path() / "qmstop");
    ASSERT_GE(qmstop.size(), want_qmstop.size() + 10);
    EXPECT_EQ(std::vector<std::string>(qmstop.begin(), qmstop.begin() + 9), want_qmstop);
    EXPECT_EQ(qmstop.back(), "STOP");
}

const Lines kExplanation = {
    "",
    " ERROR !",
    " ERROR ! This error stop comes from an internal test of the program.",
    " ERROR ! It may point to an error in the input data or in the program.",
    " ERROR ! If the message above does not make the cause clear, please",
    " ERROR ! report it together with the input files of the run.",
    " ERROR ! Thank you for your help.",
    " ERROR ! How to report a problem: see README.md of the TORMEX sources.",
    "",
};

// The whole error-stop file and both listings after KERROR: the record END of KERROR is gone,
// the explanation block reaches the listings before the error lines, and both end in $FINISH.
TEST(ErrorStop, FilesAfterKerror) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "mercur", "export\n");
    SYSTB.CCODE = "C1";
    SYSTA.kstat(StatusWord::IRUN) = 12;
    const int status = run_program([] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
        SYSTB.PROGNM = "VOZO";
        SYSTB.PROSNM = "QMSTIN";
        KERROR("Map too large", 152, "FFTIN");
    });
    EXPECT_EQ(status, kExitErrorStop);
    const std::string stop_line = " ERROR STOP IN VOZO       SUBPGM QMSTIN MODULE FFTIN";
    Lines want = {"QMSTOP  error stop in RUN  12  for CCODE = C1", "ERROR MESSAGE:", "", " ERROR : Map too large",
                  stop_line, " ERROR NUMBER   152"};
    want.insert(want.end(), kExplanation.begin(), kExplanation.end());
    want.push_back("STOP");
    EXPECT_EQ(read_lines(dir.path() / "qmstop"), want);
    EXPECT_FALSE(test::file_exists(dir.path() / "mercur"));

    // KERNER flushes the message first; then its explanation block (listing spool) comes before
    // its screen lines. The first record is the set-up's blank record of the listing spool.
    Lines listing = {"", "!", "!  ERROR : Map too large"};
    listing.insert(listing.end(), kExplanation.begin(), kExplanation.end());
    for (const char* l : {"!  ERROR STOP IN VOZO       SUBPGM QMSTIN MODULE FFTIN", "!  ERROR NUMBER   152", "",
                          "$FINISH", "!", "!  End of TORMEX for C1     -  bye-bye", "!"}) {
        listing.push_back(l);
    }
    EXPECT_EQ(read_lines(dir.path() / "lis1"), listing);
    const Lines lis2 = read_lines(dir.path() / "lis2");
    Lines lis2_want = listing;
    lis2_want.push_back("");
    lis2_want.push_back("$FINISH");  // the test-record collection appends its own end mark
    EXPECT_EQ(lis2, lis2_want);
}

struct KeyCase {
    const char* name;
    int32_t key;
    const char* chout;
    Lines report;  // console lines after the error-stop line, before the closing text
};

class KernerKeys : public ::testing::TestWithParam<KeyCase> {};

// KERNER called directly: qmstop gets its own header (no message records), then the report lines.
TEST_P(KernerKeys, ReportLines) {
    const KeyCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // a qmstop left from an earlier run is never continued
    test::write_file(dir.path() / "qmstop", "QMSTOP  error stop in RUN   3  for CCODE = OLD\nERROR MESSAGE:\n\n ERROR : old\nEND\n");
    SYSTB.CCODE = "NEW";
    const int status = run_program([&] {
        WR24();
        SYSTB.PROGNM = "GELMOR";
        SYSTB.CHIN = " TANG 0.5 2";
        SYSTB.CHOUT = c.chout;
        KERNER(c.key, "TANREF");
    });
    EXPECT_EQ(status, kExitErrorStop);
    const std::string stop_line = " ERROR STOP IN GELMOR" + std::string(19, ' ') + "MODULE TANREF";
    Lines want_console = {stop_line};
    want_console.insert(want_console.end(), c.report.begin(), c.report.end());
    const Lines out = console.lines();
    auto at = std::find(out.begin(), out.end(), stop_line);
    ASSERT_NE(at, out.end());
    EXPECT_EQ(Lines(at, at + static_cast<long>(want_console.size())), want_console);
    EXPECT_NE(std::find(at + static_cast<long>(want_console.size()), out.end(), " End of TORMEX for NEW    -  bye-bye"),
              out.end());

    Lines want_qmstop = {"QMSTOP  error stop in RUN   0  for CCODE = NEW", "ERROR MESSAGE:"};
    want_qmstop.insert(want_qmstop.end(), want_console.begin(), want_console.end());
    want_qmstop.insert(want_qmstop.end(), kExplanation.begin(), kExplanation.end());
    want_qmstop.push_back("STOP");
    EXPECT_EQ(read_lines(dir.path() / "qmstop"), want_qmstop);
    if (c.key != -6) {
        EXPECT_EQ(rtrim_view(SYSTB.CHOUT.view()), c.report.back());  // the last report line
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KernerKeys,
    ::testing::Values(
        KeyCase{"k152", 152, "", {" ERROR NUMBER   152"}},
        KeyCase{"kminus4", -4, "", {" ERROR NUMBER    -4"}},
        KeyCase{"kminus1", -1, "", {" ERROR NUMBER   -1", " ERROR : INPUT DATA INCORRECT"}},
        KeyCase{"kminus2", -2, "", {" ERROR NUMBER   -2", " ERROR : INPUT DATA FILE(S) INCORRECT"}},
        KeyCase{"kminus3", -3, "", {" ERROR NUMBER   -3", " ERROR : SORRY, DATA IS INCONSISTENT"}},
        KeyCase{"kminus5", -5, "", {" ERROR NUMBER   -5", " ERROR ... SEE MANUAL FOR DETAILS...."}},
        KeyCase{"kminus6", -6, "", {" ERROR NUMBER   -6", " ERROR : INPUT DATA INCORRECT",
                                     " ERROR : LAST INPUT RECORD WAS:", " TANG 0.5 2"}},
        KeyCase{"kminus99", -99, "", {" ERROR NUMBER   -99?? impossible error ??"}},
        KeyCase{"k0", 0, " No phases left after 3 cycles", {" No phases left after 3 cycles"}},
        KeyCase{"k0blank", 0, "", {""}}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// A qmstop that cannot be made (here a folder stands under its name) is done without: the
// message of the error stop is the first and only error line, on the console and in lis1.
TEST(ErrorStop, NoQmstopToBeMade) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    std::filesystem::create_directory(dir.path() / "qmstop");
    ::testing::internal::CaptureStderr();
    const int status = run_program([] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
        KERROR("first", 7, "FIRST");
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "qmstop"));
    const auto error_lines = [](const Lines& lines) {
        Lines errors;
        for (const std::string& l : lines) {
            if (l.find("ERROR :") != std::string::npos) errors.push_back(l);
        }
        return errors;
    };
    EXPECT_EQ(error_lines(console.lines()), Lines{" ERROR : first"});
    EXPECT_EQ(error_lines(read_lines(dir.path() / "lis1")), Lines{"!  ERROR : first"});
}

// A failure of the error stop's own steps (here lis2 is gone when its lines are written) ends
// the process at once with one line on the standard error stream.
TEST(ErrorStop, SecondErrorInsideTheErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    ::testing::internal::CaptureStderr();
    const int status = run_program([] {
        WR24();
        Units::instance().close(unit::kLis2, false);
        KERROR("first", 7, "FIRST");
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_EQ(err, " ERROR during the error stop: transfer on an unconnected unit  8 (UNITS)\n");
}

TEST(ErrorStop, TransferOnUnconnectedUnit) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([] {
        WR24();
        put_line(3, "lost");
    });
    EXPECT_EQ(status, kExitErrorStop);
    const Lines qmstop = read_lines(dir.path() / "qmstop");
    ASSERT_GE(qmstop.size(), 6u);
    EXPECT_EQ(qmstop[3], " ERROR : transfer on an unconnected unit  3");
    EXPECT_EQ(qmstop[5], " ERROR NUMBER    -4");
}

// Without the error stop's handler (a fresh process before the first flush) a transfer on an
// unconnected unit is an internal error, never an abort.
TEST(ErrorStop, TransferOnUnconnectedUnitWithoutHandler) {
    Units& u = Units::instance();
    std::string rec;
    EXPECT_THROW(u.write_record(3, "lost"), InternalError);
    EXPECT_THROW(u.read_record(3, rec), InternalError);
    EXPECT_THROW(u.rewind(3), InternalError);
}

// A broken index in a main program: the run ends through the error stop with status 1, and the
// listings and qmstop keep the lines written before it and the message.
struct IndexFault {
    const char* name;
    std::function<void()> fault;
    const char* message;  // the part of the message that names the index
    friend void PrintTo(const IndexFault& c, std::ostream* os) { *os << c.name; }
};

class InternalErrorStop : public ::testing::TestWithParam<IndexFault> {};

TEST_P(InternalErrorStop, EndsTheRunWithTheListingsKept) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const IndexFault& c = GetParam();
    ::testing::internal::CaptureStderr();
    const int status = run_program([&] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(unit::kLis2, "LIS2", Form::Formatted, Access::Output, KINQ);
        SYSTB.PROGNM = "QMMAIN";
        listing(" listing line before the error");
        screen(" screen line before the error");
        aux(" auxiliary line before the error");
        c.fault();
        listing(" never reached");
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(err.find(" Internal error: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;

    const auto has = [](const Lines& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    const Lines lis1 = read_lines(dir.path() / "lis1");
    const Lines lis2 = read_lines(dir.path() / "lis2");
    for (const Lines& lis : {lis1, lis2}) {
        EXPECT_TRUE(has(lis, " listing line before the error"));
        EXPECT_TRUE(has(lis, "!  screen line before the error"));
        EXPECT_TRUE(has(lis, "!  ERROR :  Internal error: "));
        EXPECT_TRUE(has(lis, c.message));
        EXPECT_FALSE(has(lis, " never reached"));
    }
    EXPECT_TRUE(has(lis2, " auxiliary line before the error"));
    EXPECT_TRUE(has(lis1, "$FINISH"));  // the error stop ran to its end

    const Lines qmstop = read_lines(dir.path() / "qmstop");
    ASSERT_GE(qmstop.size(), 7u);
    EXPECT_EQ(qmstop[3].rfind(" ERROR :  Internal error: ", 0), 0u) << qmstop[3];
    EXPECT_NE(qmstop[3].find(c.message), std::string::npos) << qmstop[3];
    EXPECT_EQ(qmstop[5], " ERROR NUMBER   -99?? impossible error ??");
    EXPECT_EQ(qmstop.back(), "STOP");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, InternalErrorStop,
    ::testing::Values(
        IndexFault{"FArray", [] {
                       FArray<int32_t, 10> a;
                       const int32_t i = 11;
                       a(i) = 1;
                   }, "index 11 outside 1..10"},
        IndexFault{"FSpan", [] {
                       FArray<float, 10> a;
                       FSpan<float> tail = a.flat().from(3);
                       tail(9) = 1.0f;
                   }, "index 9 outside 1..8"},
        IndexFault{"FSpan2", [] {
                       FArray<float, 10, 4> atxyz;
                       FSpan2<float> view = atxyz;
                       view(10, 5) = 1.0f;
                   }, "index 5 outside 1..4"},
        IndexFault{"FStr", [] {
                       FStr<6> name = "C1";
                       const int position = 7;
                       name(position) = 'X';
                   }, "index 7 outside 1..6"},
        IndexFault{"HArray", [] {
                       HArray<float, 2> grid(3, 4);
                       grid(4, 1) = 1.0f;
                   }, "index 4 outside 1..3"}),
    [](const ::testing::TestParamInfo<IndexFault>& i) { return std::string(i.param.name); });

// At the end of the console input the first read answers with a blank line; the next read in a row
// ends the run through the error stop.
TEST(ErrorStop, EndOfConsoleInput) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("Q\n");
    std::vector<std::string> answers;
    std::vector<bool> ended;
    const int status = run_program([&] {
        FStr<80> CH;
        for (int i = 0; i < 10; ++i) {
            WININP(CH);
            answers.push_back(CH.trimmed());
            ended.push_back(console_input_ended());
        }
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_EQ(answers, (std::vector<std::string>{"Q", ""}));
    EXPECT_EQ(ended, (std::vector<bool>{false, true}));  // a prompt that accepts Q can tell
    const Lines out = console.lines();
    EXPECT_NE(std::find(out.begin(), out.end(), " ERROR :  End of console input"), out.end());
    EXPECT_EQ(read_lines(dir.path() / "qmstop").at(3), " ERROR :  End of console input");
}

}  // namespace
}  // namespace tormex::error_stop_test

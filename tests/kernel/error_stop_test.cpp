// The error stop: console lines, the error-stop file and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "kernel/registers.hpp"
#include "kernel/run_end.hpp"
#include "kernel/spool.hpp"
#include "test_support.hpp"

namespace tormex {
namespace {

using test::read_lines;

// PROGNM in 8 columns, 3 blanks, the blank label, a blank, the blank PROSNM, " MODULE ".
const std::string kStopLine = " ERROR STOP IN QMMAIN" + std::string(19, ' ') + "MODULE ATOMIN";

TEST(ErrorStop, TooManyAtomsWhileQmmainRuns) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.DATUM = "version 0.1";
    SYSTB.CCODE = "ABC12";
    SYSTA.KSTAT(13) = 7;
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

}  // namespace
}  // namespace tormex

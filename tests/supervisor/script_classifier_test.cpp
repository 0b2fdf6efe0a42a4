// The line classifier of the help and dialog script: kinds, shown columns, end tokens and the
// syntax errors that stop a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/script_classifier.hpp"
#include "test_support.hpp"

namespace tormex::script_classifier_test {
namespace {

// Feeds single script lines to CHINLI and checks the four numbers it hands back. classify puts a
// line into the shared register SYSTB.CHIN, calls CHINLI and returns the numbers together, while
// the parsed words and numbers stay behind in SYSTA and SYSTB for a test to read. Lines that
// CHINLI refuses end the run, so those go through run_program, which turns the stop into a status.
struct Classified {
    // No expected value is -9, so an output that CHINLI leaves unset fails the comparison.
    int32_t kend = -9;
    int32_t l3 = -9;
    int32_t l4 = -9;
    int32_t lend = -9;
};

Classified classify(const std::string& line) {
    SYSTB.CHIN = line;
    Classified c;
    CHINLI(c.kend, c.l3, c.l4, c.lend);
    return c;
}

struct Case {
    const char* line;
    int32_t kend, l3, l4, lend;
};

// l3 and l4 are columns counted from 1: in "+205.01 ." the text is the one dot in column 9, so
// both are 9. With an end token l4 is the column just before it: "+110.1 110.2$" gives 7, the
// blank ahead of 110.2, and l3 stays 0 as no text is shown.
TEST(ScriptClassifier, KindsColumnsAndTokens) {
    const std::string beyond = std::string(72, 'x') + "$";  // the "$" lies past column 72
    const Case cases[] = {
        {"", 1, 0, 0, 1},
        {"++ a comment C$", 1, 0, 0, 1},
        {"+212                    C$", 3, 0, 24, 5},
        {"+205.01 .", 3, 9, 9, 2},
        {"+101 Usually TORMEX is started by typing", 3, 6, 40, 2},
        {"+103.11 -------", 3, 9, 15, 2},
        {"+110.1 110.2$", 3, 0, 7, 3},
        {"up to 6 characters, the first being a letter. 106.1$", 2, 1, 46, 3},
        {"  ==>  Abeg Aincr Nr. Bbeg Bincr Nr. Cbeg Cincr Nr.", 2, 3, 51, 2},
        {"Use Q to exit. C$", 2, 1, 15, 5},
        {"help ends here Q$", 2, 1, 15, 7},
        {"A$", 2, 0, 0, 4},
        {"ask for data D$", 2, 1, 13, 6},
        {"+A H 204.04", 4, 4, 11, 1},
        {"+D MCELL 6 0", 6, 4, 12, 1},
        {beyond.c_str(), 2, 1, 72, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        const Classified got = classify(c.line);
        EXPECT_EQ(got.kend, c.kend);
        EXPECT_EQ(got.l3, c.l3);
        EXPECT_EQ(got.l4, c.l4);
        EXPECT_EQ(got.lend, c.lend);
    }
}

TEST(ScriptClassifier, ParsedRegistersGiveLabelAndTarget) {
    // The label is the first number parsed and the branch target the last, hence the index NFNUM.
    classify("+103.83 ATMOD write-up ... 103.801$");
    EXPECT_EQ(SYSTA.FNUM(1), 103.83f);
    EXPECT_EQ(SYSTA.FNUM(SYSTA.NFNUM), 103.801f);
    // the "$" is back in place, nothing after it
    EXPECT_EQ(SYSTB.CHIN.trimmed(), "+103.83 ATMOD write-up ... 103.801$");

    classify("up to 6 characters, the first being a letter. 106.1$");
    EXPECT_EQ(SYSTA.FNUM(SYSTA.NFNUM), 106.1f);

    // a text line without a token leaves the registers alone
    SYSTA.NLIT = 77;
    // This line has no "$", so the 77 set above must survive.
    classify("  ==>  Abeg Aincr Nr. Bbeg Bincr Nr. Cbeg Cincr Nr.");
    EXPECT_EQ(SYSTA.NLIT, 77);
}

// Each syntax error ends the run, so every line runs in a process of its own.
class ScriptSyntaxError : public ::testing::TestWithParam<const char*> {};

TEST_P(ScriptSyntaxError, StopsTheRun) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const std::string line = GetParam();
    const int status = run_program([&] { classify(line); });
    EXPECT_EQ(status, kExitErrorStop);
    const std::vector<std::string> out = console.lines();
    // The refused line must stand directly below this heading, so its position is kept and checked
    // before the next line is read.
    const auto at = std::find(out.begin(), out.end(), " Syntax error in the help file. Last input line was:");
    ASSERT_NE(at, out.end());
    ASSERT_NE(at + 1, out.end());
    EXPECT_EQ(*(at + 1), " " + line);
    EXPECT_NE(std::find_if(out.begin(), out.end(),
                           [](const std::string& l) { return l.find("MODULE CHINLI") != std::string::npos; }),
              out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), " ERROR NUMBER    -4"), out.end());
}

INSTANTIATE_TEST_SUITE_P(Lines, ScriptSyntaxError,
                         ::testing::Values("+ 101 a plus and a blank",
                                           "+1234.5678 label of ten characters",
                                           "text whose token follows a blank $",
                                           "$",
                                           "+A",
                                           "+A Y 0 C$",
                                           "a text line ending in a wrong word X$",
                                           "+101$",
                                           "+B 5 a mark other than +A and +D"));

}  // namespace
}  // namespace tormex::script_classifier_test

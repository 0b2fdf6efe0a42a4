// The output spool: banner, lis3, flush order, blank-line collapse, line width and what a flush moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::spool_test {
namespace {

using test::read_lines;
using Lines = std::vector<std::string>;

// Opens lis1 and lis2 as the supervisor does, after the spooler's first call.
void open_listings() {
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}

Lines closed_file(int32_t unit, const char* name) {
    FILCLO(unit, Disposition::Keep);
    return read_lines(name);
}

TEST(Spool, FirstCallShowsBannerAndStartsLis3) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "lis3", "old results\n");
    SYSTB.DATUM = "TORMEX 1.0  test build";
    put_line(9, " first screen line");  // sets the spooler up on its own
    EXPECT_EQ(console.lines(), (Lines{"", " ========== TORMEX ==========     TORMEX 1.0  test build", ""}));
    Units& u = Units::instance();
    for (int unit : {7, 8, 9, 24}) {
        EXPECT_TRUE(u.is_scratch(unit)) << unit;
    }
    EXPECT_EQ(closed_file(25, "lis3"), (Lines{"", " File lis3 = selected TORMEX testresults", "",
                                             " This file will be overwritten at each TORMEX call", "", ""}));
    WR24();
    // the first flush shows the blank record of the set-up, then the line
    EXPECT_EQ(console.lines().size(), 5u);
    EXPECT_EQ(console.lines()[4], " first screen line");
}

TEST(Spool, ListingLinesBeforeScreenLines) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();
    WR24();  // the set-up's blank records
    open_listings();
    put_line(9, " screen 1");
    put_line(24, " listing 1");
    put_line(8, " straight into lis2");
    put_line(9, " screen 2");
    put_line(24, "");
    put_line(24, " listing 2");
    WR24();
    const Lines want_lis1 = {" listing 1", "", " listing 2", "!  screen 1", "!  screen 2"};
    const Lines want_lis2 = {" straight into lis2", " listing 1", "", " listing 2", "!  screen 1", "!  screen 2"};
    EXPECT_EQ(closed_file(7, "lis1"), want_lis1);
    EXPECT_EQ(closed_file(8, "lis2"), want_lis2);
    const Lines out = console.lines();
    EXPECT_EQ(Lines(out.end() - 2, out.end()), (Lines{" screen 1", " screen 2"}));
}

// At most one blank screen line in a row, also across flushes; the listing spool keeps its blanks.
TEST(Spool, BlankScreenLinesCollapseAcrossFlushes) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();
    WR24();
    open_listings();
    const std::size_t before = console.lines().size();
    put_line(9, " a");
    for (int i = 0; i < 3; ++i) put_line(9, "   ");
    put_line(9, " b");
    put_line(9, "");
    WR24();
    put_line(9, "");  // follows the blank line that ended the last flush: dropped
    put_line(9, " c");
    put_line(24, "");
    put_line(24, "");
    WR24();
    const Lines out = console.lines();
    EXPECT_EQ(Lines(out.begin() + static_cast<long>(before), out.end()), (Lines{" a", "", " b", "", " c"}));
    EXPECT_EQ(closed_file(7, "lis1"), (Lines{"!  a", "!", "!  b", "!", "", "", "!  c"}));
}

TEST(Spool, LinesAreCarriedAsTheirFirst72Characters) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();
    WR24();
    open_listings();
    std::string eighty;
    for (int i = 0; i < 80; ++i) eighty += static_cast<char>('0' + i % 10);
    put_line(9, eighty);
    put_line(24, eighty);
    put_line(8, eighty);  // straight into a listing: whole
    WR24();
    EXPECT_EQ(console.lines().back(), eighty.substr(0, 72));
    EXPECT_EQ(closed_file(8, "lis2"), (Lines{eighty, eighty.substr(0, 72), "! " + eighty.substr(0, 72)}));
}

// A flush moves exactly the records written since the last one, whatever their text: a line that
// begins like an end mark passes through, and a flush with nothing new moves nothing again.
TEST(Spool, FlushMovesExactlyTheNewRecords) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();
    WR24();
    open_listings();
    put_line(24, " kept");
    put_line(24, "$QXR$   unit 24");
    put_line(24, " kept too");
    put_line(9, " shown");
    put_line(9, "$QXR$");
    put_line(9, " shown too");
    WR24();
    const std::size_t shown = console.lines().size();
    WR24();
    EXPECT_EQ(console.lines().size(), shown);
    put_line(9, " next flush");
    WR24();
    EXPECT_EQ(closed_file(7, "lis1"), (Lines{" kept", "$QXR$   unit 24", " kept too", "!  shown", "! $QXR$",
                                             "!  shown too", "!  next flush"}));
    const Lines out = console.lines();
    EXPECT_EQ(Lines(out.end() - 4, out.end()), (Lines{" shown", "$QXR$", " shown too", " next flush"}));
}

TEST(Spool, ConsoleLinesInAndOut) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("Y\n" + std::string(90, 'x') + "\r\n");
    FStr<80> CH = "old";
    put_line(9, " Question?");
    WININP(CH);  // the question reaches the console before the answer is read
    EXPECT_EQ(CH, "Y");
    EXPECT_EQ(console.lines().back(), " Question?");
    WININP(CH);
    EXPECT_EQ(CH.str(), std::string(80, 'x'));
    WINOUT(" direct line   ");
    EXPECT_EQ(console.lines().back(), " direct line");
}

// A console line that no terminal gives is refused as a text file refuses it: the screen says so
// and the next line answers. A line with a NUL byte anywhere; a line that runs on without a line
// end (a stream of zeros on the standard input), which is read in parts of bounded length, never
// held whole, each part refused.
TEST(Spool, ConsoleLinesThatAreNoAnswer) {
    struct Case {
        const char* name;
        std::string input;
        std::string answer;  // what the first read gives
        std::vector<std::string> shown;
        std::string then = "";  // what the next read gives (blank: the end of the input)
    };
    const std::string nul_line("Y\0N\n", 4);
    const std::string nul(" Your input line holds a NUL byte: not taken; type it again");
    const std::string overlong(" Your input line runs over 65536 characters: not taken; type it again");
    const std::string longest(65536, 'y');
    const std::string y80(80, 'y');
    const std::vector<Case> cases = {
        {"NUL byte", nul_line + "A\n", "A", {nul}},
        {"NUL byte beyond column 80", std::string(100, 'x') + std::string(1, '\0') + "\nA\n", "A", {nul}},
        {"overlong line", std::string(70000, 'y') + "\nB\n", "B", {overlong, overlong}},
        {"line of the longest length", longest + "\nB\n", y80, {}, "B"},
        {"line of the longest length, Windows line end", longest + "\r\nB\n", y80, {}, "B"},
        {"line of the longest length, end of the input", longest, y80, {}},
        {"line one longer", longest + "y\nB\n", "B", {overlong, overlong}},
        {"line one longer, a carriage return last", longest + "\r\r\nB\n", "B", {overlong, overlong}},
        {"carriage return of a Windows line end", "C\r\nD\n", "C", {}, "D"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console(c.input);
        FStr<80> CH;
        WININP(CH);
        EXPECT_EQ(CH.trimmed(), c.answer) << c.name;
        Lines said;
        for (const std::string& l : console.lines()) {
            if (l.find("input line") != std::string::npos) said.push_back(l);
        }
        EXPECT_EQ(said, c.shown) << c.name;
        WININP(CH);
        EXPECT_EQ(CH.trimmed(), c.then) << c.name;
    }
}

// An endless stream of NUL bytes ends the run: each part is refused, and ten refusals in a row
// end it through the error stop.
TEST(Spool, EndlessNulStreamEndsTheRun) {
    test::TempWorkDir dir;
    test::ScriptedConsole console(std::string(20 * 65536, '\0'));
    FStr<80> CH;
    try {
        WININP(CH);
        ADD_FAILURE() << "the read returned";
    } catch (const RunEnd& end) {
        EXPECT_EQ(end.status, kExitErrorStop);
    }
    const Lines out = console.lines();
    EXPECT_EQ(std::count(out.begin(), out.end(), " Your input line holds a NUL byte: not taken; type it again"), 10);
    EXPECT_NE(std::find(out.begin(), out.end(), " ERROR :  Too many answers not understood (10 in a row to one question)"),
              out.end())
        << console.output();
}

// Answers that miss their question are counted in a row: the tenth ends the run, an answer taken
// in between starts the count again, and an answer refused in two places counts once. In the
// whole run they are counted too, taken answers in between or not: the 200th ends it.
TEST(Spool, AnswersThatMissTheirQuestionAreBounded) {
    const std::string in_a_row(" ERROR :  Too many answers not understood (10 in a row to one question)");
    const std::string in_the_run(" ERROR :  Too many answers not understood (200 in this run)");
    struct Case {
        const char* name;
        std::vector<int> refusals;  // each answer read: how often it is refused (0: taken)
        std::string stop;           // the error line that ends the run, empty when none does
    };
    const std::vector<int> nine(9, 1);
    std::vector<int> nine_taken_nine = nine;
    nine_taken_nine.push_back(0);
    nine_taken_nine.insert(nine_taken_nine.end(), 9, 2);
    std::vector<int> ten = nine;
    ten.push_back(1);
    // a refused answer and a taken one in turn
    const auto in_turn = [](int refused) {
        std::vector<int> v;
        for (int k = 0; k < refused; ++k) v.insert(v.end(), {1, 0});
        return v;
    };
    const std::vector<Case> cases = {
        {"nine, one taken, nine refused twice each", nine_taken_nine, ""},
        {"ten in a row", ten, in_a_row},
        {"199 refused, each then one taken", in_turn(199), ""},
        {"200 refused, each then one taken", in_turn(200), in_the_run},
    };
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        // lines that differ from the one before: the bound of one line in a row stays out of it
        std::string answers;
        for (std::size_t k = 0; k < c.refusals.size(); ++k) answers += k % 2 == 0 ? "y\n" : "n\n";
        test::ScriptedConsole console(answers);
        bool ended = false;
        try {
            FStr<80> CH;
            for (const int times : c.refusals) {
                WININP(CH);
                for (int t = 0; t < times; ++t) question_asked_again();
            }
        } catch (const RunEnd& end) {
            ended = true;
            EXPECT_EQ(end.status, kExitErrorStop) << c.name;
        }
        EXPECT_EQ(ended, !c.stop.empty()) << c.name;
        const Lines out = console.lines();
        for (const std::string& stop : {in_a_row, in_the_run}) {
            const bool said = std::find(out.begin(), out.end(), stop) != out.end();
            EXPECT_EQ(said, stop == c.stop) << c.name << "\n" << console.output();
        }
    }
}

// The same line taken a hundred times in a row ends the run, however each was taken: 99 of them
// and another line do not.
TEST(Spool, TheSameAnswerAHundredTimesEndsTheRun) {
    const std::string stop(" ERROR :  The same answer 100 times in a row: an input without end");
    for (const int same : {99, 100}) {
        test::TempWorkDir dir;
        std::string answers;
        for (int k = 0; k < same; ++k) answers += "S\n";
        test::ScriptedConsole console(answers + "U\nS\n");
        bool ended = false;
        try {
            FStr<80> CH;
            for (int k = 0; k < same + 2; ++k) WININP(CH);
        } catch (const RunEnd& end) {
            ended = true;
            EXPECT_EQ(end.status, kExitErrorStop);
        }
        EXPECT_EQ(ended, same == 100) << same;
        const Lines out = console.lines();
        EXPECT_EQ(std::find(out.begin(), out.end(), stop) != out.end(), same == 100) << console.output();
    }
}

}  // namespace
}  // namespace tormex::spool_test

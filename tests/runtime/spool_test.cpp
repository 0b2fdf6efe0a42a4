// The output spool: banner, lis3, flush order, blank-line collapse, line width and what a flush moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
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

}  // namespace
}  // namespace tormex::spool_test

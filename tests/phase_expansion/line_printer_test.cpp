// Buffered printing of text items side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "phase_expansion/line_printer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::line_printer_test {
namespace {

constexpr int32_t kTableUnit = 30;

std::vector<std::string> table_lines() {
    Units& u = Units::instance();
    u.rewind(kTableUnit);
    std::vector<std::string> lines;
    std::string rec;
    while (u.read_record(kTableUnit, rec)) lines.push_back(rec);
    u.endfile(kTableUnit);
    return lines;
}

// An item of 25 characters naming its number: "item 7" filled with dots.
std::string item(int n) {
    std::string s = "item " + std::to_string(n);
    s.resize(25, '.');
    return s;
}

void start(ItemTable& table, const char* format, int32_t nit, int32_t lout) {
    LINPRX_start(table, kTableUnit, format, lout, nit);
}

TEST(LinePrinter, FullLinesAreWrittenWhenTheNextItemArrivesAndTheRestAtTheFinish) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    Units::instance().open_scratch(kTableUnit, Form::Formatted);
    ItemTable table;
    start(table, "(5A25)", 5, 25);
    std::vector<size_t> lines_after;  // lines written after each add
    for (int n = 1; n <= 12; ++n) {
        LINPRX_add(table, item(n));
        lines_after.push_back(table_lines().size());
    }
    const std::vector<size_t> expected = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2};
    EXPECT_EQ(lines_after, expected);
    LINPRX_finish(table);
    const std::vector<std::string> lines = table_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], item(1) + item(2) + item(3) + item(4) + item(5));
    EXPECT_EQ(lines[1], item(6) + item(7) + item(8) + item(9) + item(10));
    EXPECT_EQ(lines[2], item(11) + item(12));

    // A finish with nothing waiting writes nothing.
    LINPRX_finish(table);
    EXPECT_EQ(table_lines().size(), 3u);

    // Adds after a finish begin a further table of the same shape: exactly five items give one
    // line, written by the finish.
    for (int n = 1; n <= 5; ++n) LINPRX_add(table, item(n));
    EXPECT_EQ(table_lines().size(), 3u);
    LINPRX_finish(table);
    ASSERT_EQ(table_lines().size(), 4u);
    EXPECT_EQ(table_lines()[3], item(1) + item(2) + item(3) + item(4) + item(5));
}

TEST(LinePrinter, FieldsCutLongItemsAndANewStartDropsWaitingItems) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    Units::instance().open_scratch(kTableUnit, Form::Formatted);
    ItemTable table;
    start(table, "(5A25)", 5, 25);
    LINPRX_add(table, "never printed");
    LINPRX_add(table, "nor this");
    // The new start drops both waiting items.
    start(table, "(3A8)", 3, 38);
    const std::string long_item = "abcdefghijklmnopqrstuvwxyz";
    LINPRX_add(table, long_item);
    LINPRX_add(table, "short");
    LINPRX_add(table, std::string(150, 'x') + "tail");  // cut to 100, then shown in 8
    LINPRX_add(table, "fourth");
    LINPRX_finish(table);
    const std::vector<std::string> lines = table_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "abcdefghshort   xxxxxxxx");
    EXPECT_EQ(lines[1], "fourth");
}

// Each table keeps its own shape and waiting items: two tables filled in turn do not mix.
TEST(LinePrinter, TwoTablesFilledInTurnKeepTheirOwnItems) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    Units::instance().open_scratch(kTableUnit, Form::Formatted);
    ItemTable wide;
    ItemTable narrow;
    start(wide, "(2A6)", 2, 6);
    start(narrow, "(3A2)", 3, 2);
    for (const char* item : {"a1", "b1", "a2", "b2", "a3", "b3"}) {
        LINPRX_add(item[0] == 'a' ? wide : narrow, item);
    }
    LINPRX_finish(wide);
    LINPRX_finish(narrow);
    const std::vector<std::string> lines = table_lines();
    const std::vector<std::string> expected = {"a1    a2", "a3", "b1b2b3"};
    EXPECT_EQ(lines, expected);
}

// A finish blanks the table's own slots only, and the table goes on with its shape.
TEST(LinePrinter, FinishBlanksTheTablesOwnSlots) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    Units::instance().open_scratch(kTableUnit, Form::Formatted);
    ItemTable table;
    start(table, "(4A32)", 4, 32);
    LINPRX_add(table, "one");
    LINPRX_finish(table);
    LINPRX_add(table, "two");
    LINPRX_finish(table);
    const std::vector<std::string> lines = table_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "one");
    EXPECT_EQ(lines[1], "two");
}

TEST(LinePrinter, AStartWithTooManyItemsOrTooLongItemsEndsTheRun) {
    struct Case {
        int32_t nit, lout;
        bool refused;
    };
    const Case cases[] = {{21, 25, true}, {5, 101, true}, {20, 100, false}};
    for (const Case& c : cases) {
        reset_process_state();  // each case is a fresh process: an error stop ends the process's run
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        const int status = run_program([&c] {
            ItemTable table;
            LINPRX_start(table, 8, "(5A25)", c.lout, c.nit);
        });
        if (c.refused) {
            EXPECT_EQ(status, kExitErrorStop) << c.nit << " " << c.lout;
            EXPECT_NE(console.output().find("MODULE LINPRX"), std::string::npos) << console.output();
            EXPECT_NE(console.output().find(" ERROR NUMBER     4"), std::string::npos) << console.output();
        } else {
            EXPECT_EQ(status, kExitNormal) << c.nit << " " << c.lout;
        }
    }
}

}  // namespace
}  // namespace tormex::line_printer_test

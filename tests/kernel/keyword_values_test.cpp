// Numbers after a keyword in the parsed record, and buffered number tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/keyword_parser.hpp"
#include "kernel/keyword_values.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::keyword_values_test {
namespace {

// Checks three things: finding the numbers behind a keyword, collecting numbers into table lines,
// and judging atom names. Records go through SYSTB.CHIN and KERINB into the shared registers,
// which KERING then searches, so a record must be parsed before a look-up. LINPRI holds its table
// between calls, so its tests follow a fixed order of start, add and finish, and read the lines
// back from unit 30. ATCHK reports refused names as screen lines, which are read back from unit 9.
void parse(const char* record) {
    SYSTB.CHIN = record;
    // A single blank entry turns off the parser's own keyword look-up; KERING gets its key
    // separately.
    const FArray<FStr<6>, 1> none = {FStr<6>()};
    KERINB(none, 1);
}

// On success kend is the 1-based index of the first number behind the key, counted among the
// record's numbers, and ktot is how many follow before the next literal. A kend of -1 means the
// key is absent, -2 that no number directly follows it; ktot is then 0.
struct KeyCase {
    const char* record;
    const char* key;
    int32_t kend;
    int32_t ktot;
};

TEST(KeywordValues, KeringFindsTheNumbersAfterAKeyword) {
    // In the first record the numbers 12, 3, 0.25 and 0.31 have indices 1 to 4, so R2X= gives kend
    // 3 and ktot 2.
    const KeyCase cases[] = {
        {"RUN 12 CY= 3 R2X= 0.25 0.31", "R2X=", 3, 2},
        {"RUN 12 CY= 3 R2X= 0.25 0.31", "RUN", 1, 1},
        {"RUN 12 CY= 3 R2X= 0.25 0.31", "CY=", 2, 1},
        {"RUN 12 CY= 3 R2X= 0.25 0.31", "R2", -1, 0},       // compared in six characters
        {"RUN 12 CY= 3 R2X= 0.25 0.31", "BOGUS", -1, 0},
        {"RUN CY= 3 R2X= 0.25", "RUN", -2, 0},               // followed directly by a literal
        {"RUN 12 CY= R2X= 0.25", "CY=", -2, 0},
        {"7 8 9", "RUN", -1, 0},                             // no literals at all
        {"LAST 1 2 3 4 5 6", "LAST", 1, 6},                  // last keyword takes every number
        {"A 1 B C 2,3 D", "C", 2, 2},
        {"A 1 2 B", "B", -2, 0},                            // no number behind the keyword
        {"RUN 12 RUN 13", "RUN", 1, 1},                      // the first equal literal
    };
    for (const auto& c : cases) {
        parse(c.record);
        // Neither 99 is an expected result, so an output that KERING leaves unset fails the check.
        int32_t kend = 99, ktot = 99;
        KERING(c.key, kend, ktot);
        EXPECT_EQ(kend, c.kend) << c.record << " / " << c.key;
        EXPECT_EQ(ktot, c.ktot) << c.record << " / " << c.key;
    }
    parse("RUN 12 CY= 3 R2X= 0.25 0.31");
    int32_t kend = 0, ktot = 0;
    KERING("R2X=", kend, ktot);
    EXPECT_FLOAT_EQ(SYSTA.FNUM(kend), 0.25f);
    // The last number of the run is at 3 + 2 - 1 = 4.
    EXPECT_FLOAT_EQ(SYSTA.FNUM(kend + ktot - 1), 0.31f);
}

// Rewinds first, so the result holds the unit's lines from the start, not just those added since
// the last look.
std::vector<std::string> table_lines(int unit) {
    Units& u = Units::instance();
    u.rewind(unit);
    std::vector<std::string> lines;
    std::string rec;
    while (u.read_record(unit, rec)) lines.push_back(rec);
    return lines;
}

TEST(KeywordValues, LinpriBuffersWholeCallsPerLine) {
    test::TempWorkDir dir;
    Units::instance().open_scratch(30, Form::Formatted);
    SYSTB.CHOUT = "left over";
    // A positive unit number starts a table, here with 25 items per line; 0 adds items and -1
    // writes what is left. Starting also clears CHOUT, hence the leftover text above.
    LINPRI(30, FSpan<const float>(), 25, coefficient_table_layout());
    EXPECT_TRUE(SYSTB.CHOUT.is_blank());
    FArray<float, 5> item;
    for (int call = 1; call <= 5; ++call) {
        // Call 1 gives 10.4 to 14.4 and call 5 gives 50.4 to 54.4, which print without decimals as
        // 10. to 14. and 50. to 54.
        for (int i = 1; i <= 5; ++i) item(i) = static_cast<float>(10 * call + i - 1) + 0.4f;
        LINPRI(0, item, 5);
    }
    EXPECT_TRUE(table_lines(30).empty());  // 25 items buffered, nothing written yet
    Units::instance().endfile(30);
    // The values -2.5 to -6.5 are exact ties and print as -3. to -7., so halves round away from
    // zero; rounding to even would give -2. and -4. instead.
    for (int i = 1; i <= 5; ++i) item(i) = -2.5f - static_cast<float>(i - 1);
    LINPRI(0, item, 5);  // the sixth call writes the full line first
    std::vector<std::string> lines = table_lines(30);
    ASSERT_EQ(lines.size(), 1u);
    const std::string group1 = "   10. 11. 12.   13.  14.";
    EXPECT_EQ(lines[0].substr(0, 25), group1);
    EXPECT_EQ(lines[0].size(), 125u);
    // Five groups of 25 characters make 125, so the fifth call's group starts at offset 100.
    EXPECT_EQ(lines[0].substr(100), "   50. 51. 52.   53.  54.");
    Units::instance().endfile(30);
    LINPRI(-1, FSpan<const float>(), 1);  // the rest
    lines = table_lines(30);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "   -3. -4. -5.   -6.  -7.");
    // a table with nothing added writes nothing
    LINPRI(30, FSpan<const float>(), 25, coefficient_table_layout());
    LINPRI(-1, FSpan<const float>(), 1);
    EXPECT_EQ(table_lines(30).size(), 2u);
    // one call with more items than a line holds fills one longer line
    LINPRI(30, FSpan<const float>(), 3, LineLayout{1, {{5, 1}}});
    const FArray<float, 4> many = {1, 2, 3, 4};
    LINPRI(0, many, 1);
    // One item is waiting and 1 + 4 exceeds 3, so that item is written alone first. The four new
    // ones then stay together, since a call's items are not split across lines.
    LINPRI(0, many, 4);
    LINPRI(-1, FSpan<const float>(), 1);
    lines = table_lines(30);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "   1.0");
    EXPECT_EQ(lines[3], "   1.0  2.0  3.0  4.0");
}

// An error stop ends the process's run, so each count is tried in a process of its own.
void expect_item_count_refused(int32_t nit) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([nit] { LINPRI(30, FSpan<const float>(), nit); });
    EXPECT_EQ(status, kExitErrorStop) << nit;
    EXPECT_NE(console.output().find(" ERROR :  Incorrect number of items send to LINPRI"),
              std::string::npos)
        << console.output();
}

// Counts of 1, 3 and 25 are accepted above; 0 and 101 probe both ends.
TEST(KeywordValues, LinpriRefusesNoItems) { expect_item_count_refused(0); }
TEST(KeywordValues, LinpriRefusesMoreThanHundredItems) { expect_item_count_refused(101); }

// The screen lines spooled so far.
std::vector<std::string> screen_lines() {
    Units& u = Units::instance();
    u.rewind(9);
    std::vector<std::string> lines;
    std::string rec;
    while (u.read_record(9, rec)) lines.push_back(rec);
    return lines;
}

// nlet is the length of the element symbol and iz its atomic number. Case does not matter (Fe1
// gives 26), and Q counts as atomic number 1.
TEST(KeywordValues, AtchkAcceptsNamesThatBeginWithAnElement) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();
    const struct {
        const char* name;
        int32_t nlet;
        int32_t iz;
    } cases[] = {{"C1", 1, 6},   {"C12A", 1, 6}, {"N+", 1, 7},   {"O1'", 1, 8}, {"C(1)", 1, 6},
                 {"C", 1, 6},    {"CL3", 2, 17}, {"Fe1", 2, 26}, {"NI-2", 2, 28}, {"Q1", 1, 1}};
    for (const auto& c : cases) {
        int32_t nlet = 0, iz = 0;
        ATCHK(FStr<6>(c.name), nlet, iz);
        EXPECT_EQ(nlet, c.nlet) << c.name;
        EXPECT_EQ(iz, c.iz) << c.name;
    }
    // accepted names say nothing
    for (const auto& l : screen_lines()) EXPECT_EQ(l.find(':'), std::string::npos) << l;
}

// The two messages separate a valid symbol with a bad follower from no symbol at all: CAX reads as
// CA and then X, while CX1 fails because CX is no element. A blank inside a name is refused,
// though trailing blanks are fine.
TEST(KeywordValues, AtchkRefusesOtherNames) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"C 1", " C 1   : atomic symbol followed by illegal character"},
        {"CAX", " CAX   : atomic symbol followed by illegal character"},
        {"C.1", " C.1   : atomic symbol followed by illegal character"},
        {"C/2", " C/2   : atomic symbol followed by illegal character"},
        {"CX1", " CX1   : incorrect atomic symbol"},
        {"1C", " 1C    : incorrect atomic symbol"},
    };
    std::vector<std::string> want;
    for (const auto& c : cases) {
        int32_t nlet = 0, iz = 0;
        ATCHK(FStr<6>(c.name), nlet, iz);
        EXPECT_LT(iz, 1) << c.name;
        // Expected lines are gathered in call order because the screen is compared as a whole at
        // the end; a missing or additional message fails the test.
        want.push_back(c.line);
    }
    int32_t nlet = 0, iz = 0;
    ATCHK(FStr<6>("CAX"), nlet, iz);
    EXPECT_EQ(nlet, 2);  // calcium, then a letter
    EXPECT_EQ(iz, -1);
    want.push_back(" CAX   : atomic symbol followed by illegal character");
    std::vector<std::string> got = screen_lines();
    while (!got.empty() && got.front().empty()) got.erase(got.begin());  // the spool's first line
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace tormex::keyword_values_test

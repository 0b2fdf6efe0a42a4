// The parse of one record as a returned value: for a table of records it must equal what KERINA
// leaves in the parser registers for the same record read from a file, and leave the registers
// as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "kernel/record_reader.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::parsed_record_test {
namespace {

const FArray<FStr<6>, 2> kList = {"CELL", "SPGR"};
const FArray<FStr<6>, 1> kNoList = {""};

std::string repeated(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// Every register of the parser against the value, and the end code KERINA gave.
void expect_registers_hold(const ParsedRecord& v, int32_t LEND, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(SYSTB.CHIN == v.CHIN);
    EXPECT_EQ(SYSTA.NFNUM, v.NFNUM);
    EXPECT_EQ(SYSTA.NLIT, v.NLIT);
    EXPECT_EQ(LEND, v.LEND);
    for (int32_t i = 1; i <= 32; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(SYSTA.FNUM(i), v.FNUM(i));
        EXPECT_EQ(SYSTA.NFDOT(i), v.NFDOT(i));
        EXPECT_EQ(SYSTA.NCOLN(i), v.NCOLN(i));
        EXPECT_EQ(SYSTB.LIT(i).str(), v.LIT(i).str());
        EXPECT_EQ(SYSTA.NLUSER(i), v.NLUSER(i));
        EXPECT_EQ(SYSTA.NCOLL(i), v.NCOLL(i));
        EXPECT_EQ(SYSTA.NFDOL(i), v.NFDOL(i));
    }
}

TEST(ParsedRecord, EqualsTheRegistersOfKerinaAndLeavesThemAlone) {
    struct Row {
        std::string record;
        bool listed;       // parsed with kList, else with no list
        int32_t nfnum;     // what the parse must find
        int32_t nlit;
        int32_t lend;
        int32_t nfdot1;    // kind of the first number
        int32_t nluser1;   // list position of the first word
        float fnum_last;   // value of the last number stored
    } rows[] = {
        {"CELL 10.5 7 12.25,90", true, 4, 1, 0, 2, 1, 90.0f},
        {"spgr P 21/C", true, 0, 3, 0, 0, 2, 0.0f},
        {"unknown 3.", true, 1, 1, 0, 2, -1, 3.0f},
        {"CELL 4", false, 1, 1, 0, 1, 0, 4.0f},
        {"", true, 0, 0, 0, 0, 0, 0.0f},
        {"END 3", true, 1, 1, 4, 1, -1, 3.0f},
        {"finish", true, 0, 1, 5, 0, -1, 0.0f},
        {"STOP now", true, 0, 2, 6, 0, -1, 0.0f},
        {"1-2 - 5 .5", true, 4, 0, 0, 1, 0, 0.5f},
        {std::string(39, '9') + " -" + std::string(39, '9'), true, 2, 0, 0, 1, 0, -FLT_MAX},
        {repeated("7,", 40), true, 32, 0, 0, 1, 0, 7.0f},
        {repeated("CELL,", 16), true, 0, 16, 0, 0, 1, 0.0f},
        {repeated("A,", 40), true, 0, 32, 0, 0, -1, 0.0f},
        {repeated("1,B,", 20), false, 20, 20, 0, 1, 0, 1.0f},
    };
    test::TempWorkDir dir;
    std::string text;
    for (const Row& r : rows) text += r.record + "\n";
    test::write_file("records", text);
    int err = 0;
    ASSERT_TRUE(Units::instance().open_named(11, "records", Form::Formatted, true, err));

    ParsedRecord previous;
    int32_t previous_lend = 0;
    bool first = true;
    for (const Row& r : rows) {
        const std::string label = "record '" + r.record + "'";
        const FSpan<const FStr<6>> list = r.listed ? FSpan<const FStr<6>>(kList) : FSpan<const FStr<6>>(kNoList);
        const int32_t lmax = r.listed ? 2 : 1;
        const ParsedRecord v = parse_record(r.record, list, lmax);
        // The registers still hold the record KERINA read before.
        if (!first) expect_registers_hold(previous, previous_lend, label + " (registers left alone)");
        int32_t LEND = -9;
        KERINA(11, list, lmax, LEND);
        expect_registers_hold(v, LEND, label);

        SCOPED_TRACE(label);
        EXPECT_EQ(v.NFNUM, r.nfnum);
        EXPECT_EQ(v.NLIT, r.nlit);
        EXPECT_EQ(v.LEND, r.lend);
        EXPECT_EQ(v.NFDOT(1), r.nfdot1);
        EXPECT_EQ(v.NLUSER(1), r.nluser1);
        EXPECT_EQ(v.FNUM(std::max(v.NFNUM, 1)), r.fnum_last);
        previous = v;
        previous_lend = LEND;
        first = false;
    }
}

// Beyond 32 items the counts stop at 32 and the last start column turns negative; the kinds are
// kept for the first 32 items only.
TEST(ParsedRecord, TooManyItemsMarkTheLastColumn) {
    const ParsedRecord numbers = parse_record(repeated("7,", 40), kList, 2);
    EXPECT_EQ(numbers.NCOLN(31), 61);
    EXPECT_EQ(numbers.NCOLN(32), -63);
    const ParsedRecord words = parse_record(repeated("A,", 40), kList, 2);
    EXPECT_EQ(words.NCOLL(32), -63);
    const ParsedRecord mixed = parse_record(repeated("1,B,", 20), kNoList, 1);
    EXPECT_EQ(mixed.NFDOL(31), 1);
    EXPECT_EQ(mixed.NFDOL(32), -1);
    EXPECT_EQ(mixed.NCOLL(20), 79);
    EXPECT_EQ(mixed, parse_record(repeated("1,B,", 20), kNoList, 1));
}

// The readers as values: each record they give is what their routine leaves in the registers,
// with KERINA's end code in the record (-1 at the end of the data, where the registers are
// cleared) and KERIFF's class beside it, over the records KERIFF passes.
TEST(ParsedRecord, TheReadersAsValuesGiveWhatTheirRoutineLeaves) {
    test::TempWorkDir dir;
    const std::vector<std::string> records = {"CELL 10.5 7", "REMARK a note", "", "spgr P 1", "END"};
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    test::write_file("records", text);
    int err = 0;
    ASSERT_TRUE(Units::instance().open_named(11, "records", Form::Formatted, true, err));
    const int32_t read_lend[] = {0, 0, 0, 0, 4, -1};
    for (int32_t expected : read_lend) {
        const ParsedRecord v = read_record(11, kList, 2);
        expect_registers_hold(v, expected, "read_record, end code " + std::to_string(expected));
    }
    EXPECT_EQ(read_record(11, kList, 2), ParsedRecord{.LEND = -1});

    // KERIFF passes the remark and the empty record; the class goes beside the record.
    Units::instance().rewind(11);
    struct Step {
        int32_t lend;
        const char* word;
    } steps[] = {{0, "CELL"}, {0, "SPGR"}, {4, "END"}, {-1, ""}};
    for (const Step& s : steps) {
        int32_t LEND = -9;
        const ParsedRecord v = read_next_record(11, kList, 2, LEND);
        SCOPED_TRACE(std::string("read_next_record ") + s.word);
        EXPECT_EQ(LEND, s.lend);
        EXPECT_EQ(v.keyword().trimmed(), s.word);
        expect_registers_hold(v, s.lend == -1 ? 0 : s.lend, "registers");
    }
}

}  // namespace
}  // namespace tormex::parsed_record_test

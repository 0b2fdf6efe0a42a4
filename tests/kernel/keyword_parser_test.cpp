// The keyword-record parser: items, their kinds, values and columns, the register limits and
// the keyword look-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/keyword_parser.hpp"
#include "runtime/registers.hpp"
#include "test_support.hpp"

namespace tormex::keyword_parser_test {
namespace {

// One item as the registers give it back, in record order.
struct Item {
    char kind;          // 'N' number, 'W' word
    float value;        // number: its value
    std::string word;   // word: the stored six characters, trailing blanks dropped
    int32_t column;     // start column
    int32_t form;       // NFDOL: 1 or 2 for a number, minus the full length for a word
};

Item num(float v, int32_t col, int32_t form = 1) { return {'N', v, "", col, form}; }
Item word(const std::string& w, int32_t col, int32_t form) { return {'W', 0.0f, w, col, form}; }

void parse(const std::string& record) {
    SYSTB.CHIN = record;
    KERINB(SYSTB.LIT, 1);
}

// The items of the last parse rebuilt from NFDOL, with the number and word registers taken in
// turn; checks along the way that NFDOT agrees with NFDOL.
std::vector<Item> items() {
    std::vector<Item> v;
    int32_t n = 0;
    int32_t w = 0;
    for (int32_t i = 1; i <= 32 && SYSTA.NFDOL(i) != 0; ++i) {
        const int32_t f = SYSTA.NFDOL(i);
        if (f > 0) {
            ++n;
            EXPECT_EQ(SYSTA.NFDOT(n), f) << "number " << n;
            v.push_back(num(SYSTA.FNUM(n), SYSTA.NCOLN(n), f));
        } else {
            ++w;
            v.push_back(word(SYSTB.LIT(w).trimmed(), SYSTA.NCOLL(w), f));
        }
    }
    EXPECT_EQ(n, SYSTA.NFNUM);
    EXPECT_EQ(w, SYSTA.NLIT);
    return v;
}

// Every register entry beyond the counts holds its reset value.
void expect_rest_reset() {
    for (int32_t i = SYSTA.NFNUM + 1; i <= 32; ++i) {
        EXPECT_EQ(SYSTA.FNUM(i), 0.0f) << i;
        EXPECT_EQ(SYSTA.NCOLN(i), 0) << i;
        EXPECT_EQ(SYSTA.NFDOT(i), 0) << i;
    }
    for (int32_t i = SYSTA.NLIT + 1; i <= 32; ++i) {
        EXPECT_TRUE(SYSTB.LIT(i).is_blank()) << i;
        EXPECT_EQ(SYSTA.NCOLL(i), 0) << i;
        EXPECT_EQ(SYSTA.NLUSER(i), 0) << i;
    }
    for (int32_t i = SYSTA.NFNUM + SYSTA.NLIT + 1; i <= 32; ++i) EXPECT_EQ(SYSTA.NFDOL(i), 0) << i;
}

struct ItemCase {
    std::string record;
    std::vector<Item> want;
};

TEST(KeywordParser, ItemShapes) {
    const ItemCase cases[] = {
        {"1-2", {num(1.0f, 1), num(-2.0f, 2)}},
        {"1 - 2", {num(1.0f, 1), num(-2.0f, 3)}},
        {"12- 5", {word("12-", 1, -3), num(5.0f, 5)}},
        {"1.2.3", {word("1.2.3", 1, -5)}},
        {"+ -5", {word("+", 1, -1), num(-5.0f, 3)}},
        {"R2X=0.25", {word("R2X=0.", 1, -8)}},
        {"5,6", {num(5.0f, 1), num(6.0f, 3)}},
        {"5,A", {num(5.0f, 1), word("A", 3, -1)}},
        {"5 5. .5 12.25", {num(5.0f, 1), num(5.0f, 3, 2), num(0.5f, 6, 2), num(12.25f, 9, 2)}},
        {"-5 +.5", {num(-5.0f, 1), num(0.5f, 4, 2)}},
        {"- 5", {num(-5.0f, 1)}},
        {"  -   7.5,", {num(-7.5f, 3, 2)}},
        {"1.5-2.5", {num(1.5f, 1, 2), num(-2.5f, 4, 2)}},
        {"1+2+3", {num(1.0f, 1), num(2.0f, 2), num(3.0f, 4)}},
        {"5.-3", {num(5.0f, 1, 2), num(-3.0f, 3)}},
        {"12-", {word("12-", 1, -3)}},
        {"-5-", {word("-5-", 1, -3)}},
        {"5..", {word("5..", 1, -3)}},
        {". -. .-5", {word(".", 1, -1), word("-.", 3, -2), word(".-5", 6, -3)}},
        {"- +-5", {word("-", 1, -1), word("+-5", 3, -3)}},
        {"1E5 X+1 (1)", {word("1E5", 1, -3), word("X+1", 5, -3), word("(1)", 9, -3)}},
        {"1- 2", {word("1-", 1, -2), num(2.0f, 4)}},
        {"1-,2", {word("1-", 1, -2), num(2.0f, 4)}},
        {"5.,3", {num(5.0f, 1, 2), num(3.0f, 4)}},
        {"abcdefgh x", {word("ABCDEF", 1, -8), word("X", 10, -1)}},
        {"Cell 10.5 sPgR", {word("CELL", 1, -4), num(10.5f, 6, 2), word("SPGR", 11, -4)}},
        {"1\t2", {word("1\t2", 1, -3)}},  // a tab is no separator: the item is a word
        {"3@", {word("3@", 1, -2)}},
        {",,5,,,-1 ,", {num(5.0f, 3), num(-1.0f, 7)}},
        {"0007 -0", {num(7.0f, 1), num(-0.0f, 6)}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE("record \"" + c.record + "\"");
        parse(c.record);
        const std::vector<Item> got = items();
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE("item " + std::to_string(i + 1));
            EXPECT_EQ(got[i].kind, c.want[i].kind);
            EXPECT_EQ(got[i].value, c.want[i].value);
            EXPECT_EQ(got[i].word, c.want[i].word);
            EXPECT_EQ(got[i].column, c.want[i].column);
            EXPECT_EQ(got[i].form, c.want[i].form);
        }
        expect_rest_reset();
    }
}

TEST(KeywordParser, ValuesAreSinglePrecisionOfTheDecimalText) {
    parse("0.1 -123456.789 16777217 3.4E38");
    ASSERT_EQ(SYSTA.NFNUM, 3);
    EXPECT_EQ(SYSTA.FNUM(1), 0.1f);
    EXPECT_EQ(SYSTA.FNUM(2), -123456.789f);
    EXPECT_EQ(SYSTA.FNUM(3), 16777216.0f);
    EXPECT_EQ(SYSTB.LIT(1).trimmed(), "3.4E38");  // no exponent form: a word
}

TEST(KeywordParser, NumberBeyondTheRealRangeStaysACountedNumber) {
    const std::string big = "4" + std::string(38, '0');  // 4.0E38
    parse(big + " -" + big);                              // columns 1..39 and 41..80
    ASSERT_EQ(SYSTA.NFNUM, 2);
    EXPECT_EQ(SYSTA.FNUM(1), std::numeric_limits<float>::max());
    EXPECT_EQ(SYSTA.FNUM(2), -std::numeric_limits<float>::max());
    EXPECT_EQ(SYSTA.NCOLN(2), 41);
    EXPECT_EQ(SYSTA.NFDOL(2), 1);
    EXPECT_EQ(SYSTA.NLIT, 0);
}

TEST(KeywordParser, BlankAndCommaRecordsResetEveryRegister) {
    for (const std::string& record : {std::string(), std::string(80, ' '), std::string(",, ,  ,,,")}) {
        SCOPED_TRACE("record \"" + record + "\"");
        parse("WORD 1 2.5 OTHER -3 THIRD");  // leave something in every register first
        ASSERT_EQ(SYSTA.NLIT, 3);
        parse(record);
        EXPECT_EQ(SYSTA.NFNUM, 0);
        EXPECT_EQ(SYSTA.NLIT, 0);
        expect_rest_reset();
    }
}

TEST(KeywordParser, Column80) {
    struct Case {
        std::string tail;  // what stands at the end of the record
        Item want;
    } cases[] = {
        {"7", num(7.0f, 80)},
        {"+", word("+", 80, -1)},
        {"-", word("-", 80, -1)},
        {"ABC", word("ABC", 78, -3)},
        {"1-2", num(-2.0f, 79)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tail \"" + c.tail + "\"");
        std::string record(80, ' ');
        record.replace(80 - c.tail.size(), c.tail.size(), c.tail);
        parse(record);
        const std::vector<Item> got = items();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().kind, c.want.kind);
        EXPECT_EQ(got.back().value, c.want.value);
        EXPECT_EQ(got.back().word, c.want.word);
        EXPECT_EQ(got.back().column, c.want.column);
        EXPECT_EQ(got.back().form, c.want.form);
    }
    // A sign followed by nothing but blanks up to column 80 is a one-character word.
    parse("X  -");
    ASSERT_EQ(SYSTA.NLIT, 2);
    EXPECT_EQ(SYSTB.LIT(2).str(), "-     ");
    EXPECT_EQ(SYSTA.NFDOL(2), -1);
    EXPECT_EQ(SYSTA.NFNUM, 0);
}

TEST(KeywordParser, FortyNumbersKeepTheFirst32) {
    std::string record;
    for (int i = 0; i < 40; ++i) record += std::to_string((i + 1) % 10) + " ";
    parse(record);
    EXPECT_EQ(SYSTA.NFNUM, 32);
    EXPECT_EQ(SYSTA.NLIT, 0);
    for (int32_t i = 1; i <= 32; ++i) {
        EXPECT_EQ(SYSTA.FNUM(i), static_cast<float>(i % 10)) << i;
        EXPECT_EQ(SYSTA.NFDOL(i), 1) << i;
        if (i < 32) {
            EXPECT_EQ(SYSTA.NCOLN(i), 2 * i - 1) << i;
        }
    }
    EXPECT_EQ(SYSTA.NCOLN(32), -63);
}

TEST(KeywordParser, WordsBeyond32AreDroppedButLaterNumbersStored) {
    // 33 one-letter words in columns 1..65, then seven numbers in columns 67..79.
    std::string record;
    for (int i = 0; i < 33; ++i) record += std::string(1, static_cast<char>('a' + i % 26)) + " ";
    record += "1 2 3 4 5 6 7";
    ASSERT_EQ(record.size(), 79u);
    parse(record);
    EXPECT_EQ(SYSTA.NLIT, 32);
    EXPECT_EQ(SYSTA.NCOLL(32), -63);
    EXPECT_EQ(SYSTB.LIT(32).str(), "F     ");  // the 32nd word; the 33rd is dropped
    EXPECT_EQ(SYSTA.NCOLL(31), 61);
    EXPECT_EQ(SYSTA.NFNUM, 7);
    for (int32_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(SYSTA.FNUM(i), static_cast<float>(i));
        EXPECT_EQ(SYSTA.NCOLN(i), 65 + 2 * i);
    }
    for (int32_t i = 1; i <= 32; ++i) EXPECT_EQ(SYSTA.NFDOL(i), -1) << i;  // only 32 kinds kept
}

TEST(KeywordParser, KeywordListLookUp) {
    const FArray<FStr<6>, 3> list = {"CELL", "SPGR", "CELL"};
    SYSTB.CHIN = "cell z 4.5 SPGR celly";
    KERINB(list, 3);
    ASSERT_EQ(SYSTA.NLIT, 4);
    EXPECT_EQ(SYSTA.NLUSER(1), 1);  // the first equal entry
    EXPECT_EQ(SYSTA.NLUSER(2), -1);
    EXPECT_EQ(SYSTA.NLUSER(3), 2);
    EXPECT_EQ(SYSTA.NLUSER(4), -1);  // CELLY is not CELL
    EXPECT_EQ(SYSTA.NLUSER(5), 0);

    // The word register itself as the list, or one blank entry: no look-up at all.
    KERINB(SYSTB.LIT, 1);
    for (int32_t i = 1; i <= 32; ++i) EXPECT_EQ(SYSTA.NLUSER(i), 0) << i;
    const FArray<FStr<6>, 1> blank = {""};
    KERINB(blank, 1);
    for (int32_t i = 1; i <= 32; ++i) EXPECT_EQ(SYSTA.NLUSER(i), 0) << i;

    // A one-entry list that is not blank is looked up.
    const FArray<FStr<6>, 1> one = {"SPGR"};
    KERINB(one, 1);
    EXPECT_EQ(SYSTA.NLUSER(1), -1);
    EXPECT_EQ(SYSTA.NLUSER(3), 1);
}

TEST(KeywordParser, FieldConversion) {
    struct Case {
        std::string field;
        int32_t kend;
        float value;
    } cases[] = {
        {"12", 0, 12.0f},     {"5.", 0, 5.0f},         {".5", 0, 0.5f},  {"- 5", 0, -5.0f},
        {"  1 2 ", 0, 12.0f}, {"+0.25", 0, 0.25f},     {"", 0, 0.0f},    {"1.0E99", -1, 0.0f},
        {"1.2.3", -1, 0.0f},  {"X", -1, 0.0f},
    };
    for (const Case& c : cases) {
        // The field stands in columns 11..K of an otherwise blank record (a blank column 11
        // for the empty field).
        const int32_t k = 10 + std::max<int32_t>(1, static_cast<int32_t>(c.field.size()));
        FStr<80> chin;
        chin.set_sub(11, k, c.field);
        float ff = -1.0f;
        int32_t kend = 7;
        KERINF(chin, 11, k, ff, kend);
        EXPECT_EQ(kend, c.kend) << c.field;
        if (c.kend == 0) {
            EXPECT_EQ(ff, c.value) << c.field;
        }
    }
}

// Random records over the characters that matter to the number grammar never make the two
// scans disagree (that would end the run), and the registers always stay consistent.
TEST(KeywordParser, RandomRecordsParseConsistently) {
    test::TempWorkDir dir;  // an error stop would write its files here
    const std::string alphabet = "0123456789     ++--..,,aZ=(";
    std::mt19937 rng(20240611u);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 80);
    for (int round = 0; round < 20000; ++round) {
        std::string record(static_cast<std::size_t>(length(rng)), ' ');
        for (char& ch : record) ch = alphabet[pick(rng)];
        SCOPED_TRACE("record \"" + record + "\"");
        ASSERT_NO_THROW(parse(record));
        ASSERT_LE(SYSTA.NFNUM, 32);
        ASSERT_LE(SYSTA.NLIT, 32);
        const FStr<80> chin = record;
        int32_t last = 0;
        for (int32_t i = 1; i <= SYSTA.NFNUM; ++i) {
            const int32_t col = std::abs(SYSTA.NCOLN(i));
            ASSERT_GT(col, last);
            last = col;
            const char c = chin(col);
            ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                        c == '.');
            ASSERT_TRUE(SYSTA.NFDOT(i) == 1 || SYSTA.NFDOT(i) == 2);
        }
        last = 0;
        for (int32_t i = 1; i <= SYSTA.NLIT; ++i) {
            const int32_t col = std::abs(SYSTA.NCOLL(i));
            ASSERT_GT(col, last);
            last = col;
            ASSERT_NE(chin(col), ' ');
            ASSERT_NE(chin(col), ',');
        }
    }
}

}  // namespace
}  // namespace tormex::keyword_parser_test

// Array copies and fills, look-ups, character classes and codes, digit text, rounding, case.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/conversions.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex::conversions_test {
namespace {

// Checks the KER* routines, which take a source, a destination or look-up table, and a count, and
// hand results back through their arguments. Each test builds its own small arrays, so no state
// passes between tests. Destinations and result arguments are often preset to values the routine
// would not produce, so an element wrongly written, or a result never set, shows up. The checks
// centre on edges: overlapping copies, counts of zero or less, values that do not fit, and
// characters outside the code tables.
TEST(Conversions, CopyClosesUpAListInPlace) {
    FArray<float, 10> a;
    for (int i = 1; i <= 10; ++i) a(i) = 1.5f * static_cast<float>(i);
    KERNAB(a.from(2), a, 9);  // elements 2..10 onto 1..9
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(a(i), 1.5f * static_cast<float>(i + 1)) << i;
    // Nine elements move, so a(10) is only read: its 15.0 ends up in both a(9) and a(10).
    EXPECT_EQ(a(10), 15.0f);

    // The copy runs element by element upwards, so a copy towards higher indices smears the
    // first element: callers must never rely on it, and no block move may stand in for it.
    FArray<int32_t, 6> b;
    for (int i = 1; i <= 6; ++i) b(i) = i;
    // b(2) takes 1 from b(1), then b(3) reads that new 1, and so on up to b(6). A memmove would
    // give 1, 1, 2, 3, 4, 5 instead.
    KERNAI(b, b.from(2), 5);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(b(i), 1) << i;

    FArray<FStr<6>, 4> w;
    w(1) = "ONE";
    w(2) = "TWO";
    w(3) = "THREE";
    w(4) = "FOUR";
    KERNAC(w.from(2), w, 3);
    EXPECT_EQ(w(1).str(), "TWO   ");
    EXPECT_EQ(w(3).str(), "FOUR  ");
    EXPECT_EQ(w(4).str(), "FOUR  ");
}

TEST(Conversions, CountOfZeroOrLessTouchesNothing) {
    // The negative count matters as much as zero: converted to an unsigned length, -3 would become
    // a huge one.
    for (int32_t n : {0, -3}) {
        const FArray<float, 3> src = {1.0f, 2.0f, 3.0f};
        FArray<float, 3> dst = {7.0f, 7.0f, 7.0f};
        KERNAB(src, dst, n);
        KERNZA(9.0f, dst, n);
        EXPECT_EQ(dst, (FArray<float, 3>{7.0f, 7.0f, 7.0f}));
        FArray<int32_t, 2> idst = {5, 5};
        KERNZI(0, idst, n);
        KERF2I(src, idst, n);
        EXPECT_EQ(idst, (FArray<int32_t, 2>{5, 5}));
        FArray<FStr<6>, 2> words = {"A", "B"};
        KERNZ6(FStr<6>("X"), words, n);
        EXPECT_EQ(words(1).str(), "A     ");
        // "A" does stand in words(1), but with nothing to search the result must still be set to
        // -1, not left at 99.
        int32_t kend = 99;
        KEREQ6(FStr<6>("A"), words, n, kend);
        EXPECT_EQ(kend, -1);
        KEREQ1('A', char_view(FStr<1>("A")), n, kend);
        EXPECT_EQ(kend, -1);
    }
}

TEST(Conversions, FillsTouchExactlyNElements) {
    FArray<float, 4> a = {1.0f, 1.0f, 1.0f, 1.0f};
    KERNZA(-2.5f, a, 3);
    EXPECT_EQ(a, (FArray<float, 4>{-2.5f, -2.5f, -2.5f, 1.0f}));
    FArray<int32_t, 4> ia;
    KERNZI(-1, ia, 2);
    // The two trailing zeros come from the array's own initial state, not from the fill.
    EXPECT_EQ(ia, (FArray<int32_t, 4>{-1, -1, 0, 0}));
    FStr<5> c = "abcde";
    KERNZ1('*', char_view(c), 4);
    EXPECT_EQ(c.str(), "****e");
    FArray<FStr<6>, 3> w;
    w(3) = "KEEP";
    KERNZ6(FStr<6>("SET"), w, 2);
    EXPECT_EQ(w(1).str(), "SET   ");
    EXPECT_EQ(w(2).str(), "SET   ");
    EXPECT_EQ(w(3).str(), "KEEP  ");
}

TEST(Conversions, LookUpIsExactAndFirstEntryWins) {
    const FArray<FStr<6>, 5> table = {"CELL", "SPGR", "CELL", "cell", "Z"};
    struct Case {
        const char* word;
        int32_t want;
    } cases[] = {
        {"CELL", 1},    // present twice: the lower index
        {"SPGR", 2},
        {"cell", 4},    // case counts
        {"Cell", -1},
        {"Z", 5},
        {" Z", -1},     // blanks count
        {"CELLS", -1},
    };
    for (const Case& c : cases) {
        int32_t kend = 0;
        // The word is padded to six characters before comparing, so "Z" equals the table's
        // blank-filled entry, while "CELLS" differs from "CELL" in column five.
        KEREQ6(FStr<6>(c.word), table, 5, kend);
        EXPECT_EQ(kend, c.want) << c.word;
    }
    int32_t kend = 0;
    KEREQ6(FStr<6>("Z"), table, 4, kend);  // entries beyond N are not searched
    EXPECT_EQ(kend, -1);
    KEREQ1('b', char_view(FStr<4>("abcb")), 4, kend);
    EXPECT_EQ(kend, 2);
    KEREQ1('B', char_view(FStr<4>("abcb")), 4, kend);
    EXPECT_EQ(kend, -1);
}

// Codes run 0 to 9 for digits, 10 for blank, 11 to 36 for letters of either case and 37 to 49 for
// the listed signs; other characters tested give -1. Where char is signed, '\xe9' is negative, so
// it cannot index a table directly.
TEST(Conversions, CharacterClasses) {
    struct Case {
        char c;
        int32_t want;
    } cases[] = {
        {'0', 0},  {'1', 1},  {'9', 9},  {' ', 10}, {'A', 11}, {'a', 11}, {'Z', 36}, {'z', 36},
        {'+', 37}, {'-', 38}, {'.', 39}, {',', 40}, {'*', 41}, {'/', 42}, {'=', 43}, {'$', 44},
        {'\'', 45}, {'(', 46}, {')', 47}, {'?', 48}, {':', 49}, {'@', -1}, {'\t', -1},
        {'_', -1}, {';', -1}, {'!', -1}, {'"', -1}, {'\0', -1}, {'\xe9', -1},
    };
    for (const Case& c : cases) {
        int32_t kend = 1234;
        KERC2I(c.c, kend);
        EXPECT_EQ(kend, c.want) << "character code " << static_cast<int>(c.c);
    }
}

// The sign is dropped and the digits start at the left. A number too long for n columns becomes n
// nines: 12345 in 3 gives 999, and 10 in 1 gives 9. Zero gives blanks, not "0". The smallest
// int32_t has no positive counterpart in that type, so its magnitude needs special care.
TEST(Conversions, DigitText) {
    struct Case {
        int32_t i;
        int32_t n;
        const char* want;
    } cases[] = {
        {42, 6, "42    "},
        {-42, 6, "42    "},
        {12345, 3, "999   "},
        {1000000, 6, "999999"},
        {105, 6, "105   "},
        {0, 6, "      "},
        {7, 0, "      "},
        {7, -2, "      "},
        {1234567, 8, "999999"},   // a count above 6 acts as 6
        {100, 3, "100   "},
        {5, 1, "5     "},
        {10, 1, "9     "},
        {std::numeric_limits<int32_t>::min(), 6, "999999"},
        {std::numeric_limits<int32_t>::min(), 0, "      "},
    };
    for (const Case& c : cases) {
        // The X fill proves that all six columns are rewritten, those beyond n with blanks.
        FStr<6> ccc = "XXXXXX";
        KERI2C(c.i, ccc, c.n);
        EXPECT_EQ(ccc.str(), c.want) << c.i << " " << c.n;
    }
}

TEST(Conversions, NearestIntegerHalvesAwayFromZero) {
    // Values beyond the int32_t range stop at its nearest limit, so 3.0e9 gives INT32_MAX, and NaN
    // gives 0. The last entry is exactly INT32_MIN and still in range.
    const FArray<float, 12> in = {2.5f, -2.5f, 2.49f, -0.4f, 0.5f, -0.5f, 1.0e9f, 3.0e9f, -3.0e9f,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), -2147483648.0f};
    const FArray<int32_t, 12> want = {3, -3, 2, 0, 1, -1, 1000000000, INT32_MAX, INT32_MIN, 0,
                                      INT32_MAX, INT32_MIN};
    FArray<int32_t, 12> out;
    KERF2I(in, out, 12);
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(out(i), want(i)) << in(i);

    // 16777217 is 2^24 + 1, one more than a float's 24-bit significand can hold exactly; the tie
    // rounds to the even neighbour, 16777216.
    const FArray<int32_t, 3> ia = {16777217, -3, 0};
    FArray<float, 3> fa;
    KERI2F(ia, fa, 3);
    EXPECT_EQ(fa(1), 16777216.0f);  // the nearest single-precision value
    EXPECT_EQ(fa(2), -3.0f);
    EXPECT_EQ(fa(3), 0.0f);
}

TEST(Conversions, CaseConversionTouchesOnlyNCharacters) {
    const FStr<5> src = "ab1cd";
    FStr<5> dst = "XXXXX";
    KERC2U(char_view(src), char_view(dst), 3);
    EXPECT_EQ(dst.str(), "AB1XX");

    // Nine characters plus one padding blank make up the ten converted below.
    FStr<10> text = "mIxEd \xe9-z";
    KERC2U(char_view(text), char_view(text), 10);  // in place; the accented letter stays as it is
    EXPECT_EQ(text.str(), "MIXED \xe9-Z ");
    KERC2L(char_view(text), char_view(text), 5);
    EXPECT_EQ(text.str(), "mixed \xe9-Z ");
}

// The first argument picks the direction: 100 turns the character into its code, while the other
// values tried here turn a code into its character. Unassigned codes such as 77 or -1 give a
// blank.
TEST(Conversions, TwoWayCharacterCode) {
    struct ToChar {
        int32_t code;
        char want;
    } to_char[] = {{0, '0'}, {1, '1'}, {10, ' '}, {11, 'A'}, {36, 'Z'}, {49, ':'}, {50, '@'},
                   {51, 'a'}, {76, 'z'}, {77, ' '}, {80, ' '}, {97, ' '}, {99, ' '}, {-1, ' '}};
    for (const ToChar& c : to_char) {
        char ch = 'X';
        int32_t kend = 555;
        KERICH(c.code, ch, kend);
        EXPECT_EQ(ch, c.want) << c.code;
        EXPECT_EQ(kend, 555);  // not changed in this direction
    }
    // Unlike KERC2I, this code keeps upper and lower case apart, gives '@' the code 50, and
    // reports an unknown character as 97, not -1.
    struct ToCode {
        char ch;
        int32_t want;
    } to_code[] = {{'0', 0}, {'9', 9}, {' ', 10}, {'A', 11}, {':', 49}, {'@', 50}, {'a', 51},
                   {'z', 76}, {'#', 97}, {'\t', 97}};
    for (const ToCode& c : to_code) {
        char ch = c.ch;
        int32_t kend = -5;
        KERICH(100, ch, kend);
        EXPECT_EQ(kend, c.want) << c.ch;
        EXPECT_EQ(ch, c.ch);
    }
    // Every character code reads back as its character and back again.
    for (int32_t code = 0; code <= 76; ++code) {
        char ch = ' ';
        int32_t kend = -1;
        KERICH(code, ch, kend);
        // The second call reads the character the first one stored. The loop ends at 76 because
        // later codes do not survive the trip: 77 gives a blank, which reads back as 10.
        KERICH(100, ch, kend);
        EXPECT_EQ(kend, code) << code;
    }
}

}  // namespace
}  // namespace tormex::conversions_test

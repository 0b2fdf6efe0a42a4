// Packing and adding the letter parts of symbolic phases.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "phase_expansion/symbol_codes.hpp"

namespace tormex::symbol_codes_test {
namespace {

using Letters = FArray<int32_t, 4>;

// Places not named are set to 0, so letters() is the empty list. Words 3 and 4 are cleared too,
// because COLAD is handed the whole list of four.
Letters letters(int32_t a = 0, int32_t b = 0) {
    Letters l;
    l(1) = a;
    l(2) = b;
    l(3) = 0;
    l(4) = 0;
    return l;
}

// The start value -999 lies outside the codes of two letters, which run from -220 to 220, so a
// COLAD that left icol unset would show up in the comparison.
int32_t add(const Letters& a, const Letters& b, int32_t icent) {
    int32_t icol = -999;
    COLAD(a, b, icol, icent);
    return icol;
}

// A code is 21 times the first letter plus the second, each from -10 to 10, and a lone letter is
// its own code. A negative second letter pulls the code below the multiple of 21: 11 is 21 * 1 -
// 10 and gives (1, -10), while 10 is still the single letter 10.
TEST(SymbolCodes, DecodingGivesBothLettersAndLeavesTheRestOfTheList) {
    struct Case {
        int32_t code, l1, l2;
    };
    const Case cases[] = {{0, 0, 0},    {10, 10, 0},  {-10, -10, 0}, {11, 1, -10},   {-11, -1, 10},
                          {22, 1, 1},   {-20, -1, 1}, {-61, -3, 2},  {220, 10, 10},  {-220, -10, -10},
                          {43, 2, 1},   {65, 3, 2}};
    for (const Case& c : cases) {
        Letters l;
        // The 77 shows which words DECOL2 writes: the second must become 0 even for a single
        // letter.
        for (int i = 1; i <= 4; ++i) l(i) = 77;
        DECOL2(c.code, l);
        EXPECT_EQ(l(1), c.l1) << c.code;
        EXPECT_EQ(l(2), c.l2) << c.code;
        EXPECT_EQ(l(3), 77) << c.code;
        EXPECT_EQ(l(4), 77) << c.code;
    }
}

TEST(SymbolCodes, SumsOfLetterLists) {
    constexpr int32_t A = 1, B = 2, C = 3;
    struct Case {
        const char* what;
        Letters x, y;
        int32_t icent, code;
    };
    // With icent 1 only opposite signs cancel, with icent 2 any two letters of one symbol do: A +
    // A is 21 * 1 + 1 = 22 in the first case and 0 in the second. Three remaining letters also
    // give 0, the code of an empty sum.
    const Case cases[] = {
        {"empty + empty", letters(), letters(), 1, 0},
        {"empty + B A", letters(), letters(B, A), 1, 43},
        {"-C B + empty", letters(-C, B), letters(), 2, -61},
        {"A - A", letters(A), letters(-A), 1, 0},
        {"A - A centro", letters(A), letters(-A), 2, 0},
        {"A + A", letters(A), letters(A), 1, 22},
        {"A + A centro", letters(A), letters(A), 2, 0},
        {"B A - A", letters(B, A), letters(-A), 1, 2},
        {"C A - C", letters(C, A), letters(-C), 1, 1},
        {"A A - A", letters(A, A), letters(-A), 1, 1},
        {"A A + A: three letters", letters(A, A), letters(A), 1, 0},
        {"C A + B: three letters", letters(C, A), letters(B), 1, 0},
        {"C + B", letters(C), letters(B), 1, 65},
        {"B + C, the larger symbol first", letters(B), letters(C), 1, 65},
        {"-J - J", letters(-10), letters(-10), 1, -220},
    };
    for (const Case& c : cases) EXPECT_EQ(add(c.x, c.y, c.icent), c.code) << c.what;
}

// Every code that a sum can produce: none, one letter, two letters of different symbols, and (only
// without a centre) one letter twice.
std::vector<std::array<int32_t, 2>> canonical_lists(bool centro) {
    std::vector<std::array<int32_t, 2>> out = {{0, 0}};
    for (int32_t a = -10; a <= 10; ++a) {
        if (a == 0) continue;
        out.push_back({a, 0});
        for (int32_t b = -10; b <= 10; ++b) {
            if (b == 0 || std::abs(b) > std::abs(a)) continue;
            // For a = 2 this leaves b = -1, 1 and 2 without a centre, but only -1 and 1 with one.
            if (std::abs(b) == std::abs(a) && (centro || b != a)) continue;
            out.push_back({a, b});
        }
    }
    return out;
}

// The sum worked out per symbol: without a centre the signed count of each symbol, with one its
// parity (the sign of a lone survivor is the one it had); more than two letters give 0.
int32_t reference_sum(const std::array<int32_t, 2>& x, const std::array<int32_t, 2>& y, bool centro) {
    std::array<int32_t, 11> count{};
    std::array<int32_t, 11> sign{};
    for (int32_t l : {x[0], x[1], y[0], y[1]}) {
        if (l == 0) continue;
        const int32_t s = std::abs(l);
        count[s] += centro ? 1 : (l > 0 ? 1 : -1);
        sign[s] = l > 0 ? 1 : -1;
    }
    std::vector<int32_t> out;
    // Counting down puts the larger symbol first, the order that canonical_lists uses as well.
    for (int32_t s = 10; s >= 1; --s) {
        int32_t n = centro ? count[s] % 2 : std::abs(count[s]);
        // With a centre, sign keeps the last letter seen. A canonical list then names a symbol at
        // most once, so an odd count is 1 and that letter is the survivor.
        const int32_t l = centro ? s * sign[s] : (count[s] > 0 ? s : -s);
        for (; n > 0; --n) out.push_back(l);
    }
    if (out.size() > 2) return 0;
    int32_t code = 0;
    // The first of two letters ends up multiplied by 21, a lone letter stays as it is: 3, 2 gives
    // 65 and 3 alone gives 3.
    for (int32_t l : out) code = 21 * code + l;
    return code;
}

TEST(SymbolCodes, EverySumOfTwoCodesAgreesWithTheSumPerSymbol) {
    for (const bool centro : {false, true}) {
        const auto lists = canonical_lists(centro);
        for (const auto& x : lists) {
            const int32_t code_x = x[1] == 0 ? x[0] : 21 * x[0] + x[1];
            Letters lx = letters();
            DECOL2(code_x, lx);
            ASSERT_EQ(lx(1), x[0]) << code_x;
            ASSERT_EQ(lx(2), x[1]) << code_x;
            for (const auto& y : lists) {
                const int32_t expected = reference_sum(x, y, centro);
                const int32_t got = add(lx, letters(y[0], y[1]), centro ? 2 : 1);
                ASSERT_EQ(got, expected) << x[0] << " " << x[1] << " + " << y[0] << " " << y[1]
                                         << (centro ? " centro" : "");
                // reversing every sign reverses the code
                ASSERT_EQ(add(letters(-x[0], -x[1]), letters(-y[0], -y[1]), centro ? 2 : 1), -expected);
            }
        }
    }
}

}  // namespace
}  // namespace tormex::symbol_codes_test

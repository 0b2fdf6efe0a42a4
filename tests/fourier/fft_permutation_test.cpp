// The in-place digit reversal: its exchanges in order, the constants of its middle digit, and the
// exchanges applied alike to every line of a record.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "fft_test_support.hpp"
#include "fourier/fft_complex.hpp"
#include "test_support.hpp"

namespace tormex::fft_permutation_test {
namespace {

using Exchanges = std::vector<std::pair<int32_t, int32_t>>;

Exchanges exchanges_of(int32_t n) {
    FftFactors f;
    SRFP(n, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
    Exchanges log;
    digit_reversal_exchanges(n, f.SYM, f.PSYM, f.UNSYM, [&](int32_t a, int32_t b) { log.emplace_back(a, b); });
    return log;
}

// Where each point's content came from after the exchanges.
std::vector<int32_t> origins_after(int32_t n) {
    std::vector<int32_t> at(static_cast<std::size_t>(n));
    std::iota(at.begin(), at.end(), 0);
    for (auto [a, b] : exchanges_of(n)) std::swap(at[static_cast<std::size_t>(a)], at[static_cast<std::size_t>(b)]);
    return at;
}

TEST(Diprp, ExchangeLogs) {
    EXPECT_EQ(exchanges_of(12), (Exchanges{{1, 6}, {3, 8}, {5, 10}}));
    EXPECT_EQ(exchanges_of(6), (Exchanges{{1, 3}, {2, 3}, {3, 4}}));

    const Exchanges e30 = exchanges_of(30);
    ASSERT_EQ(e30.size(), 27u);
    EXPECT_EQ(Exchanges(e30.begin(), e30.begin() + 4), (Exchanges{{1, 15}, {2, 5}, {3, 20}, {4, 10}}));

    // 60: symmetric part i with i + 29 for every odd i below 30, then the middle digit
    const Exchanges e60 = exchanges_of(60);
    Exchanges symmetric;
    for (int32_t i = 1; i < 30; i += 2) symmetric.emplace_back(i, i + 29);
    ASSERT_GT(e60.size(), symmetric.size() + 4);
    EXPECT_EQ(Exchanges(e60.begin(), e60.begin() + static_cast<long>(symmetric.size())), symmetric);
    const auto rest = e60.begin() + static_cast<long>(symmetric.size());
    EXPECT_EQ(Exchanges(rest, rest + 4), (Exchanges{{2, 10}, {32, 40}, {3, 11}, {33, 41}}));

    // no square pair and at most one unpaired factor: nothing moves
    for (int32_t n : {1, 2, 3, 5}) EXPECT_TRUE(exchanges_of(n).empty()) << n;
}

TEST(Diprp, UnsymmetricConstants) {
    struct Case {
        int32_t n, PUNSYM, MULT, TEST, MODULO2, MODULO3, JL, MS;
    };
    const Case cases[] = {
        {6, 6, 3, 15, 5, 0, 3, 6},
        {30, 30, 15, 75, 25, 89, 27, 30},
        {60, 15, 5, 140, 28, 0, 24, 30},
    };
    for (const Case& c : cases) {
        FftFactors f;
        SRFP(c.n, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
        const UnsymmetricConstants u = unsymmetric_constants(c.n, f.PSYM, f.UNSYM);
        EXPECT_EQ(u.PUNSYM, c.PUNSYM) << c.n;
        EXPECT_EQ(u.MULT, c.MULT) << c.n;
        EXPECT_EQ(u.TEST, c.TEST) << c.n;
        EXPECT_EQ(u.MODULO(2), c.MODULO2) << c.n;
        if (c.MODULO3 != 0) {
            EXPECT_EQ(u.MODULO(3), c.MODULO3) << c.n;
        }
        EXPECT_EQ(u.JL, c.JL) << c.n;
        EXPECT_EQ(u.MS, c.MS) << c.n;
    }
}

TEST(Diprp, NaturalOrderFromTheStageOrder) {
    EXPECT_EQ(origins_after(6), (std::vector<int32_t>{0, 3, 1, 4, 2, 5}));
    EXPECT_EQ(origins_after(12), (std::vector<int32_t>{0, 6, 2, 8, 4, 10, 1, 7, 3, 9, 5, 11}));
    // 8 reorders as three binary digits although the stages ran with 4 and 2
    EXPECT_EQ(origins_after(8), (std::vector<int32_t>{0, 4, 2, 6, 1, 5, 3, 7}));

    // For every length the exchanges undo the digit reversal of the stages (a 4 counted as two 2s).
    for (int32_t n : test::lengths_235(1000)) {
        FftFactors f;
        SRFP(n, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
        std::vector<int32_t> radices;
        for (int32_t i = 1; f.FACTOR(i) != 0; ++i) {
            if (f.FACTOR(i) == 4) {
                radices.insert(radices.end(), {2, 2});
            } else if (f.FACTOR(i) != 1) {
                radices.push_back(f.FACTOR(i));
            }
        }
        const std::vector<int32_t> at = origins_after(n);
        bool ok = true;
        for (int32_t k = 0; k < n && ok; ++k) {
            // frequency k stands at the point whose digits are those of k reversed
            int32_t rest = k, weight = n, point = 0;
            for (int32_t p : radices) {
                weight /= p;
                point += (rest % p) * weight;
                rest /= p;
            }
            ok = at[static_cast<std::size_t>(k)] == point;
        }
        EXPECT_TRUE(ok) << "length " << n;
    }
}

// The pass layout along x: points NZ words apart, one block per y, only the first columns of a
// block are lines. Every line is reordered alike; the other words keep their values.
TEST(Diprp, EveryLineOfARecordAlikeAndNothingElse) {
    const int32_t NX = 12, NZ = 10, NYP = 2, MH3 = 2;  // three complex columns of five per block
    const int32_t T = NX * NZ * NYP;
    test::Interleaved work(T);
    for (int32_t w = 1; w <= T + 1; ++w) work.words(w) = static_cast<float>(w);
    const std::vector<float> before(work.words.data(), work.words.data() + T + 1);
    const test::Dim D = test::record(T, NZ, NZ * NX, 2 * (MH3 + 1), 2);
    FftFactors f;
    SRFP(NX, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
    DIPRP(NX, f.SYM, f.PSYM, f.UNSYM, D, work.X(), work.Y(), T);

    const std::vector<int32_t> from = origins_after(NX);
    std::vector<bool> in_line(static_cast<std::size_t>(T + 2), false);
    for (int32_t b = 0; b < NYP; ++b) {
        for (int32_t col = 0; col <= MH3; ++col) {
            const int32_t s = 1 + b * NZ * NX + 2 * col;
            for (int32_t n = 0; n < NX; ++n) {
                const int32_t w = s + n * NZ;
                const int32_t src = s + from[static_cast<std::size_t>(n)] * NZ;
                EXPECT_EQ(work.words(w), before[static_cast<std::size_t>(src - 1)]) << "block " << b << " col " << col;
                EXPECT_EQ(work.words(w + 1), before[static_cast<std::size_t>(src)]);
                in_line[static_cast<std::size_t>(w)] = in_line[static_cast<std::size_t>(w + 1)] = true;
            }
        }
    }
    for (int32_t w = 1; w <= T + 1; ++w) {
        if (!in_line[static_cast<std::size_t>(w)]) {
            EXPECT_EQ(work.words(w), before[static_cast<std::size_t>(w - 1)]) << w;
        }
    }
}

}  // namespace
}  // namespace tormex::fft_permutation_test

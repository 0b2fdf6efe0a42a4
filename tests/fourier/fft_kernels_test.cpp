// The radix kernels and their driver: the constants' bit patterns, the butterflies of unit inputs,
// the mirror twiddle factors, and the digit-reversed order the stages leave.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "fft_test_support.hpp"
#include "fourier/fft_complex.hpp"
#include "fourier/fft_kernels.hpp"
#include "test_support.hpp"

namespace tormex::fft_kernels_test {
namespace {

using cf = std::complex<float>;

// The full turn and the radix constants are the exact values rounded to the nearest float (the
// double-precision value cast to float), and their bit patterns are those the header names.
TEST(FftConstants, BitPatterns) {
    struct Case {
        const char* name;
        float value;
        double exact;
        uint32_t bits;
    };
    const double deg = M_PI / 180.0;
    const Case cases[] = {
        {"TWOPI", kTwoPi, 2.0 * M_PI, 0x40C90FDBu},
        {"A", kR3A, std::cos(120.0 * deg), 0xBF000000u},
        {"B", kR3B, std::sin(120.0 * deg), 0x3F5DB3D7u},
        {"A1", kR5A1, std::cos(72.0 * deg), 0x3E9E377Au},
        {"B1", kR5B1, std::sin(72.0 * deg), 0x3F737871u},
        {"A2", kR5A2, std::cos(144.0 * deg), 0xBF4F1BBDu},
        {"B2", kR5B2, std::sin(144.0 * deg), 0x3F167918u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, static_cast<float>(c.exact)) << c.name;
        EXPECT_EQ(std::bit_cast<uint32_t>(c.value), c.bits) << c.name;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(kFftZeroAngle), 0x2B8CBCCCu);
}

// One line of n points one word apart in two separate arrays, through the stages of a factor list.
std::vector<cf> stages_only(const std::vector<cf>& in, const std::vector<int32_t>& factors) {
    const int32_t n = static_cast<int32_t>(in.size());
    HArray<float, 1> X(n), Y(n);
    for (int32_t i = 1; i <= n; ++i) {
        X(i) = in[static_cast<std::size_t>(i - 1)].real();
        Y(i) = in[static_cast<std::size_t>(i - 1)].imag();
    }
    FArray<int32_t, kFftTableSlots> FACTOR;
    for (std::size_t i = 0; i < factors.size(); ++i) FACTOR(static_cast<int32_t>(i + 1)) = factors[i];
    const test::Dim D = test::record(n, 1, n, 1, 1);
    MDFTKD(n, FACTOR, D, X, Y, n);
    std::vector<cf> out;
    for (int32_t i = 1; i <= n; ++i) out.emplace_back(X(i), Y(i));
    return out;
}

std::vector<cf> unit_at(int32_t n, int32_t j) {
    std::vector<cf> v(static_cast<std::size_t>(n));
    v[static_cast<std::size_t>(j)] = 1.0f;
    return v;
}

// A single stage of M = 1 is the plain short transform of the radix, with the stored constants.
TEST(FftKernels, ButterfliesOfUnitInputs) {
    struct Case {
        int32_t radix;
        int32_t one;  // the input that is 1
        std::vector<cf> views;
    };
    // the exact cosines and sines of 120, 72 and 144 degrees, rounded to float
    const double deg = M_PI / 180.0;
    const auto c = [&](double a) { return static_cast<float>(std::cos(a * deg)); };
    const auto s = [&](double a) { return static_cast<float>(std::sin(a * deg)); };
    const Case cases[] = {
        {2, 0, {{1, 0}, {1, 0}}},
        {2, 1, {{1, 0}, {-1, 0}}},
        {4, 0, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}},
        {4, 1, {{1, 0}, {-1, 0}, {0, -1}, {0, 1}}},  // harmonics 1 and 2 in each other's views
        {3, 1, {{1, 0}, {c(120), -s(120)}, {c(120), s(120)}}},
        {5, 1, {{1, 0}, {c(72), -s(72)}, {c(144), -s(144)}, {c(144), s(144)}, {c(72), s(72)}}},
    };
    for (const Case& k : cases) {
        const std::vector<cf> got = stages_only(unit_at(k.radix, k.one), {k.radix});
        // the short transforms multiply by the stored constants only: results are those constants
        EXPECT_EQ(got, k.views) << "radix " << k.radix << " input " << k.one;
    }
    // three equal inputs: exactly 0 beside 3c, since A is exactly -1/2
    const cf c3(0.7f, -1.3f);
    const std::vector<cf> got = stages_only({c3, c3, c3}, {3});
    EXPECT_EQ(got[0], 3.0f * c3);
    EXPECT_EQ(got[1], cf(0, 0));
    EXPECT_EQ(got[2], cf(0, 0));
}

// Radix 3 with M = 3: twiddle index 3 (80 deg) is served by the mirror pass of J = 2 (40 deg),
// 120 deg - 40 deg through the stored constants: its cosine and sine, and those of 160 deg, are the
// exact ones within a few units of float rounding (sin 120 deg to three decimals would put the
// cosine 2e-5 off).
TEST(FftKernels, MirrorTwiddleFactorsFromTheStoredConstants) {
    // a 1 at input 0 of the butterfly of twiddle index 3 leaves (C1, -S1) in view 1, (C2, -S2) in view 2
    const std::vector<cf> got = stages_only(unit_at(9, 2), {3, 0});
    const double deg = M_PI / 180.0;
    EXPECT_NEAR(got[5].real(), std::cos(80.0 * deg), 3e-7);
    EXPECT_NEAR(-got[5].imag(), std::sin(80.0 * deg), 3e-7);
    EXPECT_NEAR(got[8].real(), std::cos(160.0 * deg), 3e-7);
    EXPECT_NEAR(-got[8].imag(), std::sin(160.0 * deg), 3e-7);

    // Radix 2 with M = 3: index 3 mirrors index 2 by negating the cosine; radix 4 with M = 4:
    // index 4 mirrors index 2 by exchanges and sign changes. Both are exact, so the twiddled
    // outputs are exactly those of the direct angle with its cosine and sine swapped or negated.
    const std::vector<cf> r2 = stages_only(unit_at(6, 2), {2, 0});      // index 3 at point 2
    const std::vector<cf> r2d = stages_only(unit_at(6, 1), {2, 0});     // index 2 at point 1
    EXPECT_EQ(r2[5], cf(-r2d[4].real(), r2d[4].imag()));
    const std::vector<cf> r4 = stages_only(unit_at(16, 3), {4, 0});     // index 4 at point 3
    const std::vector<cf> r4d = stages_only(unit_at(16, 1), {4, 0});    // index 2 at point 1
    // harmonic 1 (view 2): C1 and S1 exchanged
    EXPECT_EQ(r4[3 + 8], cf(-r4d[1 + 8].imag(), -r4d[1 + 8].real()));
}

// After the stages alone frequency k stands at the point of k's digits reversed.
TEST(FftKernels, FrequencyOrderAfterTheStages) {
    struct Case {
        std::vector<int32_t> factors;
        std::vector<int32_t> frequency_at;  // point p holds this frequency
    };
    const Case cases[] = {
        {{2, 2, 2, 0}, {0, 4, 2, 6, 1, 5, 3, 7}},
        {{2, 1, 4, 0}, {0, 4, 2, 6, 1, 5, 3, 7}},
        {{1, 4, 2, 0}, {0, 4, 2, 6, 1, 5, 3, 7}},
        {{3, 4, 0}, {0, 6, 3, 9, 1, 7, 4, 10, 2, 8, 5, 11}},
    };
    for (const Case& c : cases) {
        const int32_t n = static_cast<int32_t>(c.frequency_at.size());
        std::vector<cf> x;
        for (int32_t j = 0; j < n; ++j) x.emplace_back(std::cos(0.7f * static_cast<float>(j)), 0.1f * static_cast<float>(j));
        const auto want = test::direct_dft(x);
        const std::vector<cf> got = stages_only(x, c.factors);
        for (int32_t p = 0; p < n; ++p) {
            EXPECT_LT(std::abs(std::complex<double>(got[static_cast<std::size_t>(p)]) -
                               want[static_cast<std::size_t>(c.frequency_at[static_cast<std::size_t>(p)])]),
                      1.0e-5)  // float rounding of sums of up to 12 terms near 1; a wrong place costs 1
                << "point " << p << " of list " << c.factors[0] << "," << c.factors[1];
        }
    }
    // an empty list, and a 1 that runs no stage: the same as without it
    const std::vector<cf> x = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    EXPECT_EQ(stages_only(x, {0}), x);
    EXPECT_EQ(stages_only(x, {1, 4, 0}), stages_only(x, {4, 0}));
}

// A kernel handed views shorter than the walk of its record stops at the check, not beyond.
TEST(FftKernels, ViewsTooShortForTheWalk) {
    HArray<float, 1> X(16), Y(16);
    const test::Dim D = test::record(16, 1, 16, 1, 1);
    FArray<int32_t, kFftTableSlots> FACTOR = {4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    test::expect_each_is_an_internal_error({
        {"radix 2 with its second view cut short",
         [&] { R2CFTK(16, 8, X, Y, X.flat().sub(9, 4), Y.flat().sub(9, 8), D, 16, 8); }},
        {"radix 4 with a view extent below the walk",
         [&] {
             R4CFTK(16, 4, X, Y, X.flat().sub(5, 12), Y.flat().sub(5, 12), X.flat().sub(9, 8), Y.flat().sub(9, 8),
                    X.flat().sub(13, 4), Y.flat().sub(13, 4), D, 16, 12, 8, 3);
         }},
        {"driver with NSIZE beyond its arrays", [&] { MDFTKD(16, FACTOR, D, X.flat().sub(1, 8), Y, 16); }},
        {"a step of 0 that would never end the walk",
         [&] { R2CFTK(16, 8, X, Y, X.flat().sub(9, 8), Y.flat().sub(9, 8), test::record(16, 1, 0, 1, 1), 16, 8); }},
    });
}

}  // namespace
}  // namespace tormex::fft_kernels_test

// Fixed-column output edits: the hard cases of rounding, signs, widths and magnitudes, and the
// fast conversion against the exact decimal expansion over many values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "runtime/fortran_edit.hpp"

namespace tormex::fortran_edit_test {
namespace {

struct Case {
    std::string got;
    std::string want;
};

TEST(FortranEdit, HardCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // exact halves go away from zero, where the nearest-even rounding would go down
        {edit_F(0.625, 5, 2), " 0.63"},
        {edit_F(-0.625, 6, 2), " -0.63"},
        {edit_F(0.5, 3, 0), " 1."},
        {edit_F(-0.5, 4, 0), " -1."},
        {edit_F(0.03125, 7, 4), " 0.0313"},
        {edit_F(4503599627370494.5, 19, 0), "  4503599627370495."},
        // not halves: the binary value lies below the decimal half
        {edit_F(0.15, 5, 1), "  0.1"},
        {edit_F(2.675, 6, 2), "  2.67"},
        {edit_F(1.005f, 6, 2), "  1.00"},
        // carries into a new digit, signs of zero, the leading zero giving way, no room
        {edit_F(9.9999, 6, 3), "10.000"},
        {edit_F(0.999, 4, 2), "1.00"},
        {edit_F(-0.0004, 6, 3), "-0.000"},
        {edit_F(-0.0005, 6, 3), "-0.001"},
        {edit_F(-0.0, 6, 3), " 0.000"},
        {edit_F(0.5, 4, 3), ".500"},
        {edit_F(-0.5, 5, 3), "-.500"},
        {edit_F(-0.5, 4, 3), "****"},
        {edit_F(1e22, 10, 2), "**********"},
        {edit_F(0.4, 3, 0), " 0."},
        {edit_F(1e-320, 8, 3), "   0.000"},
        {edit_F(1152921504606846976.0, 22, 1), " 1152921504606846976.0"},
        {edit_F(0.1, 62, 58), "  0.1000000000000000055511151231257827021181583404541015625000"},
        {edit_F(0.1, 66, 62), "  0.10000000000000000555111512312578270211815834045410156250000000"},
        {edit_F(nan, 5, 2), "  NaN"},
        {edit_F(-inf, 5, 2), " -Inf"},
        // exponent fields: halves, carries, one digit, narrow fields
        {edit_E(1234.5, 12, 4), "  0.1235E+04"},
        {edit_E(0.0625, 10, 2), "  0.63E-01"},
        {edit_E(98.5, 10, 2), "  0.99E+02"},
        {edit_E(98765.0, 12, 4), "  0.9877E+05"},
        {edit_E(-2.5, 9, 1), " -0.3E+01"},
        {edit_E(7.0, 8, 1), " 0.7E+01"},
        {edit_E(9.9996, 10, 4), "0.1000E+02"},
        {edit_E(0.5, 8, 3), ".500E+00"},
        {edit_E(-0.5, 8, 3), "********"},
        {edit_E(0.0, 10, 3), " 0.000E+00"},
        {edit_E(-0.0, 10, 3), " 0.000E+00"},
        {edit_E(1e99, 11, 3), "  0.100+100"},
        {edit_E(-1e100, 11, 3), " -0.100+101"},
        // very small values, single and double precision, subnormal ones among them
        {edit_E(1e-38f, 12, 4), "  0.1000E-37"},
        {edit_E(1e-45f, 12, 4), "  0.1401E-44"},
        {edit_E(1e-38, 12, 4), "  0.1000E-37"},
        {edit_E(1e-45, 12, 4), "  0.1000E-44"},
        {edit_E(2.2250738585072014e-308, 12, 4), "  0.2225-307"},
        {edit_E(4.9406564584124654e-324, 12, 4), "  0.4941-323"},
        {edit_E(-1e-200, 12, 4), " -0.1000-199"},
        {edit_E(nan, 9, 3), "      NaN"},
        // integers
        {edit_I(-2147483648LL, 11), "-2147483648"},
        {edit_I(0, 1), "0"},
        {edit_I(10, 1), "*"},
        {edit_I(-1, 1), "*"},
        {edit_I(7, 0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The values a run meets and the ones that break a fast conversion: random bit patterns,
// magnitudes over many decades, exact binary halves, near-decimal halves, integers (ties of the
// exponent field) and subnormal values.
double draw_value(std::mt19937_64& rng, int kind, int d) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double sign = (rng() & 1) ? -1.0 : 1.0;
    switch (kind) {
        case 0: {
            const auto bits = static_cast<std::uint32_t>(rng());
            const float f = std::bit_cast<float>(bits);
            return std::isfinite(f) ? f : 1.0f;
        }
        case 1:
            return sign * (1.0 + 9.0 * unit(rng)) * std::pow(10.0, static_cast<int>(rng() % 60) - 42);
        case 2: {  // half the time an exact half at the d-th decimal
            const int n = (rng() & 1) ? d + 1 : 1 + static_cast<int>(rng() % 20);
            const double odd = static_cast<double>(2 * (rng() % 100000) + 1);
            return sign * std::ldexp(odd, -n);
        }
        case 3:
            return sign * (static_cast<double>(rng() % 1000000) + 0.5) * std::pow(10.0, -d);
        case 4:
            return sign * static_cast<double>(rng() % 100000000);
        default: {
            const std::uint64_t bits = (rng() & 0x800FFFFFFFFFFFFFull) | ((rng() % 40) << 52);
            return std::bit_cast<double>(bits);
        }
    }
}

// A million values of many magnitudes and decimals through both fast edits and the exact ones.
TEST(FortranEdit, FastPathsAgreeWithTheExactExpansion) {
    std::mt19937_64 rng(20240611);
    int mismatches = 0;
    const auto check = [&](const char* edit, double v, int w, int d, const std::string& fast, const std::string& exact) {
        if (fast == exact) return;
        if (++mismatches <= 10) {
            ADD_FAILURE() << edit << "(" << std::hexfloat << v << std::defaultfloat << " = " << v << ", " << w << ", "
                          << d << "): fast [" << fast << "] exact [" << exact << "]";
        }
    };
    for (int k = 0; k < 1000000; ++k) {
        const int kind = k % 6;
        const int d = static_cast<int>(rng() % 11);
        const double v = draw_value(rng, kind, d);
        const int fw = d + 2 + static_cast<int>(rng() % 14);
        check("edit_F", v, fw, d, edit_F(v, fw, d), edit_F_exact(v, fw, d));
        const int ed = 1 + static_cast<int>(rng() % 9);
        const int ew = ed + 5 + static_cast<int>(rng() % 4);
        check("edit_E", v, ew, ed, edit_E(v, ew, ed), edit_E_exact(v, ew, ed));
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tormex::fortran_edit_test

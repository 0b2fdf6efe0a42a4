// The constants of the transform: their single-precision bit patterns fix the rounding of every map.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "fourier/fft_kernels.hpp"

namespace tormex {
namespace {

TEST(FftConstants, BitPatterns) {
    struct Case {
        const char* name;
        float value;
        uint32_t bits;
    };
    const Case cases[] = {
        {"TWOPI", kFftTwoPi, 0x40C90FDBu}, {"ZEROX", kFftZeroAngle, 0x2B8CBCCCu}, {"A", kR3A, 0xBF000000u},
        {"B", kR3B, 0x3F5DB22Du},          {"A1", kR5A1, 0x3E9E37DFu},         {"B1", kR5B1, 0x3F7378ABu},
        {"A2", kR5A2, 0xBF4F1BEFu},        {"B2", kR5B2, 0x3F167968u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::bit_cast<uint32_t>(c.value), c.bits) << c.name;
    }
}

}  // namespace
}  // namespace tormex

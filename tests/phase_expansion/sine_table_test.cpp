// The phase sine table and the phase shifts of the phase-shift codes.
#include <gtest/gtest.h>

#include <cmath>

#include "phase_expansion/sine_table.hpp"

namespace tormex::sine_table_test {
namespace {

TEST(SineTable, ValuesAndTheCosineReadingRule) {
    QM38();
    const SincosRecord& S = SINCOS;
    const FArray<int32_t, 8> shifts = {0, 60, 90, 120, 180, 240, 270, 300};
    for (int32_t c = 1; c <= 8; ++c) EXPECT_EQ(S.IDEG(c), shifts(c)) << c;
    struct Case {
        int32_t n, value;
    };
    const Case cases[] = {{1, 17},     {30, 500},   {45, 707},   {60, 866},   {89, 1000},
                          {90, 1000},  {91, 1000},  {180, 0},    {181, -17},  {270, -1000},
                          {359, -17},  {360, 0},    {361, 17},   {390, 500},  {450, 1000}};
    for (const Case& c : cases) EXPECT_EQ(S.ISCT(c.n), c.value) << c.n;
    // cos(phi) = ISCT(450 - phi): 360 -> 1000, 180 -> -1000, 90 and 270 -> 0, 60 -> 500
    EXPECT_EQ(S.ISCT(450 - 360), 1000);
    EXPECT_EQ(S.ISCT(450 - 180), -1000);
    EXPECT_EQ(S.ISCT(450 - 90), 0);
    EXPECT_EQ(S.ISCT(450 - 270), 0);
    EXPECT_EQ(S.ISCT(450 - 60), 500);
}

// Every entry is the nearest integer of 1000 sin(n degrees), computed here in double precision,
// and the table is exactly antisymmetric about 180 and periodic beyond 360.
TEST(SineTable, EveryEntryIsTheRoundedSineAndTheTableIsSymmetric) {
    QM38();
    const SincosRecord& S = SINCOS;
    for (int32_t n = 1; n <= 450; ++n) {
        const double exact = 1000.0 * std::sin(n * 3.14159265358979323846 / 180.0);
        EXPECT_EQ(S.ISCT(n), static_cast<int32_t>(std::lround(exact))) << n;
    }
    for (int32_t n = 1; n <= 180; ++n) EXPECT_EQ(S.ISCT(180 + n), -S.ISCT(n)) << n;
    for (int32_t n = 1; n <= 89; ++n) EXPECT_EQ(S.ISCT(n), S.ISCT(180 - n)) << n;
    for (int32_t n = 1; n <= 90; ++n) EXPECT_EQ(S.ISCT(360 + n), S.ISCT(n)) << n;

    const SincosRecord first = SINCOS;
    QM38();
    for (int32_t n = 1; n <= 450; ++n) ASSERT_EQ(SINCOS.ISCT(n), first.ISCT(n)) << n;
    for (int32_t c = 1; c <= 8; ++c) ASSERT_EQ(SINCOS.IDEG(c), first.IDEG(c)) << c;
}

}  // namespace
// The readers of the table by its rule: 1000 sin and 1000 cos of a phase in 1..360, the same as
// reals, and the shift of each phase-shift code.
TEST(SineTable, ReadersFollowTheTableRule) {
    QM38();
    const SincosRecord& S = SINCOS;
    struct Case {
        int32_t phi, sine, cosine;
    };
    const Case cases[] = {{1, 17, 1000},    {60, 866, 500}, {90, 1000, 0},   {180, 0, -1000},
                          {270, -1000, 0},  {300, -866, 500}, {360, 0, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(S.sine_thousandths(c.phi), c.sine) << c.phi;
        EXPECT_EQ(S.cosine_thousandths(c.phi), c.cosine) << c.phi;
        EXPECT_FLOAT_EQ(S.sine(c.phi), static_cast<float>(c.sine) / 1000.0f) << c.phi;
        EXPECT_FLOAT_EQ(S.cosine(c.phi), static_cast<float>(c.cosine) / 1000.0f) << c.phi;
    }
    // A weight times the stored value, then divided: 59 x 866 / 1000 is 51.094 in single precision,
    // 59 x (866 / 1000) 51.093998.
    EXPECT_EQ(S.scaled_sine(59.0f, 60), 59.0f * 866.0f / 1000.0f);
    EXPECT_NE(S.scaled_sine(59.0f, 60), 59.0f * S.sine(60));
    EXPECT_EQ(S.scaled_cosine(3.0f, 89), 3.0f * 17.0f / 1000.0f);
    EXPECT_NE(S.scaled_cosine(3.0f, 89), 3.0f * S.cosine(89));
    EXPECT_EQ(S.scaled_cosine(-2.0f, 180), 2.0f);
    const FArray<int32_t, 8> shifts = {0, 60, 90, 120, 180, 240, 270, 300};
    for (int32_t c = 1; c <= 8; ++c) EXPECT_EQ(S.phase_shift(c), shifts(c)) << c;
}

}  // namespace tormex::sine_table_test

// Error function by table, Sim weight and expected E squared.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/statistics.hpp"

namespace tormex::statistics_test {
namespace {

TEST(Statistics, ErfuTableInterpolation) {
    EXPECT_NEAR(ERFU(0.0f), 1.1E-6f, 5e-8f);  // the point lies 1.0E-6 above X
    EXPECT_NEAR(ERFU(0.1f), 0.1124611f, 2e-7f);
    EXPECT_NEAR(ERFU(1.0f), 0.8427004f, 2e-7f);
    EXPECT_NEAR(ERFU(0.35f), 0.37851f, 2e-6f);  // halfway between 0.32863 and 0.42839
    EXPECT_NEAR(ERFU(2.0f), 0.99532f, 1e-6f);
    EXPECT_NEAR(ERFU(2.8f), 0.99992f, 1e-6f);
    EXPECT_NEAR(ERFU(2.95f), 0.99997f, 1e-6f);
    EXPECT_EQ(ERFU(3.0f), 1.0f);  // steps from 0.99998 to exactly 1
    EXPECT_EQ(ERFU(5.0f), 1.0f);
    EXPECT_EQ(ERFU(1e30f), 1.0f);
    EXPECT_EQ(ERFU(INFINITY), 1.0f);
    // close to the true function everywhere in the table's range
    for (int i = 0; i <= 299; ++i) {
        const float x = static_cast<float>(i) / 100.0f;
        EXPECT_NEAR(ERFU(x), std::erf(x), 2.5e-3f) << x;
    }
    // below zero the odd continuation
    EXPECT_FLOAT_EQ(ERFU(-0.35f), -ERFU(0.35f));
    EXPECT_EQ(ERFU(-4.0f), -1.0f);
}

TEST(Statistics, SimwCubicAndLine) {
    const struct {
        float q, w;
    } cases[] = {{0.0f, 0.0f},    {1.0f, 0.446f},    {2.0f, 0.6948f}, {5.0f, 0.894f},
                 {10.0f, 0.9315f}, {20.0f, 1.0065f}, {-1.0f, -0.7068f}};
    for (const auto& c : cases) EXPECT_NEAR(SIMW(c.q), c.w, 2e-6f) << c.q;
    // continuous at 5, not capped above 1
    EXPECT_NEAR(SIMW(5.0001f), SIMW(5.0f), 1e-5f);
    EXPECT_GT(SIMW(19.2f), 1.0f);
    EXPECT_LT(SIMW(19.1f), 1.0f);
}

TEST(Statistics, E2exp) {
    EXPECT_FLOAT_EQ(E2EXP(0, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(E2EXP(1, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(E2EXP(5, 1.7f, 1.7f), 1.7f * 1.7f);
    EXPECT_NEAR(E2EXP(0, 0.0f, 2.0f), 0.6104f, 2e-6f);
    EXPECT_NEAR(E2EXP(1, 0.0f, 2.0f), 0.47681f, 2e-6f);
    // restricted phases: symmetric in E1 and E2; unrestricted: not
    EXPECT_FLOAT_EQ(E2EXP(3, 0.5f, 2.5f), E2EXP(3, 2.5f, 0.5f));
    EXPECT_NE(E2EXP(0, 0.5f, 2.5f), E2EXP(0, 2.5f, 0.5f));
    // both weights underflow: the smaller square wins instead of a NaN
    EXPECT_EQ(E2EXP(1, 20.0f, 30.0f), 400.0f);
}

}  // namespace
}  // namespace tormex::statistics_test

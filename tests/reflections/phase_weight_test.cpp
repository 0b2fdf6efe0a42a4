// The weight probability of the first of two candidate normalised amplitudes, with the limits it
// puts on both.
#include <gtest/gtest.h>

#include <cmath>

#include "reflections/phase_weight.hpp"

namespace tormex::phase_weight_test {
namespace {

struct Case {
    int ityp;
    float a, b;
    float want_a, want_b, want_prob;
};

TEST(PhaseWeight, LimitsAndProbabilities) {
    const float e = std::exp(1.0f);
    const Case cases[] = {
        // a negative A is taken as its size and is certain; B is limited on every path
        {0, -2.5f, 7.0f, 2.5f, 6.0f, 1.0f},
        {1, -2.5f, 7.0f, 2.5f, 6.0f, 1.0f},
        {1, -5.0f, 3.0f, 4.0f, 3.0f, 1.0f},
        // above 4 both become 4 and nothing is decided
        {0, 4.5f, 1.0f, 4.0f, 4.0f, 0.5f},
        // equal amplitudes are equally likely, centric or acentric
        {1, 1.3f, 1.3f, 1.3f, 1.3f, 0.5f},
        {0, 1.3f, 1.3f, 1.3f, 1.3f, 0.5f},
        // A = 0: centric R1 = 1, acentric R1 = 0
        {1, 0.0f, 2.0f, 0.0f, 2.0f, 1.0f / (1.0f + std::exp(-2.0f))},
        {0, 0.0f, 2.0f, 0.0f, 2.0f, 0.0f},
        // acentric A = 1, B = 2: e^-1 / (e^-1 + 2 e^-4)
        {0, 1.0f, 2.0f, 1.0f, 2.0f, (1.0f / e) / (1.0f / e + 2.0f * std::exp(-4.0f))},
        // B = 6 and A = 4 stay as they are (strict comparisons)
        {1, 4.0f, 6.0f, 4.0f, 6.0f, std::exp(-8.0f) / (std::exp(-8.0f) + std::exp(-18.0f))},
        // acentric with both zero: no preference
        {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        float a = c.a, b = c.b, prob = -1.0f;
        W1PROB(c.ityp, a, b, prob);
        EXPECT_FLOAT_EQ(a, c.want_a) << c.ityp << " " << c.a << " " << c.b;
        EXPECT_FLOAT_EQ(b, c.want_b) << c.ityp << " " << c.a << " " << c.b;
        EXPECT_NEAR(prob, c.want_prob, 1e-6f) << c.ityp << " " << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace tormex::phase_weight_test

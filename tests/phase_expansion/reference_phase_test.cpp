// The reference-phase rule: a new estimate reconciled with the partial-structure phase.
#include <gtest/gtest.h>

#include <cmath>

#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/reference_phase.hpp"

namespace tormex::reference_phase_test {
namespace {

constexpr float kE000R = 1.0f;

EpwcoRecord reflection(int32_t IP1, int32_t IPHS, int32_t IREST, int32_t IT, float W1, float WS, float EEE) {
    EpwcoRecord R;
    R.IP1 = IP1;
    R.IPHS = IPHS;
    R.IREST = IREST;
    R.IT = IT;
    R.W1 = W1;
    R.WS = WS;
    R.E1 = 1.0f;
    R.E2 = 3.0f;
    R.EL = R.E1;
    R.EEE = EEE;
    return R;
}

// A general reflection moves the whole way when its estimate is at least as reliable as the
// partial-structure phase, and its E runs from E1 through about sqrt(E1 E2) to E2.
TEST(ReferencePhase, GeneralReflectionFollowsTheEstimateWithItsE) {
    struct Case {
        int32_t shift;
        float EL;
    };
    const Case cases[] = {{0, 1.0f}, {20, 1.0309f}, {40, 1.1279f}, {90, 1.7322f}, {180, 3.0f}, {-40, 1.1279f}};
    for (const Case& c : cases) {
        EpwcoRecord R = reflection(100, (100 + c.shift + 360) % 360, 180, 1, 0.5f, 0.8f, 2.0f);
        reconcile_phase(R, kE000R);
        EXPECT_EQ(R.IPHS, (100 + c.shift + 360) % 360) << c.shift;
        EXPECT_NEAR(R.EL, c.EL, 5e-5f) << c.shift;
        EXPECT_FLOAT_EQ(R.WS, 0.8f) << c.shift;  // weight and reliability stay as they came
        EXPECT_FLOAT_EQ(R.EEE, 2.0f) << c.shift;
    }
}

TEST(ReferencePhase, AWeakerEstimateMovesInTheRatioOfTheWeights) {
    struct Case {
        float W1, WS;
        int32_t shift, moved;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 40, 20},   {0.5f, 0.25f, -40, -19},  // truncation after adding 0.5
        {0.05f, 0.01f, 40, 40},  {0.05f, 0.01f, -40, -40},  // W1 below 0.1: no scaling
        {0.5f, 0.5f, 40, 40},
    };
    for (const Case& c : cases) {
        EpwcoRecord R = reflection(10, (10 + c.shift + 360) % 360, 180, 1, c.W1, c.WS, 1.0f);
        reconcile_phase(R, kE000R);
        EXPECT_EQ(R.IPHS, (10 + c.moved + 360) % 360) << c.W1 << " " << c.shift;
        const float cosd = 2.0f * std::cos(static_cast<float>(c.moved) / 57.29f);
        EXPECT_NEAR(R.EL, 0.5f * std::fabs(cosd - std::sqrt(cosd * cosd + 12.0f)), 1e-5f) << c.shift;
    }
    // IPHS 360 with IP1 360: no shift, and the phase comes back as 0.
    EpwcoRecord R = reflection(360, 360, 180, 1, 0.5f, 0.25f, 1.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 0);
    EXPECT_FLOAT_EQ(R.EL, 1.0f);
}

TEST(ReferencePhase, ARestrictedPhaseStaysWithinItsLimit) {
    // Inside the range the phase moves with the E of the restricted curve.
    EpwcoRecord R = reflection(50, 70, 30, 1, 0.3f, 0.9f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 70);
    EXPECT_NEAR(R.EL, 1.15f, 5e-4f);

    // Beyond it, the phase stops at the limit with sqrt(E1 E2), the reliability projected on the
    // limit's direction (cos 20) and the weight taken afresh from it.
    for (const int32_t shift : {50, -50}) {
        R = reflection(50, 50 + shift, 30, 1, 0.3f, 0.9f, 2.0f);
        reconcile_phase(R, kE000R);
        EXPECT_EQ(R.IPHS, 50 + (shift > 0 ? 30 : -30)) << shift;
        EXPECT_NEAR(R.EL, 1.7321f, 5e-5f) << shift;
        const float projected = 2.0f * std::cos(20.0f / 57.29f);
        EXPECT_FLOAT_EQ(R.EEE, projected) << shift;
        EXPECT_FLOAT_EQ(R.WS, std::tanh(projected) * std::tanh(projected)) << shift;
    }
    // ... unless the projected estimate is weaker than the partial-structure phase: IP1 stays.
    R = reflection(50, 100, 30, 1, 0.99f, 0.999f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 50);
    EXPECT_FLOAT_EQ(R.EL, 1.0f);
    // Inside the range a weaker estimate leaves IP1 as well.
    R = reflection(50, 70, 30, 1, 0.5f, 0.2f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 50);
    // The estimate equal to IP1 returns at once: IPHS as it came, even 360.
    R = reflection(360, 360, 30, 1, 0.3f, 0.9f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 360);
}

TEST(ReferencePhase, ASpecialReflectionTakesIP1OrIP1Plus180) {
    // 150 degrees away and reliable: the opposite phase with E2.
    EpwcoRecord R = reflection(300, 90, 180, 2, 0.3f, 0.9f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 120);
    EXPECT_FLOAT_EQ(R.EL, 3.0f);
    const float projected = std::fabs(2.0f * std::cos(150.0f / 57.29f));
    EXPECT_FLOAT_EQ(R.EEE, projected);
    EXPECT_FLOAT_EQ(R.WS, std::tanh(projected) * std::tanh(projected));

    // 60 degrees away: IP1 stays, EL as it came, the reliability halved by the projection.
    R = reflection(300, 0, 180, 2, 0.1f, 0.9f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 300);
    EXPECT_FLOAT_EQ(R.EL, 1.0f);
    EXPECT_NEAR(R.EEE, 1.0f, 1e-3f);

    // 150 degrees away but weaker than the partial structure after projection: IP1 stays.
    R = reflection(300, 90, 180, 2, 0.99f, 0.9f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 300);
    EXPECT_FLOAT_EQ(R.EL, 1.0f);

    // Restricted and special at once: IP1, nothing else changes.
    R = reflection(300, 90, 30, 2, 0.3f, 0.9f, 2.0f);
    reconcile_phase(R, kE000R);
    EXPECT_EQ(R.IPHS, 300);
    EXPECT_FLOAT_EQ(R.EL, 1.0f);
    EXPECT_FLOAT_EQ(R.EEE, 2.0f);
    EXPECT_FLOAT_EQ(R.WS, 0.9f);
}

// The rule works on the caller's record with the reliability scale it is given (the run's).
TEST(ReferencePhase, RuleUsesTheCallersRecordAndTheRunScale) {
    GelmorSettings settings;
    settings.E000R = 2.0f;
    EpwcoRecord R = reflection(300, 90, 180, 2, 0.3f, 0.9f, 2.0f);
    reconcile_phase(R, settings.E000R);
    const float projected = std::fabs(2.0f * std::cos(150.0f / 57.29f));
    EXPECT_FLOAT_EQ(R.WS, std::tanh(projected / 2.0f) * std::tanh(projected / 2.0f));
    EXPECT_EQ(R.IPHS, 120);
}

}  // namespace
}  // namespace tormex::reference_phase_test

// Moving the origin onto a pseudo-centre: the phases of one reflection and the translations of
// the stored operators, and the exact return of the translations after the shift back.
#include <gtest/gtest.h>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "runtime/registers.hpp"
#include "test_support.hpp"

namespace tormex::origin_shift_test {
namespace {

TEST(Orshif, PhasesReferToTheShiftedOrigin) {
    struct Case {
        FArray<float, 3> hkl, to;
        int32_t KORIS;
        float P1, P2, PL;
        ShiftedPhases want;
    };
    const Case cases[] = {
        // PHT = 90: only PL is converted for KORIS 2 and 0; the others come back as passed
        {{1, 0, 0}, {0.25f, 0, 0}, 2, 7.0f, 8.0f, 10.0f, {7.0f, 8.0f, 280.0f}},
        {{1, 0, 0}, {-0.25f, 0, 0}, 2, 0.0f, 0.0f, 280.0f, {0.0f, 0.0f, 10.0f}},  // back: PHT = 270
        {{1, 0, 0}, {0.25f, 0, 0}, 0, 0.0f, 0.0f, 10.0f, {0.0f, 0.0f, 280.0f}},
        // h.TO whole: nothing changes
        {{4, 0, 0}, {0.25f, 0, 0}, 2, 0.0f, 0.0f, 33.0f, {0.0f, 0.0f, 33.0f}},
        // KORIS 1: PHT = 180 converts P1 and P2 and leaves PL alone
        {{2, 0, 0}, {0.25f, 0, 0}, 1, 350.0f, 170.0f, 5.0f, {170.0f, 350.0f, 5.0f}},
        // a negative h.TO: its fraction -0.25 gives PHT = 270
        {{-1, 2, 0}, {0.25f, 0, 0}, 1, 300.0f, 0.0f, 0.0f, {30.0f, 90.0f, 0.0f}},
        // a sum over the three indices: 0.1 + 0.4 + 0.75 = 1.25 -> PHT = 90
        {{1, 2, 3}, {0.1f, 0.2f, 0.25f}, 1, 100.0f, 50.0f, 0.0f, {10.0f, 320.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const ShiftedPhases got = ORSHIF(c.hkl, c.to, c.P1, c.P2, c.PL, c.KORIS);
        EXPECT_NEAR(got.P1, c.want.P1, 1e-3) << c.hkl(1) << " " << c.KORIS;
        EXPECT_NEAR(got.P2, c.want.P2, 1e-3) << c.hkl(1) << " " << c.KORIS;
        EXPECT_NEAR(got.PL, c.want.PL, 1e-3) << c.hkl(1) << " " << c.KORIS;
        EXPECT_GE(got.PL, 0.0f);
        EXPECT_LT(got.PL, 360.0f);
    }
}

class Pseudo : public ::testing::Test {
protected:
    void SetUp() override {
        reset_process_state();
        // P 21 21 21 with a centring-free lattice, plus one operator whose translation is 0.5
        // along a, inverting x: T = 0.5 with R.TO - TO = 0.75 for TO = (-0.375, 0, 0).
        test::set_group({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 1);
        crystal = CRYSA;
    }
    CrysaRecord crystal;  // a run's copy of the loaded crystal data
};

TEST_F(Pseudo, TranslationsMoveByRToMinusToWithoutReduction) {
    const FArray<float, 3> TO = {-0.375f, 0.0f, 0.0f};
    PSEUDO(crystal, TO, false);
    const float want[3][4] = {{0.0f, 1.25f, 0.75f, 0.5f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, 0.5f, 0.0f}};
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(crystal.TSYMM(i, k), want[i - 1][k - 1]) << i << " " << k;
}

TEST_F(Pseudo, ZeroVectorAndP1DataLeaveTheOperatorsBeyondTheFirst) {
    const FArray<float, 3, 24> before = crystal.TSYMM;
    PSEUDO(crystal, FArray<float, 3>{0.0f, 0.0f, 0.0f}, false);
    EXPECT_EQ(crystal.TSYMM, before);
    PSEUDO(crystal, FArray<float, 3>{0.1f, 0.2f, 0.3f}, true);
    EXPECT_EQ(crystal.TSYMM, before);  // operator 1 is the identity: R.TO - TO = 0
    PSEUDO(crystal, FArray<float, 3>{0.1f, 0.2f, 0.3f}, false);
    EXPECT_FLOAT_EQ(crystal.TSYMM(1, 2), 0.5f - 0.2f);
}

TEST_F(Pseudo, ShiftBackRestoresTheTranslationsBitForBit) {
    const FArray<float, 3, 24> before = crystal.TSYMM;
    FArray<float, 3> TO = {0.1234567f, 0.3333333f, -0.2718281f};
    SavedTranslations saved;
    shift_operators_to(crystal, saved, TO, false);
    EXPECT_NE(crystal.TSYMM, before);
    EXPECT_TRUE(saved.held);
    for (int i = 1; i <= 3; ++i) TO(i) = -TO(i);
    shift_operators_back(crystal, saved, TO, false);
    EXPECT_EQ(crystal.TSYMM, before);
    EXPECT_FALSE(saved.held);
    // Without a kept copy the shift back is the arithmetic one.
    PSEUDO(crystal, FArray<float, 3>{0.25f, 0.0f, 0.0f}, false);
    shift_operators_back(crystal, saved, FArray<float, 3>{-0.25f, 0.0f, 0.0f}, false);
    EXPECT_NEAR(crystal.TSYMM(1, 2), before(1, 2), 1e-6);
}

}  // namespace
}  // namespace tormex::origin_shift_test

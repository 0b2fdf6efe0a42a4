// The table of the automatic R2 mode while it lives in the atom list: its names reach the slots
// the mode has used, and its reading of the marks agrees with what the contribution analysis and
// the deletion step write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calculation/atom_contributions.hpp"
#include "calculation/automatic_r2.hpp"
#include "runtime/farray.hpp"

namespace tormex {
namespace {

TEST(AtomContributions, NamesReachTheSlotsOfTheMode) {
    FArray<float, 10, 3> A;
    const AtomContributions C(A);
    const std::pair<const char*, std::function<float&(int32_t)>> names[] = {
        {"share_re", [&](int32_t i) -> float& { return C.share_re(i); }},
        {"share_im", [&](int32_t i) -> float& { return C.share_im(i); }},
        {"CR", [&](int32_t i) -> float& { return C.CR(i); }},
        {"S8", [&](int32_t i) -> float& { return C.S8(i); }},
        {"S9", [&](int32_t i) -> float& { return C.S9(i); }},
        {"dR2", [&](int32_t i) -> float& { return C.dR2(i); }},
    };
    const int slots[] = {8, 9, 7, 8, 9, 10};
    for (int n = 0; n < 6; ++n) {
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(&names[n].second(i), &A(slots[n], i)) << names[n].first << " " << i;
    }
}

// The contribution analysis of three atoms (the third without occupancy), then the deletion of the
// worst: the table reads each one's state from the slots those steps wrote.
TEST(AtomContributions, StatesReadFromWhatTheStepsWrite) {
    HArray<AutofrSums, 1> store(1);
    AutofrSums& S = store(1);
    S.RDEN2C = 100.0;
    S.RNUM2C = -60.0;
    S.SFPS4 = 50.0;
    S.TERM3 = -110.0;
    const double attot[] = {-50.0, -70.0, -60.0};
    for (int j = 1; j <= 3; ++j) {
        S.ATTOT(j) = attot[j - 1];
        S.ATFP4(j) = 45.0;
        S.ATFPO(j) = attot[j - 1] - 45.0;
    }
    FArray<float, 10, 3> A;
    const FArray<int32_t, 3> iz = {6, 6, 8};
    A(4, 1) = A(4, 2) = 1.0f;
    const ContributionStats st = relative_contributions(A, iz, 1, 3, 0, S, 0.1f);
    ASSERT_EQ(st.unassessed, std::vector<int32_t>{3});
    const AtomContributions C(A);
    EXPECT_EQ(C.state(1), Assessment::assessed);
    EXPECT_EQ(C.state(2), Assessment::assessed);
    EXPECT_EQ(C.state(3), Assessment::not_assessed);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(C.assessed(j), !C.below_floor(j)) << j;

    const DeletionResult r = choose_deletions(A, iz, 3, 1, 3, 0.5f);
    ASSERT_EQ(r.deleted.size(), 1u);
    ASSERT_EQ(r.deleted[0].IAD, 2);
    EXPECT_EQ(C.state(1), Assessment::assessed);
    EXPECT_EQ(C.state(2), Assessment::deleted);
    EXPECT_EQ(C.state(3), Assessment::not_assessed);

    // the marks written by the table are those of the steps
    FArray<float, 10, 3> B = A;
    const AtomContributions D(B);
    B(7, 2) = 0.25f;
    B(8, 2) = 0.5f;
    B(9, 2) = 0.125f;
    B(10, 2) = 3.0f;
    D.mark_deleted(2);
    EXPECT_EQ(B(7, 2), 0.25f);
    for (int k = 8; k <= 10; ++k) EXPECT_EQ(B(k, 2), A(k, 2)) << k;
    D.mark_not_assessed(1);
    EXPECT_EQ(B(7, 1), 0.0f);
    EXPECT_EQ(B(8, 1), 0.0f);
    EXPECT_EQ(B(9, 1), A(9, 1));
    EXPECT_EQ(B(10, 1), A(10, 1));
    EXPECT_EQ(D.state(1), Assessment::not_assessed);
    D.reset_for_reduced_model(1);
    EXPECT_EQ(B(8, 1), -kContributionFloor);
    EXPECT_EQ(B(9, 1), 0.0f);
    EXPECT_EQ(B(10, 1), 0.0f);
    EXPECT_EQ(D.state(1), Assessment::not_assessed);
    EXPECT_FALSE(D.assessed(1));
    EXPECT_TRUE(D.below_floor(1));

    // the two tests of S8, each as written
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float s8;
        bool assessed, below_floor;
    } cases[] = {{kContributionFloor, true, false}, {0.0f, false, true}, {5.0e-7f, true, true}, {nan, false, false}};
    for (const Case& c : cases) {
        B(8, 3) = c.s8;
        EXPECT_EQ(D.assessed(3), c.assessed) << c.s8;
        EXPECT_EQ(D.below_floor(3), c.below_floor) << c.s8;
    }
}

}  // namespace
}  // namespace tormex

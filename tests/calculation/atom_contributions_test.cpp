// The table of the automatic R2 mode: its rows are storage of its own beside the atom list, they
// follow the list where it is read and where its rows move, and its reading of the marks agrees
// with what the contribution analysis and the deletion step write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "calculation/atom_contributions.hpp"
#include "calculation/automatic_r2.hpp"
#include "kernel/atom_list.hpp"
#include "runtime/farray.hpp"

namespace tormex::atom_contributions_test {
namespace {

using Name = std::pair<const char*, std::function<float&(AtomContributions&, int32_t)>>;
const Name kNames[] = {
    {"share_re", [](AtomContributions& C, int32_t i) -> float& { return C.share_re(i); }},
    {"share_im", [](AtomContributions& C, int32_t i) -> float& { return C.share_im(i); }},
    {"CR", [](AtomContributions& C, int32_t i) -> float& { return C.CR(i); }},
    {"S8", [](AtomContributions& C, int32_t i) -> float& { return C.S8(i); }},
    {"S9", [](AtomContributions& C, int32_t i) -> float& { return C.S9(i); }},
    {"dR2", [](AtomContributions& C, int32_t i) -> float& { return C.dR2(i); }},
};

// Every name of every row is a value of its own, none of them in an atom list; a new table holds
// zeros; the capacity is the atom list's unless asked otherwise.
TEST(AtomContributions, EveryValueHasStorageOfItsOwn) {
    EXPECT_EQ(AtomContributions().capacity(), kMaxAtoms);
    AtomContributions C(3);
    ASSERT_EQ(C.capacity(), 3);
    std::set<const float*> seen;
    for (const Name& n : kNames) {
        for (int i = 1; i <= 3; ++i) {
            float& v = n.second(C, i);
            EXPECT_EQ(v, 0.0f) << n.first << " " << i;
            EXPECT_TRUE(seen.insert(&v).second) << n.first << " " << i << " shares its storage";
            const float* list = ATOMX.ATXYZ.data();
            EXPECT_FALSE(&v >= list && &v < list + ATOMX.ATXYZ.size()) << n.first << " lies in the atom list";
        }
    }
}

// A row copy carries every value of the row and nothing else; a cleared row is zero.
TEST(AtomContributions, RowCopiesAndClearsTakeTheWholeRow) {
    AtomContributions C(4);
    for (int i = 1; i <= 4; ++i) {
        for (std::size_t n = 0; n < std::size(kNames); ++n) kNames[n].second(C, i) = 10.0f * i + n;
    }
    C.copy_row(4, 2);
    C.clear_row(3);
    for (std::size_t n = 0; n < std::size(kNames); ++n) {
        const float f = static_cast<float>(n);
        EXPECT_EQ(kNames[n].second(C, 1), 10.0f + f) << kNames[n].first;
        EXPECT_EQ(kNames[n].second(C, 2), 40.0f + f) << kNames[n].first;
        EXPECT_EQ(kNames[n].second(C, 3), 0.0f) << kNames[n].first;
        EXPECT_EQ(kNames[n].second(C, 4), 40.0f + f) << kNames[n].first;
    }
}

// The start of a pass: every value of every row is 0 again (a centrosymmetric group's sum never
// writes the imaginary shares, which are then read as the 0 they are).
TEST(AtomContributions, StartOfAPassClearsEveryValue) {
    AtomContributions C(4);
    for (const Name& n : kNames) {
        for (int i = 1; i <= 4; ++i) n.second(C, i) = 5.0f + static_cast<float>(i);
    }
    C.start_pass();
    for (const Name& n : kNames) {
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(n.second(C, i), 0.0f) << n.first << " " << i;
    }
}

// The contribution analysis of three atoms (the third without occupancy), then the deletion of the
// worst: the table reads each one's state from the rows those steps wrote, and the list's slots
// keep what they held.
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
    for (int j = 1; j <= 3; ++j) {
        for (int k = 6; k <= 10; ++k) A(k, j) = 0.5f * static_cast<float>(k + j);
    }
    const FArray<float, 10, 3> list = A;
    AtomContributions C(3);
    const ContributionStats st = relative_contributions(A, iz, 1, 3, 0, S, 0.1f, C);
    ASSERT_EQ(st.unassessed, std::vector<int32_t>{3});
    EXPECT_EQ(C.state(1), Assessment::assessed);
    EXPECT_EQ(C.state(2), Assessment::assessed);
    EXPECT_EQ(C.state(3), Assessment::not_assessed);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(C.assessed(j), !C.below_floor(j)) << j;

    const DeletionResult r = choose_deletions(iz, 3, 1, 3, 0.5f, C);
    ASSERT_EQ(r.deleted.size(), 1u);
    ASSERT_EQ(r.deleted[0].IAD, 2);
    EXPECT_EQ(C.state(1), Assessment::assessed);
    EXPECT_EQ(C.state(2), Assessment::deleted);
    EXPECT_EQ(C.state(3), Assessment::not_assessed);
    EXPECT_EQ(A, list);

    // the marks written by the table are those of the steps
    const float deleted[] = {C.S8(2), C.S9(2), C.dR2(2)};
    const float s9 = C.S9(1), dr2 = C.dR2(1);
    C.CR(2) = 0.25f;
    C.S8(2) = 0.5f;
    C.S9(2) = 0.125f;
    C.dR2(2) = 3.0f;
    C.mark_deleted(2);
    EXPECT_EQ(C.CR(2), 0.25f);
    EXPECT_EQ(C.S8(2), deleted[0]);
    EXPECT_EQ(C.S9(2), deleted[1]);
    EXPECT_EQ(C.dR2(2), deleted[2]);
    C.mark_not_assessed(1);
    EXPECT_EQ(C.CR(1), 0.0f);
    EXPECT_EQ(C.S8(1), 0.0f);
    EXPECT_EQ(C.S9(1), s9);
    EXPECT_EQ(C.dR2(1), dr2);
    EXPECT_EQ(C.state(1), Assessment::not_assessed);
    C.reset_for_reduced_model(1);
    EXPECT_EQ(C.S8(1), -kContributionFloor);
    EXPECT_EQ(C.S9(1), 0.0f);
    EXPECT_EQ(C.dR2(1), 0.0f);
    EXPECT_EQ(C.state(1), Assessment::not_assessed);
    EXPECT_FALSE(C.assessed(1));
    EXPECT_TRUE(C.below_floor(1));

    // the two tests of S8, each as written
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float s8;
        bool assessed, below_floor;
    } cases[] = {{kContributionFloor, true, false}, {0.0f, false, true}, {5.0e-7f, true, true}, {nan, false, false}};
    for (const Case& c : cases) {
        C.S8(3) = c.s8;
        EXPECT_EQ(C.assessed(3), c.assessed) << c.s8;
        EXPECT_EQ(C.below_floor(3), c.below_floor) << c.s8;
    }
}

}  // namespace
}  // namespace tormex::atom_contributions_test

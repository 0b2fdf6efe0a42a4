// The table of Harker operations: which operations are kept, their matrices, translations,
// weights and further image pairs for the common groups, the matrix helpers and the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/harker_table.hpp"
#include "runtime/process_state.hpp"
#include "process_crystal.hpp"

namespace tormex::harker_table_test {
namespace {

struct ExpectedOperation {
    std::vector<int> rows;  // M row by row
    std::vector<float> t;
    float weight;
    std::vector<int> nsdh;
};

struct GroupCase {
    const char* name;
    std::vector<std::string> ops;
    int icent;
    int ilatt;
    std::vector<ExpectedOperation> table;  // operations 2..NSSY
};

class HarkerTableTest : public ::testing::Test {
protected:
    void SetUp() override { reset_process_state(); }
    SelfwtRecord SELFWT;  // the Harker table of a run, fresh for every test
};

TEST_F(HarkerTableTest, KeptOperationsWeightsAndPairsOfTheCommonGroups) {
    const std::vector<GroupCase> cases = {
        {"P1", {"x,y,z"}, 1, 1, {}},
        {"P-1", {"x,y,z"}, 2, 1, {{{2, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, 0}, 1, {0, 0, 0, 0}}}},
        {"P2_1/c",
         {"x,y,z", "-x,y+1/2,-z+1/2"},
         2,
         1,
         {{{2, 0, 0, 0, 0, 0, 0, 0, 2}, {0, -0.5f, -0.5f}, 2, {-2, 0, 0, 0}},
          {{2, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, 0}, 1, {0, 0, 0, 0}},
          {{0, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0.5f, 0.5f}, 2, {2, 0, 0, 0}}}},
        // The same group with the screw translation written a whole cell lower: lattice repeats
        // count as equal in the pair search.
        {"P2_1/c, translation -1/2",
         {"x,y,z", "-x,y-1/2,-z+1/2"},
         2,
         1,
         {{{2, 0, 0, 0, 0, 0, 0, 0, 2}, {0, 0.5f, -0.5f}, 2, {-2, 0, 0, 0}},
          {{2, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, 0}, 1, {0, 0, 0, 0}},
          {{0, 0, 0, 0, 2, 0, 0, 0, 0}, {0, -0.5f, 0.5f}, 2, {2, 0, 0, 0}}}},
        {"C2/c",
         {"x,y,z", "-x,y,-z+1/2"},
         2,
         4,
         {{{2, 0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, -0.5f}, 2, {-2, 0, 0, 0}},
          {{2, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, 0}, 1, {0, 0, 0, 0}},
          {{0, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0, 0.5f}, 2, {2, 0, 0, 0}}}},
        // The candidate of (y, -x, z) repeats that of (-y, x, z) under the rotation (-y, x, z)
        // with the sign -1 and is dropped.
        {"P4",
         {"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"},
         1,
         1,
         {{{1, 1, 0, -1, 1, 0, 0, 0, 0}, {0, 0, 0}, 2, {4, 0, 0, 0}},
          {{2, 0, 0, 0, 2, 0, 0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0, 0}}}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::set_group(c.ops, c.icent, c.ilatt);
        SELFWT.NSSY = -1;
        HAMAWT(process_crystal(), SELFWT);
        ASSERT_EQ(SELFWT.NSSY, static_cast<int32_t>(c.table.size()) + 1);
        // operation 1: the identity's, zero and weight 0
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(SELFWT.IRSY1(i, j, 1), 0);
            EXPECT_EQ(SELFWT.TSY1(i, 1), 0.0f);
        }
        EXPECT_EQ(SELFWT.SWGT(1), 0.0f);
        for (std::size_t n = 0; n < c.table.size(); ++n) {
            const ExpectedOperation& e = c.table[n];
            const int k = static_cast<int>(n) + 2;
            SCOPED_TRACE("operation " + std::to_string(k));
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j)
                    EXPECT_EQ(SELFWT.IRSY1(i, j, k), e.rows[static_cast<std::size_t>(3 * (i - 1) + j - 1)])
                        << "M(" << i << "," << j << ")";
                EXPECT_FLOAT_EQ(SELFWT.TSY1(i, k), e.t[static_cast<std::size_t>(i - 1)]) << "t(" << i << ")";
            }
            EXPECT_EQ(SELFWT.SWGT(k), e.weight);
            for (int m = 1; m <= 4; ++m) EXPECT_EQ(SELFWT.NSDH(m, k), e.nsdh[static_cast<std::size_t>(m - 1)]);
        }
    }
}

// Equivalent operations in a group of many: P4/mmm keeps one operation per distinct Harker
// section and its weights add up to the pairs of images; a rebuild gives the same table.
TEST_F(HarkerTableTest, HighSymmetryTableHasNoEquivalentOperationsLeft) {
    test::set_group({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z", "x,-y,-z", "-x,y,-z", "y,x,-z", "-y,-x,-z"}, 2, 1);
    HAMAWT(process_crystal(), SELFWT);
    const SelfwtRecord first = SELFWT;
    ASSERT_GE(first.NSSY, 2);
    ASSERT_LE(first.NSSY, 16);
    // No two kept operations k < n with R M_n = +-M_k (the translations are all zero here).
    for (int n = 3; n <= first.NSSY; ++n)
        for (int k = 2; k < n; ++k)
            for (int p = 1; p <= CRYSA.NSYMM; ++p) {
                Mat33i q;
                IMAXMA(CRYSA.IRSYMM.mat(p), first.IRSY1.mat(n), q);
                EXPECT_EQ(IMATEQ(q, first.IRSY1.mat(k), 3), 0) << "operations " << k << " and " << n;
            }
    for (int k = 2; k <= first.NSSY; ++k) {
        EXPECT_GE(first.SWGT(k), 1.0f);
        EXPECT_LE(first.SWGT(k), 5.0f);
        int pairs = 0;
        while (pairs < 4 && first.NSDH(pairs + 1, k) != 0) ++pairs;
        EXPECT_EQ(first.SWGT(k), 1.0f + static_cast<float>(pairs)) << "operation " << k;
    }
    HAMAWT(process_crystal(), SELFWT);
    EXPECT_EQ(SELFWT.NSSY, first.NSSY);
    EXPECT_EQ(SELFWT.IRSY1, first.IRSY1);
    EXPECT_EQ(SELFWT.SWGT, first.SWGT);
}

TEST_F(HarkerTableTest, MatrixProductAndComparison) {
    const Mat33i a = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // column by column
    const Mat33i b = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    Mat33i ab;
    IMAXMA(a, b, ab);
    for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 3; ++k) {
            int s = 0;
            for (int m = 1; m <= 3; ++m) s += a(l, m) * b(m, k);
            EXPECT_EQ(ab(l, k), s);
        }
    EXPECT_EQ(ab(1, 1), 4);  // row 1 of a (1, 4, 7) times column 1 of b (0, 1, 0)

    Mat33i neg;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) neg(i, j) = -a(i, j);
    Mat33i other = a;
    other(3, 3) = 0;
    Mat33i zero;
    Mat33i half_negated = a;
    half_negated(1, 1) = -1;
    struct Case {
        const char* what;
        const Mat33i* x;
        const Mat33i* y;
        int want;
    } cases[] = {{"equal", &a, &a, 1},        {"negated", &a, &neg, -1},          {"different", &a, &other, 0},
                 {"zero, zero", &zero, &zero, 1}, {"one sign only", &a, &half_negated, 0}};
    for (const Case& c : cases) EXPECT_EQ(IMATEQ(*c.x, *c.y, 3), c.want) << c.what;
    // the leading 2 x 2 block of a 3 x 3 matrix
    FArray<int32_t, 2, 2> p = {1, 2, 3, 4}, q = {-1, -2, -3, -4};
    EXPECT_EQ(IMATEQ(p, q, 2), -1);
}

TEST_F(HarkerTableTest, ListingRowsShowTheMatrixColumnByColumn) {
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    HAMAWT(process_crystal(), SELFWT);
    const std::vector<std::string> want = {
        "",
        " Subroutine HAMAWT = symmetry of symmetry map:",
        " Rotation matrix         Translation         weight     NSDH",
        " 0 0 0  0 0 0  0 0 0     0.00  0.00  0.00    0.0        0   0   0   0",
        " 2 0 0  0 0 0  0 0 2     0.00 -0.50 -0.50    2.0       -2   0   0   0",
        " 2 0 0  0 2 0  0 0 2     0.00  0.00  0.00    1.0        0   0   0   0",
        " 0 0 0  0 2 0  0 0 0     0.00  0.50  0.50    2.0        2   0   0   0",
        "",
    };
    EXPECT_EQ(harker_table_listing(SELFWT), want);

    // The fourfold axis: an asymmetric matrix shows which way round the columns go.
    test::set_group({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, 1, 1);
    HAMAWT(process_crystal(), SELFWT);
    EXPECT_EQ(harker_table_listing(SELFWT).at(4), " 1-1 0  1 1 0  0 0 0     0.00  0.00  0.00    2.0        4   0   0   0");
}

}  // namespace
}  // namespace tormex::harker_table_test

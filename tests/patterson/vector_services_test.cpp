// Vector arithmetic, the reduction into the cell centred on the origin, the squared distance
// modulo lattice translations and the packed table of peak pairs.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "kernel/crystal_setup.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "test_support.hpp"
#include "process_crystal.hpp"

namespace tormex::vector_services_test {
namespace {

using V3 = Vec3f;

TEST(VectorServices, ElementwiseServicesMayWriteOverAnInput) {
    V3 a = {0.25f, -0.5f, 0.0f};
    INVAB(a, a, 3);
    EXPECT_EQ(a, (V3{-0.25f, 0.5f, 0.0f}));

    const V3 v1 = {0.1f, 0.2f, 0.3f};
    V3 v2 = {0.4f, 0.2f, -0.3f};
    V3 out;
    VMINV(v1, v2, out, 3);
    EXPECT_EQ(out, (V3{0.1f - 0.4f, 0.0f, 0.6f}));
    EXPECT_NEAR(out(1), -0.3f, 1e-7f);
    VMINV(v1, v2, v2, 3);  // the second operand replaced by the difference
    EXPECT_EQ(v2, out);

    V3 s = {1.0f, 2.0f, 3.0f};
    VPLUSV(s, V3{0.5f, -2.0f, 0.25f}, s, 3);
    EXPECT_EQ(s, (V3{1.5f, 0.0f, 3.25f}));

    // Only the first N elements are touched; N of 0 or less touches nothing.
    FArray<float, 5> five = {1, 2, 3, 4, 5};
    INVAB(five, five, 2);
    EXPECT_EQ(five, (FArray<float, 5>{-1, -2, 3, 4, 5}));
    for (int n : {0, -3}) {
        INVAB(five, five, n);
        VPLUSV(five, five, five, n);
        VMINV(five, five, five, n);
        REDFCO(five, five, n);
    }
    EXPECT_EQ(five, (FArray<float, 5>{-1, -2, 3, 4, 5}));
}

TEST(VectorServices, RedfcoCentresOnTheOriginWithHalvesAwayFromZero) {
    struct Case {
        V3 in, want;
    };
    const std::vector<Case> cases = {
        {{0.3f, 0.7f, 1.0f}, {0.3f, -0.3f, 0.0f}},
        {{-0.7f, 0.5f, -0.5f}, {0.3f, -0.5f, 0.5f}},
        {{2.5f, -1.2f, 0.0f}, {-0.5f, -0.2f, 0.0f}},
        {{-1.5f, 1.5f, -3.0f}, {0.5f, -0.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        V3 out{9, 9, 9};
        REDFCO(c.in, out, 3);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(out(i), c.want(i), 1e-6f) << c.in(1) << "," << c.in(2) << "," << c.in(3);
        // exact halves and whole numbers give exact results
        for (int i = 1; i <= 3; ++i)
            if (c.want(i) == 0.5f || c.want(i) == -0.5f || c.want(i) == 0.0f) {
                EXPECT_EQ(out(i), c.want(i));
            }
        V3 same = c.in;
        REDFCO(same, same, 3);
        EXPECT_EQ(same, out);
    }
}

TEST(VectorServices, SqdistReducesEachComponentSeparately) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    const V3 p = {0.05f, 0.0f, 0.0f}, q = {0.95f, 0.0f, 0.0f};
    EXPECT_NEAR(SQDIST(process_crystal(), p, q), 1.0f, 1e-5f);  // not 81
    EXPECT_NEAR(SQDIST(process_crystal(), Fractional(0.05f, 0, 0), Fractional(0.95f, 0, 0)), 1.0f, 1e-5f);

    // Oblique cell a = c = 10, beta = 60: the per-component reduction keeps (0.4, 0, 0.4),
    // 48 A^2, although the translate (-0.6, 0, 0.4) is only 28 A^2 away.
    test::set_cell(10, 12, 10, 90, 60, 90);
    const V3 o = {0.0f, 0.0f, 0.0f}, d = {0.4f, 0.0f, 0.4f};
    EXPECT_NEAR(SQDIST(process_crystal(), o, d), 48.0f, 1e-3f);
    EXPECT_NEAR(SQDIST(process_crystal(), o, V3{-0.6f, 0.0f, 0.4f}), 48.0f, 1e-3f);  // reduced back to (0.4, 0, 0.4)
    EXPECT_NEAR(squared_lattice_distance(o, V3{0.4f, 0.0f, -0.4f}, CRYSA.RRMAT), 16.0f + 16.0f - 16.0f, 1e-3f);

    // Zero for a point and its translates, symmetric in its arguments, b and the metric's
    // off-diagonal terms reached through the crystal data.
    const V3 x = {0.13f, 0.77f, -0.41f}, y = {0.92f, -0.35f, 0.28f};
    EXPECT_EQ(SQDIST(process_crystal(), x, x), 0.0f);
    EXPECT_NEAR(SQDIST(process_crystal(), x, V3{1.13f, -0.23f, 1.59f}), 0.0f, 1e-4f);
    EXPECT_EQ(SQDIST(process_crystal(), x, y), SQDIST(process_crystal(), y, x));
    // reduced difference (0.21, 0.12, 0.31): 100*0.21^2 + 144*0.12^2 + 100*0.31^2 + 2*50*0.21*0.31
    EXPECT_NEAR(SQDIST(process_crystal(), x, y), 4.41f + 2.0736f + 9.61f + 6.51f, 1e-3f);
}

TEST(PackedPairIndex, PositionsOfTheUpperTriangleRowByRow) {
    struct Case {
        int32_t i, j, n, want;
    };
    const std::vector<Case> cases = {
        {1, 1, 7, 1}, {1, 7, 7, 7}, {2, 2, 7, 8}, {7, 7, 7, 28},
        {3, 5, 10, 22}, {5, 3, 10, 22}, {150, 150, 150, 11325}, {149, 150, 150, 11324},
    };
    for (const Case& c : cases) EXPECT_EQ(IPOIN1(c.i, c.j, c.n), c.want) << c.i << "," << c.j << " of " << c.n;

    // Every pair of 1..n has a position of its own and the positions fill 1..n(n+1)/2.
    for (int32_t n = 1; n <= 150; ++n) {
        std::set<int32_t> seen;
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = i; j <= n; ++j) {
                const int32_t k = IPOIN1(i, j, n);
                ASSERT_EQ(k, IPOIN1(j, i, n));
                ASSERT_TRUE(seen.insert(k).second) << "pair " << i << "," << j << " of " << n;
            }
        ASSERT_EQ(static_cast<int32_t>(seen.size()), n * (n + 1) / 2);
        ASSERT_EQ(*seen.begin(), 1);
        ASSERT_EQ(*seen.rbegin(), n * (n + 1) / 2);
    }
}

TEST(PackedPairIndex, Ar2symWritesOneEntryAndRefusesPositionsOutsideTheTable) {
    std::vector<float> table(10, -1.0f);
    FSpan<float> t(table.data(), 10);
    AR2SYM(2.5f, 2, 4, 4, t, 10);
    AR2SYM(3.5f, 4, 2, 4, t, 10);  // the same pair: replaces
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(t(k), k == IPOIN1(2, 4, 4) ? 3.5f : -1.0f) << k;
    AR2SYM(7.0f, 4, 4, 4, t, 10);
    EXPECT_EQ(t(10), 7.0f);

    // An item number beyond the table's items lands outside it: refused, nothing written.
    EXPECT_THROW(AR2SYM(1.0f, 5, 5, 4, t, 10), InternalError);
    EXPECT_THROW(AR2SYM(1.0f, 4, 4, 4, t, 9), InternalError);
    EXPECT_EQ(std::count(table.begin(), table.end(), 1.0f), 0);
}

}  // namespace
}  // namespace tormex::vector_services_test

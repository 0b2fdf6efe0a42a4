// The walk over the merged reflection store: each stored reflection once, in the store's order,
// decoded; the end taken from the count the store was closed with; and the check that leaves out
// a reflection whose look-ups would fall beyond the filled tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "kernel/crystal_setup.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "test_support.hpp"

namespace tormex {
namespace {

struct Entry {
    std::array<float, 3> hkl;
    float F;
    float sigma;
};

// An orthogonal cell 2 x 4 x 5: (sin(theta)/lambda)^2 = (h^2/4 + k^2/16 + l^2/25) / 4.
void small_cell() { test::set_cell(2, 4, 5, 90, 90, 90); }

float expected_stl2(const std::array<float, 3>& h) {
    return (h[0] * h[0] / 4.0f + h[1] * h[1] / 16.0f + h[2] * h[2] / 25.0f) / 4.0f;
}

void fill_store(const std::vector<Entry>& entries) {
    int32_t n = 0;
    for (const Entry& e : entries) {
        ++n;
        XBINX.FBINX(1, n) = packed_code(e.hkl[0], e.hkl[1], e.hkl[2]);
        XBINX.FBINX(2, n) = e.F;
        XBINX.FBINX(3, n) = e.sigma;
    }
    close_reflection_store(n);
}

TEST(ReflectionStoreWalk, VisitsEveryStoredReflectionOnceInOrderDecoded) {
    small_cell();
    const std::vector<Entry> entries = {
        {{1, 0, 0}, 12.5f, 0.5f}, {{-2, 3, 1}, 0.0f, 0.25f}, {{0, -4, 7}, 3.0f, 1.5f}};
    fill_store(entries);
    // what lies beyond the sentinel is no reflection, even where it looks like one
    XBINX.FBINX(1, 5) = packed_code(1, 1, 1);
    XBINX.FBINX(2, 5) = 9.0f;

    EXPECT_EQ(stored_reflection_count(), 3);
    EXPECT_EQ(XBINX.FBINX(1, 4), 0.0f);
    EXPECT_EQ(XBINX.FBINX(2, 4), -1.0f);
    EXPECT_EQ(XBINX.FBINX(3, 4), 0.0f);

    std::vector<int32_t> visited;
    for (const StoredReflection& r : stored_reflections()) {
        visited.push_back(r.n);
        const Entry& e = entries.at(static_cast<size_t>(r.n - 1));
        EXPECT_EQ(r.HCODE, XBINX.FBINX(1, r.n));
        EXPECT_EQ(r.FOBS, e.F);
        EXPECT_EQ(r.SIG, e.sigma);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.HKL(i), e.hkl[static_cast<size_t>(i - 1)]) << r.n;
        EXPECT_NEAR(r.STL2, expected_stl2(e.hkl), 1e-6f) << r.n;
        EXPECT_EQ(r.STL, std::sqrt(r.STL2)) << r.n;
    }
    EXPECT_EQ(visited, (std::vector<int32_t>{1, 2, 3}));
}

TEST(ReflectionStoreWalk, AFreshOrEmptiedStoreHasNothingToVisit) {
    EXPECT_EQ(stored_reflection_count(), 0);
    EXPECT_EQ(stored_reflections().size(), 0);
    small_cell();
    fill_store({{{1, 0, 0}, 1.0f, 0.1f}, {{0, 1, 0}, 2.0f, 0.1f}});
    EXPECT_EQ(stored_reflections().size(), 2);
    close_reflection_store(0);
    EXPECT_EQ(XBINX.FBINX(2, 1), -1.0f);
    int visits = 0;
    for (const StoredReflection& r : stored_reflections()) visits += r.n > 0 ? 1 : 0;
    EXPECT_EQ(visits, 0);
}

TEST(ReflectionStoreWalk, NeverGoesPastTheEndOfTheStore) {
    small_cell();
    XBINX.NSTORED = MBINX + 7;
    EXPECT_EQ(stored_reflection_count(), MBINX);
    int32_t visits = 0;
    int32_t last = 0;
    for (const StoredReflection& r : stored_reflections()) {
        ++visits;
        last = r.n;
    }
    EXPECT_EQ(visits, MBINX);
    EXPECT_EQ(last, MBINX);
    // the largest store that still has room for its sentinel
    close_reflection_store(MBINX - 1);
    EXPECT_EQ(stored_reflection_count(), MBINX - 1);
    EXPECT_EQ(XBINX.FBINX(2, MBINX), -1.0f);
}

TEST(ReflectionStoreWalk, FillsTheReflectionRecordInTwoSteps) {
    small_cell();
    fill_store({{{-2, 3, 1}, 7.0f, 0.75f}});
    const StoredReflection r = stored_reflection(1);
    FcalcaRecord f;
    for (int i = 1; i <= 3; ++i) f.HKLX(i, 1) = 99.0f;
    f.STL = -1.0f;
    r.load_values(f);
    EXPECT_EQ(f.HCODE, XBINX.FBINX(1, 1));
    EXPECT_EQ(f.FOBS, 7.0f);
    EXPECT_EQ(f.SIG, 0.75f);
    EXPECT_EQ(f.HKLX(1, 1), 99.0f);  // the indices wait for the second step
    EXPECT_EQ(f.STL, -1.0f);
    r.load_index(f);
    EXPECT_EQ(f.HKLX(1, 1), -2.0f);
    EXPECT_EQ(f.HKLX(2, 1), 3.0f);
    EXPECT_EQ(f.HKLX(3, 1), 1.0f);
    EXPECT_EQ(f.STL, r.STL);
    EXPECT_EQ(f.STL2, r.STL2);
}

TEST(ReflectionStoreWalk, TheTableCheckLeavesOutWhatTheFilledPointsCannotServe) {
    small_cell();
    // sin(theta)/lambda: (0 0 0) 0, (1 0 0) 0.25 (point 101, interpolation reads 102),
    // (4 0 0) 1.0 (point 401), (5 0 0) 1.25 (beyond the last point of any table)
    fill_store({{{0, 0, 0}, 1.0f, 0.1f}, {{1, 0, 0}, 1.0f, 0.1f}, {{4, 0, 0}, 1.0f, 0.1f}, {{5, 0, 0}, 1.0f, 0.1f}});
    struct Case {
        int32_t ismax;
        std::vector<int32_t> kept;
    };
    const std::vector<Case> cases = {
        {1, {}}, {2, {1}}, {101, {1}}, {102, {1, 2}}, {401, {1, 2}}, {402, {1, 2, 3}}, {kTableSteps, {1, 2, 3}},
        {kTableSteps + 100, {1, 2, 3}}};
    for (const Case& c : cases) {
        std::vector<int32_t> kept;
        for (const StoredReflection& r : stored_reflections()) {
            if (r.inside_tables(c.ismax)) kept.push_back(r.n);
        }
        EXPECT_EQ(kept, c.kept) << "ismax " << c.ismax;
    }
}

}  // namespace
}  // namespace tormex

// The store of the symmetry map: its layout behind the stored Patterson map, the address of a
// grid point, the encoding of the values and the choice of the grid that fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterson/symmetry_map.hpp"
#include "runtime/process_state.hpp"

namespace tormex {
namespace {

class SymmetryMapTest : public ::testing::Test {
protected:
    void SetUp() override { reset_process_state(); }
};

const FArray<float, 6> kHalfBox = {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
const FArray<int32_t, 3> kGrid40 = {40, 40, 40};

TEST_F(SymmetryMapTest, AddressesOfTheBlockBehindThePattersonMap) {
    const int32_t NUMXYZ = 21 * 41 * 41;
    SymdekRecord S;
    ASSERT_TRUE(symmetry_map_layout(kHalfBox, kGrid40, NUMXYZ, 300000, S));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(S.ISS(i), -2);
        EXPECT_EQ(S.NUMS(i), 45);
    }
    EXPECT_EQ(S.NUSXY, 2025);
    EXPECT_EQ(S.NUSXYZ, 91125);
    struct Case {
        int ix, iy, iz;
        int32_t element;
    } cases[] = {{-2, -2, -2, NUMXYZ + 1},
                 {-1, -2, -2, NUMXYZ + 2},
                 {-2, -1, -2, NUMXYZ + 46},
                 {-2, -2, -1, NUMXYZ + 2026},
                 {42, 42, 42, NUMXYZ + 91125}};
    for (const Case& c : cases)
        EXPECT_EQ(symmetry_map_address(S, c.ix, c.iy, c.iz), c.element) << c.ix << " " << c.iy << " " << c.iz;
}

TEST_F(SymmetryMapTest, ValuesAreHeldAsNinetyNineTimesTheValueWithinZeroAndTheEmptyMark) {
    struct Case {
        float v;
        int16_t element;
        float back;
    } cases[] = {{100.0f, 9900, 100.0f},   {25.0f, 2475, 25.0f},   {0.004f, 0, 0.0f},  {0.006f, 1, 1.0f / 99.0f},
                 {-3.0f, 0, 0.0f},        {305.59f, 30253, 30253.0f / 99.0f},     {305.6f, 30254, 30254.0f / 99.0f},
                 {400.0f, 30254, 30254.0f / 99.0f}, {1.0e9f, 30254, 30254.0f / 99.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(symmetry_map_code(c.v), c.element) << c.v;
        EXPECT_FLOAT_EQ(symmetry_map_value(symmetry_map_code(c.v)), c.back) << c.v;
    }
    EXPECT_FLOAT_EQ(symmetry_map_value(kSymmetryMapEmpty), 305.6f - 0.4f / 99.0f);
}

// The grid is made coarser only as far as needed: 2.0, 1.9, ..., 1.0 times the Patterson grid.
TEST_F(SymmetryMapTest, GridFactorFallsInStepsOfATenthDownToOne) {
    struct Case {
        const char* what;
        int32_t free;  // elements behind the stored Patterson map
        bool fits;
        int32_t grid, iss, lxyzs, nums;
    } cases[] = {
        {"factor 2", 91125, true, 80, -2, 42, 45},
        {"factor 1.9", 91124, true, 76, -2, 40, 43},
        {"factor 1.0, the last", 25 * 25 * 25, true, 40, -2, 22, 25},
        // 0.9 times the grid would fit (23^3 points), but no factor below 1.0 is tried
        {"nothing fits", 25 * 25 * 25 - 1, false, 40, -2, 22, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SymdekRecord S;
        const int32_t NUMXYZ = 300000 - c.free;
        EXPECT_EQ(symmetry_map_layout(kHalfBox, kGrid40, NUMXYZ, 300000, S), c.fits);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(S.NXYZS(i), c.grid);
            EXPECT_EQ(S.GTXYZS(i), static_cast<float>(c.grid));
            EXPECT_FLOAT_EQ(S.FSTPSY(i), 1.0f / static_cast<float>(c.grid));
            EXPECT_EQ(S.ISS(i), c.iss);
            EXPECT_EQ(S.LXYZS(i), c.lxyzs);
            EXPECT_EQ(S.NUMS(i), c.nums);
        }
        EXPECT_EQ(S.NUSXYZ, c.nums * c.nums * c.nums);
        if (c.fits) {
            EXPECT_EQ(symmetry_map_address(S, c.iss, c.iss, c.iss), NUMXYZ + 1);
        }
    }
}

// Two grid points beyond the box on each side: bounds on grid points and between them.
TEST_F(SymmetryMapTest, BlockCoversTheBoxWithTwoGridPointsToSpare) {
    struct Case {
        float from, to;
        int32_t iss, lxyzs;
    } cases[] = {
        {0.0f, 10.0f / 80, -2, 12},        // lower bound on grid point 0, upper on 10
        {10.0f / 80, 20.0f / 80, 7, 22},   // lower bound on grid point k: k - 3
        {1.0f / 80, 20.5f / 80, -2, 23},   // upper bound half-way: 20.5 steps give 23
        {0.0f, 0.0f, -2, 2},              // a free axis: one section, and its margins
    };
    for (const Case& c : cases) {
        const FArray<float, 6> box = {c.from, c.to, 0.0f, 0.5f, 0.0f, 0.5f};
        SymdekRecord S;
        ASSERT_TRUE(symmetry_map_layout(box, kGrid40, 1000, 300000, S));
        EXPECT_EQ(S.NXYZS(1), 80);
        EXPECT_EQ(S.ISS(1), c.iss) << c.from << " " << c.to;
        EXPECT_EQ(S.LXYZS(1), c.lxyzs) << c.from << " " << c.to;
        EXPECT_EQ(S.NUMS(1), c.lxyzs - c.iss + 1);
    }
}

}  // namespace
}  // namespace tormex

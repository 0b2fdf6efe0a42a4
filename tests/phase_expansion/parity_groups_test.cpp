#include <gtest/gtest.h>

#include <array>

#include "phase_expansion/parity_groups.hpp"
#include "test_support.hpp"

namespace tormex::parity_groups_test {
namespace {

int32_t group_of(int32_t laue, int32_t axis, std::array<int32_t, 3> h) {
    return IGROUP(FSpan<const int32_t>(h.data(), 3), laue, axis);
}

TEST(ParityGroups, GroupsByLaueClassAndUniqueAxis) {
    reset_process_state();
    struct Case {
        int32_t laue, axis;
        std::array<int32_t, 3> h;
        int32_t group;
    };
    const Case cases[] = {
        // triclinic to orthorhombic: the eight parity classes, negative indices by |x mod 2|
        {1, 0, {-1, 0, 0}, 2}, {1, 0, {1, 1, 1}, 8}, {2, 2, {0, -3, 0}, 3}, {3, 0, {-2, -1, 5}, 7},
        {3, 0, {1, 1, 0}, 4},
        // tetragonal, c unique: parity of h + k and of l
        {5, 3, {1, 1, 0}, 1}, {5, 3, {1, 0, 0}, 2}, {5, 3, {0, 0, 1}, 3}, {5, 3, {1, 0, 1}, 4},
        {4, 3, {-1, 2, -1}, 4},
        // tetragonal, a and b unique: the same rule about the other axes
        {4, 1, {0, 1, 1}, 1}, {4, 1, {1, 0, 1}, 4}, {5, 2, {1, 0, 1}, 1}, {5, 2, {0, 1, 1}, 4},
        // rhombohedral axes and cubic: parity of h + k + l
        {14, 0, {1, 1, 0}, 1}, {14, 0, {1, 1, 1}, 2}, {6, 0, {1, 1, 0}, 1}, {7, 0, {1, 1, 1}, 2},
        {13, 0, {-1, 0, 0}, 2},
        // trigonal in hexagonal axes and hexagonal: parity of the unique index
        {12, 3, {1, 0, 0}, 1}, {12, 3, {0, 0, 1}, 2}, {8, 3, {1, 1, -3}, 2}, {10, 3, {1, 3, 2}, 1},
        {11, 1, {1, 0, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(group_of(c.laue, c.axis, c.h), c.group)
            << "Laue " << c.laue << " axis " << c.axis << " (" << c.h[0] << "," << c.h[1] << "," << c.h[2] << ")";
}

TEST(ParityGroups, AllEvenIndicesAreTheSeminvariantGroupInEveryClass) {
    reset_process_state();
    for (int32_t laue = 1; laue <= 14; ++laue) {
        for (int32_t axis = 0; axis <= 3; ++axis) {
            EXPECT_EQ(group_of(laue, axis, {0, 0, 0}), 1) << laue;
            EXPECT_EQ(group_of(laue, axis, {-2, 4, -6}), 1) << laue;
        }
    }
}

}  // namespace
}  // namespace tormex::parity_groups_test

// The pair limits with which a pass of the set search scores its candidate sets, taken from the
// cross-vector limits for the heavy types of the pass.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "patterson/set_search.hpp"

namespace tormex::set_search_test {
namespace {

TEST(PassPairLimits, FromTheCrossVectorLimitsOfTheTypesOfThePass) {
    FArray<float, 10, 10> PLIMC;
    for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j) PLIMC(i, j) = static_cast<float>(10 * i + j);
    struct Case {
        const char* name;
        int32_t LTHV, LT1, NCONST_LTHV;
        std::array<float, 3> PLIMF;
    };
    const std::vector<Case> cases = {
        {"one type: all three between two atoms of it", 1, 0, 3, {11.0f, 11.0f, 11.0f}},
        {"one type, one atom of it", 1, 0, 1, {11.0f, 11.0f, 11.0f}},
        {"two groups, two atoms of the lighter", 2, 1, 2, {11.0f, 12.0f, 22.0f}},
        {"two groups, one atom of the lighter: with the type before", 2, 1, 1, {11.0f, 12.0f, 12.0f}},
        {"three types, one of the lightest, no heavier group", 3, 0, 1, {23.0f, 23.0f, 23.0f}},
        {"heaviest group reaching the lightest type", 2, 2, 2, {22.0f, 22.0f, 22.0f}},
        {"three types, heaviest group of two", 3, 2, 2, {22.0f, 23.0f, 33.0f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pass_pair_limits(PLIMC, c.LTHV, c.LT1, c.NCONST_LTHV), c.PLIMF) << c.name;
    }
}

}  // namespace
}  // namespace tormex::set_search_test

// The ordered selection of the verification: largest first, equal values by increasing item
// number, and at the cut-off the earlier of two equal values kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "runtime/farray.hpp"
#include "translation/ordered_selection.hpp"

namespace tormex::ordered_selection_test {
namespace {

constexpr int32_t kUnset = -7;

// DETSET over a one-row table into a list of `room` entries preset to kUnset.
std::vector<int32_t> select(const std::vector<float>& values, int32_t nhigst, int32_t room) {
    std::vector<int32_t> list(static_cast<size_t>(room), kUnset);
    DETSET(FSpan<int32_t>(list.data(), room), nhigst, FSpan<const float>(values.data(), static_cast<int>(values.size())),
           1, static_cast<int32_t>(values.size()), 1, 0);
    return list;
}

TEST(OrderedSelection, KeepsTheLargestWithTheTieOrder) {
    struct Case {
        const char* what;
        std::vector<float> values;
        int32_t nhigst;
        std::vector<int32_t> expected;  // the whole list, kUnset where nothing was written
    };
    const Case cases[] = {
        {"cut at three", {5, 7, 7, 3, 9}, 3, {5, 2, 3}},
        {"equal values: the later one is not taken", {4, 4, 4}, 2, {1, 2}},
        {"one kept: the first of the largest", {2, 8, 1, 8, 8}, 1, {2}},
        {"all kept: a stable sort", {1, 3, 2, 3, 1, 2}, 6, {2, 4, 3, 6, 1, 5}},
        {"room beyond the items stays as it was", {0.5f, -1, 2}, 5, {3, 1, 2, kUnset, kUnset}},
        {"negative values", {-3, -1, -2, -1}, 2, {2, 4}},
        {"a later larger value pushes out the last kept", {1, 2, 3, 4}, 2, {4, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(select(c.values, c.nhigst, static_cast<int32_t>(c.expected.size())), c.expected) << c.what;
    }
}

TEST(OrderedSelection, NoItemsLeavesTheListAlone) {
    const std::vector<float> none;
    std::vector<int32_t> list = {kUnset, kUnset};
    DETSET(FSpan<int32_t>(list.data(), 2), 2, FSpan<const float>(), 1, 0, 1, 0);
    EXPECT_EQ(list, (std::vector<int32_t>{kUnset, kUnset}));
}

// A table of records: only the chosen row decides, and the table is not changed.
TEST(OrderedSelection, ComparesTheChosenRowOnly) {
    FArray<float, 3, 4> table = {
        9, 1, 0,   // item 1
        0, 5, 0,   // item 2
        7, 5, 0,   // item 3
        1, 8, 0,   // item 4
    };
    const FArray<float, 3, 4> before = table;
    std::vector<int32_t> list(3, kUnset);
    DETSET(FSpan<int32_t>(list.data(), 3), 3, table.flat(), 3, 4, 2, 0);
    EXPECT_EQ(list, (std::vector<int32_t>{4, 2, 3}));
    DETSET(FSpan<int32_t>(list.data(), 3), 2, table.flat(), 3, 4, 1, 0);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 3, 3}));  // the third entry is beyond NHIGST: kept
    EXPECT_TRUE(table == before);
}

// On values with many ties the list equals the first entries of a stable sort by falling value.
TEST(OrderedSelection, AgreesWithAStableSortOnRandomTables) {
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> value(0, 9);
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t ne = 1 + trial % 40;
        const int32_t nhigst = 1 + (trial * 7) % 45;
        std::vector<float> v(static_cast<size_t>(ne));
        for (float& x : v) x = static_cast<float>(value(rng)) * 0.5f;
        std::vector<int32_t> order(static_cast<size_t>(ne));
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return v[a - 1] > v[b - 1]; });
        const int32_t kept = std::min(ne, nhigst);
        std::vector<int32_t> expected(order.begin(), order.begin() + kept);
        expected.resize(static_cast<size_t>(nhigst), kUnset);
        EXPECT_EQ(select(v, nhigst, nhigst), expected) << "trial " << trial;
    }
}

}  // namespace
}  // namespace tormex::ordered_selection_test

// The checks of the array and field types: each one fires (every build has them), and the
// index types that must not compile do not.
#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex::runtime_checks_test {
namespace {

// A real index does not compile; an integer of any width and a plain enumerator do.
enum Slot { kFirst = 1, kSecond = 2 };
static_assert(std::invocable<FArray<float, 3>&, int>);
static_assert(std::invocable<FArray<float, 3>&, long>);
static_assert(std::invocable<FArray<float, 3>&, Slot>);
static_assert(!std::invocable<FArray<float, 3>&, float>);
static_assert(!std::invocable<FArray<float, 3>&, double>);
static_assert(!std::invocable<FArray<float, 3>&, bool>);
static_assert(!std::invocable<FSpan<float>&, float>);
static_assert(!std::invocable<FSpan2<float>&, int, double>);
static_assert(!std::invocable<HArray<float, 2>&, float, int>);
static_assert(!std::invocable<FStr<6>&, float>);

// A constant table is list-initialised in storage order and read 1-based.
constexpr FArray<int32_t, 2, 3> kTable = {11, 21, 12, 22, 13, 23};
static_assert(kTable(1, 1) == 11 && kTable(2, 1) == 21 && kTable(1, 3) == 13 && kTable(2, 3) == 23);
constexpr FArray<FStr<2>, 2> kSymbols = {"C", "CL"};
static_assert(kSymbols(2) == "CL" && kSymbols(1) == "C ");

int32_t sum_column(FSpan<const int32_t> v) {
    int32_t s = 0;
    for (int32_t i = 1; i <= v.size(); ++i) s += v(i);
    return s;
}

TEST(RuntimeChecks, EveryOutOfRangeIndexThrowsTheInternalError) {
    FArray<float, 10, 4> at;
    FSpan2<float> view = at;
    HArray<float, 3> grid(4, 5, 6);
    FStr<6> name = "C1";
    FSpan3<float> stack = grid;

    EXPECT_THROW(at(11, 1), InternalError);
    EXPECT_THROW(at(1, 0), InternalError);
    EXPECT_THROW(view(1, 5), InternalError);
    EXPECT_THROW(view.col(5), InternalError);
    EXPECT_THROW(at.col(3)(11), InternalError);
    EXPECT_THROW(grid(5, 1, 1), InternalError);
    EXPECT_THROW(grid(1, 1, 7), InternalError);
    EXPECT_THROW(stack.mat(7), InternalError);
    EXPECT_THROW(stack(1, 6, 1), InternalError);
    EXPECT_THROW(name(7), InternalError);
    EXPECT_THROW(name(0), InternalError);
    EXPECT_THROW((void)name.sub(5, 7), InternalError);
    EXPECT_THROW(name.set_sub(0, 2, "X"), InternalError);
    EXPECT_THROW(at.flat().sub(39, 3), InternalError);

    // A view handed to a routine carries the caller's extent into it.
    FArray<int32_t, 3, 2> counts = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(sum_column(counts.col(2)), 15);
    EXPECT_EQ(sum_column(counts), 21);
    EXPECT_THROW(sum_column(FSpan<const int32_t>(counts.data(), 3).sub(2, 3)), InternalError);

    try {
        at(11, 2);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "array index 11 outside 1..10");
    }
}

TEST(RuntimeChecks, ViewsAddressTheElementsOfTheirArray) {
    FArray<float, 3, 3, 2> mats;
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) mats(i, j, k) = static_cast<float>(100 * k + 10 * i + j);
    const FSpan2<float> second = mats.mat(2);
    EXPECT_EQ(second(2, 3), 223.0f);
    EXPECT_EQ(mats.col(3, 1)(2), 123.0f);
    EXPECT_EQ(mats.from(1, 1, 2)(1), 211.0f);
    EXPECT_EQ(mats.from(1, 1, 2).size(), 9);
    const FSpan3<float> whole = mats;
    EXPECT_EQ(whole(3, 1, 2), 231.0f);
    EXPECT_EQ(whole.mat(1).col(2)(3), 132.0f);
    const FSpan2<float> reshaped(mats.flat(), 9);
    EXPECT_EQ(reshaped.cols(), 2);
    EXPECT_EQ(reshaped(4, 2), 212.0f);

    HArray<int32_t, 2> grid(3, 4);
    EXPECT_EQ(grid(3, 4), 0);  // zero at creation
    grid(2, 3) = 7;
    const FSpan2<int32_t> g = grid;
    EXPECT_EQ(g(2, 3), 7);
    EXPECT_EQ(grid.data()[(2 - 1) + (3 - 1) * 3], 7);
    grid.resize(2, 2);
    EXPECT_EQ(grid(2, 2), 0);
    EXPECT_EQ(grid.size(), 4u);
}

}  // namespace
}  // namespace tormex::runtime_checks_test

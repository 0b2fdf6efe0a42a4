// The cross table's block writer against the whole table (what it writes and that it writes
// nothing else), the exclusion marks of the enumeration state, the largest set size within the
// heavy-atom content (also against a plain count of the smallest weights), and the multiplicity-
// order and capacity tests of a set's leading levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/set_search.hpp"
#include "patterson/vector_arithmetic.hpp"

namespace tormex::cross_table_test {
namespace {

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

constexpr float kUntouched = 25.0f;  // what the builder fills the table with

// WRCROS into the test's table, which covers NPKS entries.
void write_block(int32_t N, int32_t NMULN, int32_t N2, int32_t NMULN2, FSpan2<const float> XNO, int32_t NX,
                 int32_t NPKS) {
    CROS2.NPCT = NPKS;
    WRCROS(N, NMULN, N2, NMULN2, XNO, NX, CROS2);
}

// The value list of WRCROS: row 4 of a (5, 20) array.
FArray<float, 5, 20> value_list(const std::vector<float>& values) {
    FArray<float, 5, 20> XNO;
    XNO.flat().fill(-1.0f);
    for (std::size_t k = 0; k < values.size(); ++k) XNO(4, static_cast<int>(k) + 1) = values[k];
    return XNO;
}

TEST(CrossTable, OnePairWritesItsPackedPositionOnly) {
    struct Case {
        int32_t npct, i, j, position;
    };
    const Case cases[] = {{150, 1, 1, 1},   {150, 1, 150, 150}, {150, 2, 2, 151}, {150, 2, 150, 299},
                          {150, 150, 2, 299}, {150, 3, 3, 300},  {150, 150, 150, 11325},
                          {3, 1, 1, 1}, {3, 1, 2, 2}, {3, 1, 3, 3}, {3, 2, 2, 4}, {3, 2, 3, 5}, {3, 3, 2, 5}, {3, 3, 3, 6}};
    for (const Case& c : cases) {
        CROS2.P1X2.flat().fill(kUntouched);
        write_block(c.i, 1, c.j, 1, value_list({9.0f, 7.0f}), 2, c.npct);
        for (int32_t p = 1; p <= kCrossTableCapacity; ++p)
            ASSERT_EQ(CROS2.P1X2(p), p == c.position ? 9.0f : kUntouched)
                << "pair (" << c.i << ", " << c.j << ") of " << c.npct << ", position " << p;
    }
}

TEST(CrossTable, BlocksOfRepeatedEntriesFollowTheRankedValues) {
    // Expected values by (entry, entry), smaller entry first; every other position keeps the fill.
    using Pairs = std::map<std::pair<int, int>, float>;
    struct Case {
        std::string what;
        int32_t n, nmuln, n2, nmuln2;
        std::vector<float> values;
        Pairs expected;
    };
    const std::vector<Case> cases = {
        {"one entry each", 4, 1, 2, 1, {9.0f, 7.0f}, {{{2, 4}, 9.0f}}},
        {"a peak of three entries with itself", 2, 3, 2, 3, {9.0f, 7.0f, 5.0f},
         {{{2, 2}, 9.0f}, {{3, 3}, 9.0f}, {{4, 4}, 9.0f}, {{2, 3}, 7.0f}, {{2, 4}, 5.0f}, {{3, 4}, 7.0f}}},
        {"two peaks of two entries, two values", 5, 2, 1, 2, {9.0f, 7.0f},
         {{{1, 5}, 9.0f}, {{2, 6}, 9.0f}, {{1, 6}, 7.0f}, {{2, 5}, 7.0f}}},
        {"two peaks of two entries, one value", 5, 2, 1, 2, {9.0f},
         {{{1, 5}, 9.0f}, {{2, 6}, 9.0f}, {{1, 6}, 0.0f}, {{2, 5}, 0.0f}}},
        {"two peaks of three entries, one value", 4, 3, 1, 3, {9.0f},
         {{{1, 4}, 9.0f}, {{2, 5}, 9.0f}, {{3, 6}, 9.0f}, {{1, 5}, 0.0f}, {{1, 6}, 0.0f}, {{2, 4}, 0.0f},
          {{2, 6}, 0.0f}, {{3, 4}, 0.0f}, {{3, 5}, 0.0f}}},
        // first entry with its third repeated entry: beyond a list of three values
        {"a peak of four entries, three values", 1, 4, 1, 4, {9.0f, 7.0f, 5.0f},
         {{{1, 1}, 9.0f}, {{2, 2}, 9.0f}, {{3, 3}, 9.0f}, {{4, 4}, 9.0f}, {{1, 2}, 7.0f}, {{1, 3}, 5.0f},
          {{1, 4}, 0.0f}, {{2, 3}, 7.0f}, {{2, 4}, 7.0f}, {{3, 4}, 7.0f}}},
        {"no entries on one side", 1, 0, 3, 2, {9.0f}, {}},
    };
    const int32_t npct = 6;
    for (const Case& c : cases) {
        CROS2.P1X2.flat().fill(kUntouched);
        write_block(c.n, c.nmuln, c.n2, c.nmuln2, value_list(c.values), static_cast<int32_t>(c.values.size()), npct);
        for (int i = 1; i <= npct; ++i)
            for (int j = i; j <= npct; ++j) {
                const auto it = c.expected.find({i, j});
                EXPECT_EQ(CROS2.P1X2(IPOIN1(i, j, npct)), it == c.expected.end() ? kUntouched : it->second)
                    << c.what << ": pair (" << i << ", " << j << ")";
            }
        for (int32_t p = npct * (npct + 1) / 2 + 1; p <= kCrossTableCapacity; ++p)
            ASSERT_EQ(CROS2.P1X2(p), kUntouched) << c.what << ": position " << p << " beyond the table in use";
    }
}

TEST(CrossTable, BlockBeyondTheEntriesEndsTheRun) {
    CROS2.P1X2.flat().fill(kUntouched);
    // entries 3..5 of a table of 4 would land on another pair's position
    EXPECT_THROW(write_block(3, 3, 1, 1, value_list({9.0f}), 1, 4), InternalError);
    EXPECT_THROW(write_block(1, 1, 1, 1, value_list({9.0f}), 1, 151), InternalError);
    EXPECT_EQ(std::count(CROS2.P1X2.flat().begin(), CROS2.P1X2.flat().end(), kUntouched), kCrossTableCapacity);
}

TEST(CombinationState, ExclusionOffsetsCountLevelsAndComeOffExactly) {
    CONCOM.NET = 3;
    CONCOM.NSET(1) = 7;
    CONCOM.NSET(2) = 3;
    CONCOM.NSET(3) = 12;
    CONCOM.ICD = 13;
    CONCOM.exclude(2);  // excluded when level 1 was accepted
    CONCOM.exclude(2);  // carried through the acceptance of level 2
    EXPECT_EQ(CONCOM.NSET(2), -23);
    EXPECT_EQ(CONCOM.offsets(2), 2);
    CONCOM.lift(2);  // back to level 2
    EXPECT_EQ(CONCOM.NSET(2), -10);
    EXPECT_FALSE(CONCOM.is_open(2));
    EXPECT_EQ(CONCOM.entry(2), 3);
    CONCOM.lift(2);  // back to level 1
    EXPECT_EQ(CONCOM.NSET(2), 3);
    EXPECT_TRUE(CONCOM.is_open(2));
    CONCOM.lift(2);  // an open candidate stays open
    EXPECT_EQ(CONCOM.NSET(2), 3);
    EXPECT_EQ(CONCOM.NSET(1), 7);
    EXPECT_EQ(CONCOM.NSET(3), 12);

    // Every entry below ICD with any number of offsets stays excluded until the last comes off.
    for (int32_t e = 1; e < CONCOM.ICD; ++e) {
        CONCOM.NSET(1) = e;
        for (int c = 1; c <= 5; ++c) {
            CONCOM.exclude(1);
            EXPECT_LE(CONCOM.NSET(1), -1) << e << " with " << c << " offsets";
            EXPECT_EQ(CONCOM.offsets(1), c);
            EXPECT_EQ(CONCOM.entry(1), e);
        }
        for (int c = 5; c >= 1; --c) {
            EXPECT_FALSE(CONCOM.is_open(1)) << e << " with " << c << " offsets";
            CONCOM.lift(1);
        }
        EXPECT_EQ(CONCOM.NSET(1), e);
    }
}

TEST(CrossTable, ARunStartsWithoutTheTableAndTheEnumerationOfTheRunBefore) {
    // The set search of every run has tables of its own: what one run left is not in the next.
    auto earlier = std::make_unique<SetSearchRun>();
    earlier->cross.CROS2.NPCT = 12;
    earlier->cross.CROS2.IP2LST = 78;
    earlier->cross.CROS2.P1X2(5) = 40.0f;
    earlier->cross.CONCOM.NET = 9;
    earlier->cross.CONCOM.IBRK = 3;
    const auto next = std::make_unique<SetSearchRun>();
    EXPECT_EQ(next->cross.CROS2.NPCT, 0);
    EXPECT_EQ(next->cross.CROS2.IP2LST, 0);
    EXPECT_EQ(next->cross.CROS2.P1X2(5), 0.0f);
    EXPECT_EQ(next->cross.CONCOM.NET, 0);
    EXPECT_EQ(next->cross.CONCOM.IBRK, 0);
}

// Peaks of the given site weights (row 5), the other rows arbitrary.
HArray<float, 2> peaks(const std::vector<float>& weights) {
    HArray<float, 2> X(5, std::max<int>(1, static_cast<int>(weights.size())));
    X.flat().fill(0.3f);
    for (std::size_t n = 0; n < weights.size(); ++n) X(5, static_cast<int>(n) + 1) = weights[n];
    return X;
}

int32_t mxesum(const std::vector<float>& weights, float budget) {
    const HArray<float, 2> X = peaks(weights);
    return MXESUM(FSpan2<const float>(X.flat(), 5), static_cast<int32_t>(weights.size()), budget);
}

TEST(LargestSetSize, FiguresOfTheWeightBudget) {
    const float exact_budget = 2.0f - 0.0001f;
    ASSERT_EQ(exact_budget + 0.0001f, 2.0f);
    struct Case {
        std::string what;
        std::vector<float> weights;
        float budget;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"no peaks", {}, 3.0f, 0},
        {"four general peaks, budget 3", {1, 1, 1, 1}, 3.0f, 3},
        {"four half weights, budget 2", {0.5f, 0.5f, 0.5f, 0.5f}, 2.0f, 4},
        {"a whole weight exchanged for a half", {1, 0.5f, 0.5f, 0.5f}, 2.0f, 3},
        {"a first weight alone above the budget", {3.5f, 1, 1, 1}, 3.0f, 3},
        {"a sum exactly at the limit does not fit", {1, 1}, exact_budget, 1},
        {"the largest weight goes again after an exchange", {1, 0.5f, 1, 0.25f, 0.25f, 0.25f}, 2.0f, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(mxesum(c.weights, c.budget), c.expected) << c.what;

    EXPECT_EQ(mxesum(std::vector<float>(100, 0.01f), 3.0f), 100) << "the 100th kept weight is the last peak";
    EXPECT_EQ(mxesum(std::vector<float>(101, 0.01f), 3.0f), -100) << "a peak after 100 kept weights";
    std::vector<float> heavy_tail(100, 0.01f);
    heavy_tail.push_back(50.0f);
    EXPECT_EQ(mxesum(heavy_tail, 3.0f), -100) << "whatever the weight after 100 kept ones";
}

TEST(LargestSetSize, AgreesWithTheSmallestWeightsCountedPlainly) {
    // Weights that add up exactly in single precision, so the order of the sum does not matter.
    const float choices[] = {1.0f, 0.5f, 0.25f, 0.125f, 2.0f};
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 300; ++trial) {
        const int nx = std::uniform_int_distribution<int>(0, 60)(rng);
        std::vector<float> w(static_cast<std::size_t>(nx));
        for (float& v : w) v = choices[std::uniform_int_distribution<int>(0, 4)(rng)];
        const float budget = 0.0625f + 0.125f * static_cast<float>(std::uniform_int_distribution<int>(0, 40)(rng));
        std::vector<float> sorted = w;
        std::sort(sorted.begin(), sorted.end());
        int32_t fit = 0;
        float sum = 0.0f;
        for (float v : sorted) {
            if (sum + v >= budget + 0.0001f) break;
            sum += v;
            ++fit;
        }
        ASSERT_EQ(mxesum(w, budget), fit) << "trial " << trial << ", " << nx << " peaks, budget " << budget;
    }
}

TEST(LargestSetSize, MoreThanAHundredFittingPeaksGiveTheLargestSet) {
    // 101 peaks on sites of multiplicity 48 with three heavy atoms per asymmetric unit: all fit,
    // and the search must still open every size rather than end in one-atom starts.
    const HArray<float, 2> X = peaks(std::vector<float>(101, 1.0f / 48.0f));
    const FSpan2<const float> view(X.flat(), 5);
    EXPECT_EQ(MXESUM(view, 101, 3.0f), -MXE);
    EXPECT_EQ(largest_set_size(view, 101, 3.0f), kMaxSetSize);

    const HArray<float, 2> general = peaks({1, 1, 1, 1, 1});
    EXPECT_EQ(largest_set_size(FSpan2<const float>(general.flat(), 5), 5, 3.0f), 3);
    EXPECT_EQ(largest_set_size(FSpan2<const float>(general.flat(), 5), 5, 1.0f), 1);
    const HArray<float, 2> halves = peaks(std::vector<float>(60, 0.5f));
    EXPECT_EQ(MXESUM(FSpan2<const float>(halves.flat(), 5), 60, 25.0f), 50);
    EXPECT_EQ(largest_set_size(FSpan2<const float>(halves.flat(), 5), 60, 25.0f), kMaxSetSize);
}

TEST(LeadingLevelTests, MultiplicityOrder) {
    // peaks: 1 single, 2 with entries 2..4, 5 single, 6 with entries 6..7
    const std::vector<int32_t> marks = {1, 3, -1, -2, 1, 2, -1};
    struct Case {
        std::string what;
        std::vector<int32_t> set;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"no levels", {}, 1},
        {"first entries only", {1, 2, 5, 6}, 5},
        {"a repeated entry at level 1", {3, 5}, 1},
        {"first and second entry at levels 3 and 4", {1, 5, 2, 3}, 5},
        {"second entry skipped", {1, 5, 2, 4}, 4},
        {"another peak in between", {1, 5, 2, 6, 3}, 5},
        {"three entries of one peak in order", {2, 3, 4, 5}, 5},
        {"a repeated entry after another peak's run", {2, 3, 6, 4}, 4},
    };
    for (const Case& c : cases) {
        const int32_t np = static_cast<int32_t>(c.set.size());
        std::vector<int32_t> set = c.set;
        set.resize(20, 0);
        EXPECT_EQ(MULSET(FSpan<const int32_t>(set.data(), 20), np, FSpan<const int32_t>(marks.data(), 7), 7), c.expected)
            << c.what;
    }
}

TEST(LeadingLevelTests, CapacityOfTheHeavyTypes) {
    struct Case {
        std::string what;
        std::vector<int32_t> nconst;  // per type, LT = its size
        std::vector<int32_t> bounds;  // type bound of each member, level order
        int32_t j_in;
        int32_t expected;
        int32_t j_out;
    };
    const std::vector<Case> cases = {
        {"one level: the lightest type with room from J down", {1, 1, 1}, {1}, 3, 2, 3},
        {"one level: J's type full", {1, 1, 0}, {1}, 3, 2, 2},
        {"three bound-1 members for one atom of each of two types", {1, 1}, {1, 1, 1}, 2, 3, 2},
        {"two bound-1 members for two types", {1, 1}, {1, 1}, 2, 3, 2},
        {"J heavier than the last member's bound", {2, 2}, {1, 2}, 1, 2, 1},
        {"a type of number 0 is passed over", {1, 0, 1}, {1, 1, 3}, 3, 3, 3},
        {"earlier levels not bounded by J", {0, 2, 1}, {2, 2, 1}, 1, 3, 1},
        {"an earlier level runs past the last type", {1, 1}, {1, 1, 1, 2}, 2, 3, 2},
        {"a bound beyond LT at an earlier level", {2, 2}, {3, 1}, 2, 1, 2},
        {"J beyond LT has no room", {1, 1}, {1, 2}, 3, 3, 2},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> set(20, 0), bound(10, 0);
        const int32_t nps = static_cast<int32_t>(c.bounds.size());
        for (int32_t m = 0; m < nps; ++m) {
            set[static_cast<std::size_t>(m)] = m + 1;  // member m+1 is peak m+1
            bound[static_cast<std::size_t>(m)] = c.bounds[static_cast<std::size_t>(m)];
        }
        int32_t J = c.j_in;
        const int32_t lt = static_cast<int32_t>(c.nconst.size());
        EXPECT_EQ(NRATY(J, FSpan<const int32_t>(c.nconst.data(), lt), lt, FSpan<const int32_t>(set.data(), 20), nps,
                        FSpan<const int32_t>(bound.data(), 10), 10),
                  c.expected)
            << c.what;
        EXPECT_EQ(J, c.j_out) << c.what;
    }
}

}  // namespace
}  // namespace tormex::cross_table_test

// Element-type assignments of a set, one per call: their order, the capacities of the types, and
// the state a finished enumeration leaves.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "patterson/type_combinations.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"

namespace tormex::type_combinations_test {
namespace {

using Combination = std::vector<int32_t>;

struct Enumeration {
    std::vector<Combination> combinations;  // bin numbers (1..NP) of the items, per combination
    std::vector<int32_t> capacities_after;  // remaining capacities once READY is returned
};

// Every combination of items of the given sizes over bins of the given capacities; bin i carries
// the code -(10 i + 1), so that codes and bin numbers cannot be confused.
Enumeration enumerate(const std::vector<int32_t>& sizes, const std::vector<int32_t>& capacities) {
    const auto N = static_cast<int32_t>(sizes.size());
    const auto NP = static_cast<int32_t>(capacities.size());
    FArray<int32_t, 2, MXCOM> ICOMB;
    FArray<int32_t, 2, 10> IPOT;
    for (int32_t j = 1; j <= N; ++j) ICOMB(2, j) = sizes[static_cast<std::size_t>(j - 1)];
    for (int32_t i = 1; i <= NP; ++i) {
        IPOT(1, i) = -(10 * i + 1);
        IPOT(2, i) = capacities[static_cast<std::size_t>(i - 1)];
    }
    Enumeration e;
    int32_t IN = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        bool COVERF = true;
        bool READY = false;
        COMBIS(ICOMB.mat(), N, IN, IPOT.mat(), NP, COVERF, READY);
        EXPECT_FALSE(COVERF);
        if (READY) break;
        Combination c;
        std::vector<int32_t> used(static_cast<std::size_t>(NP), 0);
        for (int32_t j = 1; j <= N; ++j) {
            const int32_t bin = (-ICOMB(1, j) - 1) / 10;
            c.push_back(bin);
            used[static_cast<std::size_t>(bin - 1)] += ICOMB(2, j);
        }
        // between calls the capacities hold exactly what the placed items leave
        for (int32_t i = 1; i <= NP; ++i)
            EXPECT_EQ(IPOT(2, i), capacities[static_cast<std::size_t>(i - 1)] - used[static_cast<std::size_t>(i - 1)]);
        e.combinations.push_back(c);
    }
    for (int32_t i = 1; i <= NP; ++i) e.capacities_after.push_back(IPOT(2, i));
    return e;
}

TEST(TypeCombinations, EveryFeasibleAssignmentOnceInLexicographicOrder) {
    struct Case {
        std::vector<int32_t> sizes;
        std::vector<int32_t> capacities;
        std::vector<Combination> want;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1}, {2, 1}, {{1, 1, 2}, {1, 2, 1}, {2, 1, 1}}},
        // a move to the second type whose completion fails is undone completely
        {{1, 2, 2}, {3, 2}, {{1, 1, 2}, {1, 2, 1}}},
        // a type smaller than every item is never used; an item of size 0 fits everywhere
        {{2, 0}, {1, 2, 4}, {{2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}},
        // an item that fits no type: nothing at all
        {{1, 5}, {4, 4}, {}},
    };
    for (const Case& c : cases) {
        const Enumeration e = enumerate(c.sizes, c.capacities);
        EXPECT_EQ(e.combinations, c.want);
        EXPECT_EQ(e.capacities_after, c.capacities) << "the capacities are restored at the end";
    }
}

// Against a plain count of all bin sequences that keep the capacities, on a larger case.
TEST(TypeCombinations, CountMatchesABruteForceOverAllSequences) {
    const std::vector<int32_t> sizes = {4, 2, 4, 1, 2, 4};
    const std::vector<int32_t> capacities = {8, 6, 4};
    const Enumeration e = enumerate(sizes, capacities);
    std::vector<Combination> brute;
    Combination c(sizes.size(), 1);
    while (true) {
        std::vector<int32_t> load(capacities.size(), 0);
        for (std::size_t j = 0; j < sizes.size(); ++j) load[static_cast<std::size_t>(c[j] - 1)] += sizes[j];
        bool fits = true;
        for (std::size_t i = 0; i < capacities.size(); ++i) fits = fits && load[i] <= capacities[i];
        if (fits) brute.push_back(c);
        std::size_t j = sizes.size();
        while (j > 0 && c[j - 1] == static_cast<int32_t>(capacities.size())) c[--j] = 1;
        if (j == 0) break;
        ++c[j - 1];
    }
    ASSERT_GT(brute.size(), 10u);
    EXPECT_EQ(e.combinations, brute);
}

TEST(TypeCombinations, MoreThanTwentyItemsIsRefusedAndNothingChanges) {
    FArray<int32_t, 2, MXCOM + 1> ICOMB;
    FArray<int32_t, 2, 2> IPOT = {-26, 5, -29, 3};
    int32_t IN = 7;
    bool COVERF = false;
    bool READY = false;
    COMBIS(ICOMB.mat(), MXCOM + 1, IN, IPOT.mat(), 2, COVERF, READY);
    EXPECT_TRUE(COVERF);
    EXPECT_FALSE(READY);
    EXPECT_EQ(IN, 7);
    EXPECT_EQ(IPOT, (FArray<int32_t, 2, 2>{-26, 5, -29, 3}));
}

}  // namespace
}  // namespace tormex::type_combinations_test

// The choice of search vectors: the quotas per operation and MSUM for the worked examples, the
// order within an operation, and the ties at the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "translation/search_vectors.hpp"
#include "translation/verification_records.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::search_vectors_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

// A fresh process with operations of the given vector counts, each vector's combined weight
// given by weight(column).
template <typename Weight>
void vector_sets(const std::vector<int32_t>& counts, Weight weight, int32_t msum = 200) {
    // SELVEC lowers limits that then last for the rest of the run, so each set starts from a new
    // one. Otherwise the 48-operation case would hand its limits of 19 and 20 to the case after
    // it.
    reset_process_state();
    new_dunsel_run();
    VctsetRecord& V = dunsel_run().scoring.VCTSET;
    V.NSMAX = static_cast<int32_t>(counts.size());
    int32_t n = 0;
    // IPOASV holds running totals, which are the last column of each operation. Counts {200, 150}
    // give 200 and 350, and a leading count of 0 gives an end of 0, so that operation owns no
    // columns.
    for (int32_t s = 1; s <= V.NSMAX; ++s) {
        n += counts[static_cast<size_t>(s - 1)];
        V.IPOASV(s) = n;
    }
    V.NASV = n;
    for (int32_t c = 1; c <= n; ++c) V.ASVECT(VectorRow::combined_weight, c) = weight(c);
    dunsel_run().scoring.CONVAR.FRACM = 0.3f;
    dunsel_run().scoring.IMSEFU.MSUM = msum;
}

// IPVECT holds running totals too, so the number kept for an operation is its end less the end
// before it, with 0 standing in before the first.
std::vector<int32_t> kept() {
    std::vector<int32_t> k;
    for (int32_t s = 1; s <= dunsel_run().scoring.VCTSET.NSMAX; ++s)
        k.push_back(dunsel_run().scoring.VCTSET.IPVECT(s) - (s == 1 ? 0 : dunsel_run().scoring.VCTSET.IPVECT(s - 1)));
    return k;
}

TEST(SearchVectors, QuotasAndMsum) {
    struct Case {
        const char* what;
        std::vector<int32_t> counts;
        int32_t msum_in;
        std::vector<int32_t> kept;
        int32_t minnvs;
        int32_t msum;
    };
    // The smallest count here is 41, one more than 960 / 24 = 40, so the quota of 40 must come
    // from the limit on the total and not from the smallest count.
    const std::vector<int32_t> fifty_more = [] {
        std::vector<int32_t> c(24, 50);
        c[0] = 41;
        c[5] = 77;
        return c;
    }();
    // MSUM follows from FRACM = 0.3 times the smallest quota, cut to a whole number: 100 gives 30
    // and 12 gives 3.6, so 3. A quota of 2 gives 0, which is raised to 3 and then lowered to 2. A
    // quota of 0 still leaves 1. An MSUM of 5 on entry stays below the 9 computed for a quota of
    // 30.
    const Case cases[] = {
        {"over 100 each: the 100 heaviest", {200, 150, 180, 160}, 200, {100, 100, 100, 100}, 100, 30},
        {"48 operations: limits 20 and 19", std::vector<int32_t>(48, 30), 200, std::vector<int32_t>(48, 20), 20, 6},
        {"24 operations: 40 each", fifty_more, 200, std::vector<int32_t>(24, 40), 40, 12},
        {"within the limits: the smallest count", {30, 40}, 200, {30, 30}, 30, 9},
        {"MSUM only ever falls", {30, 40}, 5, {30, 30}, 30, 5},
        {"below the lower limit", {60, 35, 12, 40, 40, 40, 40, 40}, 200, {24, 24, 12, 24, 24, 24, 24, 24}, 12, 3},
        {"raised to 3, lowered to the smallest quota", {2, 9, 9}, 200, {2, 9, 9}, 2, 2},
        {"one operation", {70}, 200, {70}, 70, 21},
        {"one operation, few vectors", {10}, 200, {10}, 10, 3},
        {"an operation without vectors", {0, 20, 30, 40}, 200, {0, 20, 24, 24}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vector_sets(c.counts, [](int32_t col) { return static_cast<float>(col % 17); }, c.msum_in);
        SELVEC(dunsel_run().scoring.CONVAR, dunsel_run().scoring.VCTSET, dunsel_run().scoring.limits, dunsel_run().scoring.IMSEFU);
        EXPECT_EQ(kept(), c.kept);
        const std::vector<int32_t> k = kept();
        EXPECT_EQ(dunsel_run().scoring.VCTSET.NVV, std::accumulate(k.begin(), k.end(), 0));
        // Two of the cases reach this total exactly: 48 operations of 20 and 24 operations of 40.
        EXPECT_LE(dunsel_run().scoring.VCTSET.NVV, 960);
        EXPECT_EQ(dunsel_run().scoring.VCTSET.MINNVS, c.minnvs);
        EXPECT_EQ(dunsel_run().scoring.IMSEFU.MSUM, c.msum);
    }
}

// Each operation's block of the list holds its heaviest vectors as column numbers, heaviest
// first, equal weights in column order; of equal weights across the cut the later columns drop.
TEST(SearchVectors, OrderWithinAnOperation) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> pick(1, 6);  // few distinct weights: many ties
    // Entry 0 is a filler, so that w can be indexed by the column numbers, which start at 1.
    std::vector<float> w(1, 0.0f);
    for (int c = 1; c <= 150 + 180 + 160; ++c) w.push_back(static_cast<float>(pick(rng)));
    vector_sets({150, 180, 160}, [&](int32_t col) { return w[static_cast<size_t>(col)]; });
    SELVEC(dunsel_run().scoring.CONVAR, dunsel_run().scoring.VCTSET, dunsel_run().scoring.limits, dunsel_run().scoring.IMSEFU);
    int32_t first_col = 1, first_pos = 1;
    for (int32_t s = 1; s <= 3; ++s) {
        // The ends are 150, 330 and 490, so operation 2 owns columns 151 to 330 while its kept
        // vectors fill positions 101 to 200 of the list.
        const int32_t last_col = dunsel_run().scoring.VCTSET.IPOASV(s);
        std::vector<int32_t> expected(static_cast<size_t>(last_col - first_col + 1));
        std::iota(expected.begin(), expected.end(), first_col);
        // The sort has to be stable: it starts from ascending columns, and equal weights must stay
        // that way for the cut at 100 to drop the later ones.
        std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) { return w[a] > w[b]; });
        expected.resize(100);
        std::vector<int32_t> got;
        for (int32_t p = first_pos; p <= dunsel_run().scoring.VCTSET.IPVECT(s); ++p)
            got.push_back(dunsel_run().scoring.VCTSET.INDXHV(p));
        EXPECT_EQ(got, expected) << "operation " << s;
        first_col = last_col + 1;
        first_pos = dunsel_run().scoring.VCTSET.IPVECT(s) + 1;
    }
}

TEST(SearchVectors, EqualWeightsKeepColumnOrder) {
    // Columns 1 to 3 weigh 1, 5 and 5; the leading 0 is never read. The tie puts column 2 before
    // 3, and column 1 comes last.
    const float weights[] = {0, 1, 5, 5};
    vector_sets({3}, [&](int32_t col) { return weights[col]; });
    SELVEC(dunsel_run().scoring.CONVAR, dunsel_run().scoring.VCTSET, dunsel_run().scoring.limits, dunsel_run().scoring.IMSEFU);
    ASSERT_EQ(dunsel_run().scoring.VCTSET.NVV, 3);
    EXPECT_EQ((std::vector<int32_t>{dunsel_run().scoring.VCTSET.INDXHV(1), dunsel_run().scoring.VCTSET.INDXHV(2),
                                    dunsel_run().scoring.VCTSET.INDXHV(3)}),
              (std::vector<int32_t>{2, 3, 1}));
}

// The lowered limits stay for the rest of the run.
TEST(SearchVectors, LimitsFollowTheGroup) {
    vector_sets(std::vector<int32_t>(48, 30), [](int32_t) { return 1.0f; });
    SELVEC(dunsel_run().scoring.CONVAR, dunsel_run().scoring.VCTSET, dunsel_run().scoring.limits, dunsel_run().scoring.IMSEFU);
    EXPECT_EQ(dunsel_run().scoring.limits.MXAV1, 19);
    EXPECT_EQ(dunsel_run().scoring.limits.MXAV2, 20);
    // A new run brings back the starting limits of 24 and 48, which shows that the lowering
    // belongs to the run and not to the process.
    reset_process_state();
    new_dunsel_run();
    EXPECT_EQ(dunsel_run().scoring.limits.MXAV1, 24);
    EXPECT_EQ(dunsel_run().scoring.limits.MXAV2, 48);
}

}  // namespace
}  // namespace tormex::search_vectors_test

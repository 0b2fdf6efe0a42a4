// Ranked index lists: insertion place, ranking with a bounded list, the bounded record store and
// the move of records into rank order, with the rules for equal keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "patterson/ranked_lists.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"

namespace tormex::ranked_lists_test {
namespace {

using Ints = std::vector<int32_t>;

// Records of one value each: the key row is row 1.
std::vector<float> keys(std::initializer_list<float> k) { return std::vector<float>(k); }
FSpan<const float> view(const std::vector<float>& v) { return FSpan<const float>(v.data(), static_cast<int>(v.size())); }

Ints ranked(std::vector<float> k, int32_t nhigst) {
    Ints list(static_cast<std::size_t>(nhigst), 0);
    DETSEQ(FSpan<int32_t>(list.data(), nhigst), nhigst, view(k), 1, static_cast<int32_t>(k.size()), 1, 0);
    list.resize(std::min<std::size_t>(list.size(), k.size()));
    return list;
}

TEST(RankedLists, DetseqKeepsEarlierEqualKeysAheadAndAFullListAgainstEqualKeys) {
    struct Case {
        std::vector<float> keys;
        int32_t nhigst;
        Ints want;
    };
    const std::vector<Case> cases = {
        {{5, 7, 7, 3}, 4, {2, 3, 1, 4}},
        {{5, 7, 7, 3}, 2, {2, 3}},
        {{7, 5, 7}, 2, {1, 3}},   // 7 > 5 enters the full list, behind the earlier 7
        {{7, 5, 5}, 2, {1, 2}},   // an equal key does not enter a full list
        {{1, 2, 3}, 1, {3}},      // a list of one is replaced by each strictly higher key
        {{4, 4, 4}, 1, {1}},
        {{-1, 0, -2}, 5, {2, 1, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(ranked(c.keys, c.nhigst), c.want) << "NHIGST " << c.nhigst;

    // Extending a ranking: columns 1..N1 are already ranked; N1 = NE changes nothing.
    const std::vector<float> k = keys({4, 9, 6, 9, 1});
    Ints list = {2, 1, 0, 0, 0};
    DETSEQ(FSpan<int32_t>(list.data(), 5), 5, view(k), 1, 2, 1, 2);
    EXPECT_EQ(list, (Ints{2, 1, 0, 0, 0}));
    DETSEQ(FSpan<int32_t>(list.data(), 5), 5, view(k), 1, 5, 1, 2);
    EXPECT_EQ(list, (Ints{2, 4, 3, 1, 5}));
}

TEST(RankedLists, SrseqnPlacesANewKeyBehindEveryEqualOne) {
    const std::vector<float> k = keys({9, 7, 7, 2});
    const Ints list = {1, 2, 3, 4};
    const FSpan<const int32_t> l(list.data(), 4);
    struct Case {
        float key;
        int32_t nx, want;
    };
    for (const Case& c : {Case{7, 4, 4}, Case{10, 4, 1}, Case{1, 4, 5}, Case{2, 4, 5}, Case{9, 4, 2}, Case{3, 0, 1},
                          Case{8, 1, 2}, Case{9.5f, 1, 1}}) {
        const std::vector<float> el = {c.key};
        const int32_t n = SRSEQN(l, c.nx, view(el), view(k), 1, 4, 1);
        EXPECT_EQ(n, c.want) << "key " << c.key << " over " << c.nx;
    }
}

// A store of records (serial, key) ranked by row 2.
struct Store {
    int32_t max2;
    std::vector<float> ar2;
    Ints ind;
    int32_t nels = 0;
    explicit Store(int32_t m) : max2(m), ar2(static_cast<std::size_t>(2 * m), 0.0f), ind(static_cast<std::size_t>(m), 0) {}
    void add(float serial, float key) {
        const std::vector<float> el = {serial, key};
        EL2AR2(view(el), 2, 2, FSpan<float>(ar2.data(), 2 * max2), max2, nels, FSpan<int32_t>(ind.data(), max2));
    }
    std::vector<float> row(int r) const {
        std::vector<float> v;
        for (int j = 0; j < nels; ++j) v.push_back(ar2[static_cast<std::size_t>(2 * j + r - 1)]);
        return v;
    }
    Ints list() const { return Ints(ind.begin(), ind.begin() + nels); }
    void sort() { SORTIN(FSpan<int32_t>(ind.data(), max2), max2, nels, FSpan<float>(ar2.data(), 2 * max2), 2, max2); }
};

TEST(RankedLists, El2ar2ReplacesTheLastRankedRecordByAnEqualOrHigherKey) {
    Store s(2);
    s.add(1, 7);
    s.add(2, 5);
    s.add(3, 5);  // equal to the lowest: replaces it
    EXPECT_EQ(s.nels, 2);
    EXPECT_EQ(s.row(1), (std::vector<float>{1, 3}));
    EXPECT_EQ(s.list(), (Ints{1, 2}));
    s.add(4, 4);  // below the lowest: nothing changes
    EXPECT_EQ(s.row(1), (std::vector<float>{1, 3}));
    EXPECT_EQ(s.list(), (Ints{1, 2}));

    Store t(3);
    for (float k : {1.0f, 9.0f, 5.0f}) t.add(k, k);
    EXPECT_EQ(t.row(2), (std::vector<float>{1, 9, 5}));
    EXPECT_EQ(t.list(), (Ints{2, 3, 1}));
    t.add(7, 7);  // the record with key 5 moves into the freed column 1, the new one into column 3
    EXPECT_EQ(t.row(2), (std::vector<float>{5, 9, 7}));
    EXPECT_EQ(t.row(1), (std::vector<float>{5, 9, 7}));
    EXPECT_EQ(t.list(), (Ints{2, 3, 1}));
    t.sort();
    EXPECT_EQ(t.row(2), (std::vector<float>{9, 7, 5}));
    EXPECT_EQ(t.list(), (Ints{1, 2, 3}));
    t.add(8, 8);  // a sorted store goes on receiving records with a consistent list
    t.sort();
    EXPECT_EQ(t.row(2), (std::vector<float>{9, 8, 7}));
}

TEST(RankedLists, SortinMovesWholeColumnsIntoTheListedPlaces) {
    struct Case {
        Ints ind;
        std::vector<float> cols;  // one record of two values per column: (c, 10 c)
        std::vector<float> want;  // the first value of each column afterwards
    };
    const std::vector<Case> cases = {
        {{3, 1, 2}, {1, 2, 3}, {3, 1, 2}},
        {{4, 2}, {1, 2, 3, 4}, {4, 2, 3, 1}},
        {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {{2, 3, 1}, {1, 2, 3}, {2, 3, 1}},
        {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        const int ne = static_cast<int>(c.cols.size());
        std::vector<float> a;
        for (float v : c.cols) {
            a.push_back(v);
            a.push_back(10 * v);
        }
        Ints ind = c.ind;
        const int nh = static_cast<int>(ind.size());
        SORTIN(FSpan<int32_t>(ind.data(), nh), nh, nh, FSpan<float>(a.data(), 2 * ne), 2, ne);
        for (int j = 0; j < ne; ++j) {
            EXPECT_EQ(a[static_cast<std::size_t>(2 * j)], c.want[static_cast<std::size_t>(j)]) << "column " << j + 1;
            EXPECT_EQ(a[static_cast<std::size_t>(2 * j + 1)], 10 * c.want[static_cast<std::size_t>(j)]);
        }
        Ints places(static_cast<std::size_t>(nh));
        std::iota(places.begin(), places.end(), 1);
        EXPECT_EQ(ind, places);
    }
}

TEST(RankedLists, CountsBeyondTheViewsAreRefused) {
    std::vector<float> a(6, 0.0f);
    Ints ind(3, 0);
    const std::vector<float> el = {1, 2};
    int32_t nels = 0;
    // a store of 4 records of 2 values does not fit 6 values; a list of 3 cannot rank 4
    EXPECT_THROW(EL2AR2(view(el), 2, 2, FSpan<float>(a.data(), 6), 4, nels, FSpan<int32_t>(ind.data(), 3)), InternalError);
    EXPECT_THROW(DETSEQ(FSpan<int32_t>(ind.data(), 3), 4, view(a), 1, 6, 1, 0), InternalError);
    EXPECT_THROW(SORTIN(FSpan<int32_t>(ind.data(), 3), 3, 3, FSpan<float>(a.data(), 6), 3, 3), InternalError);
    nels = 5;
    EXPECT_THROW(EL2AR2(view(el), 2, 2, FSpan<float>(a.data(), 6), 3, nels, FSpan<int32_t>(ind.data(), 3)), InternalError);
}

// Random streams with many equal keys: the store, after the final move into rank order, holds what
// a plain ranked list gives when every record goes behind its equal keys and a full list gives its
// last record up to an equal or higher key; and the ranking of all records by DETSEQ is the stable
// descending sort cut to the list length.
TEST(RankedLists, RandomStreamsAgreeWithAStableRankingOfTheSameRecords) {
    std::mt19937 rng(20261215);
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t max2 = 1 + static_cast<int32_t>(rng() % 8);
        const int n = static_cast<int>(rng() % 40);
        const int spread = 1 + static_cast<int>(rng() % 6);
        Store s(max2);
        std::vector<std::pair<float, float>> ref;  // (serial, key) in rank order
        std::vector<float> all_keys;
        for (int i = 1; i <= n; ++i) {
            const float key = static_cast<float>(rng() % static_cast<unsigned>(spread));
            all_keys.push_back(key);
            s.add(static_cast<float>(i), key);
            if (static_cast<int32_t>(ref.size()) == max2) {
                if (key < ref.back().second) continue;
                ref.pop_back();
            }
            auto at = std::find_if(ref.begin(), ref.end(), [&](const auto& r) { return r.second < key; });
            ref.insert(at, {static_cast<float>(i), key});
            // the list is a permutation of the stored columns in descending key order
            Ints sorted_list = s.list();
            std::sort(sorted_list.begin(), sorted_list.end());
            Ints cols(static_cast<std::size_t>(s.nels));
            std::iota(cols.begin(), cols.end(), 1);
            ASSERT_EQ(sorted_list, cols);
            for (int k = 1; k < s.nels; ++k)
                ASSERT_GE(s.ar2[static_cast<std::size_t>(2 * s.ind[static_cast<std::size_t>(k - 1)] - 1)],
                          s.ar2[static_cast<std::size_t>(2 * s.ind[static_cast<std::size_t>(k)] - 1)]);
        }
        s.sort();
        ASSERT_EQ(s.nels, static_cast<int32_t>(ref.size()));
        for (int j = 0; j < s.nels; ++j) {
            ASSERT_EQ(s.row(1)[static_cast<std::size_t>(j)], ref[static_cast<std::size_t>(j)].first) << "trial " << trial;
            ASSERT_EQ(s.row(2)[static_cast<std::size_t>(j)], ref[static_cast<std::size_t>(j)].second);
        }

        // DETSEQ over the same keys at once, and in two steps: the stable sort, cut.
        Ints order(all_keys.size());
        std::iota(order.begin(), order.end(), 1);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            return all_keys[static_cast<std::size_t>(a - 1)] > all_keys[static_cast<std::size_t>(b - 1)];
        });
        order.resize(std::min<std::size_t>(order.size(), static_cast<std::size_t>(max2)));
        if (n == 0) continue;
        ASSERT_EQ(ranked(all_keys, max2), order);
        Ints list(static_cast<std::size_t>(max2), 0);
        const int32_t half = n / 2;
        DETSEQ(FSpan<int32_t>(list.data(), max2), max2, view(all_keys), 1, half, 1, 0);
        DETSEQ(FSpan<int32_t>(list.data(), max2), max2, view(all_keys), 1, n, 1, half);
        list.resize(order.size());
        ASSERT_EQ(list, order);
    }
}

}  // namespace
}  // namespace tormex::ranked_lists_test

// The image-seeking value: the lowest weighted Patterson values of the search vectors, their tie
// at the cut, the sums they give, the size of the selection, and the map read at every vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "translation/image_seeking_function.hpp"
#include "translation/verification_map.hpp"
#include "translation/verification_records.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::image_seeking_function_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;
using R = SearchVectorRow;

struct Search {
    float P, w;
};

// The weights and values of the search vectors as the map read would leave them.
void search_vectors(const std::vector<Search>& v) {
    dunsel_run().scoring.VCTSET.NVV = static_cast<int32_t>(v.size());
    for (int32_t n = 1; n <= dunsel_run().scoring.VCTSET.NVV; ++n) {
        const Search& s = v[static_cast<size_t>(n - 1)];
        dunsel_run().scoring.VCTSET.VECT(R::weight, n) = s.w;
        dunsel_run().scoring.VCTSET.VECT(R::patterson, n) = s.P;
        dunsel_run().scoring.VCTSET.VECT(R::weighted_value, n) = s.P / s.w;
    }
}

float isft(int32_t M) {
    float T = -1.0f;
    ISFT(M, dunsel_run().scoring.VCTSET.VECT, dunsel_run().scoring.VCTSET.NVV, T);
    return T;
}

TEST(ImageSeekingFunction, LowestWeightedValues) {
    reset_process_state();
    new_dunsel_run();
    // Weighted values 3, 2, 2, 1, 4, -0.5: the two 2's differ in P and w.
    search_vectors({{6, 2}, {2, 1}, {6, 3}, {4, 4}, {8, 2}, {-1, 2}});
    struct Case {
        const char* what;
        int32_t M;
        float expected;
    };
    const Case cases[] = {
        {"one: P / w of the lowest, negative values included", 1, -1.0f / 2.0f},
        {"the tie at the cut: the lower column is taken", 3, (-1.0f + 4.0f + 2.0f) / (2.0f + 4.0f + 1.0f)},
        {"all: sum of P over sum of w", 6, (6 + 2 + 6 + 4 + 8 - 1) / (2.0f + 1 + 3 + 4 + 2 + 2)},
        {"more than there are: all of them", 9, (6 + 2 + 6 + 4 + 8 - 1) / (2.0f + 1 + 3 + 4 + 2 + 2)},
        {"none", 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(isft(c.M), c.expected);
    }
    // The sums run in rising order of the weighted value: -1 + 4 + 2 over 2 + 4 + 1, in floats.
    float P = 0.0f, w = 0.0f;
    for (const Search& s : std::vector<Search>{{-1, 2}, {4, 4}, {2, 1}}) {
        P = P + s.P;
        w = w + s.w;
    }
    EXPECT_EQ(isft(3), P / w);
}

TEST(ImageSeekingFunction, WeightedValuesLeftAsTheyWere) {
    reset_process_state();
    new_dunsel_run();
    search_vectors({{0.0f, 2.0f}, {-0.0f, 3.0f}, {1.0f, 3.0f}, {-2.5f, 7.0f}});
    dunsel_run().scoring.VCTSET.VECT(R::weighted_value, 1) = 0.0f;
    dunsel_run().scoring.VCTSET.VECT(R::weighted_value, 2) = -0.0f;
    std::vector<float> before;
    for (int32_t n = 1; n <= 4; ++n) before.push_back(dunsel_run().scoring.VCTSET.VECT(R::weighted_value, n));
    isft(2);
    for (int32_t n = 1; n <= 4; ++n)
        EXPECT_EQ(std::memcmp(&before[static_cast<size_t>(n - 1)], &dunsel_run().scoring.VCTSET.VECT(R::weighted_value, n),
                              sizeof(float)),
                  0)
            << n;
}

// CALISF reads the map once at every search vector, group by group, and its value is that of a
// direct selection of MSUM x NSMAX (at most 200) lowest values.
TEST(ImageSeekingFunction, OneModel) {
    reset_process_state();
    new_dunsel_run();
    p1();
    cubic_cell(10.0);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> code(0, 20000);
    stored_map(10, [&](int, int, int) { return code(rng); });
    std::uniform_real_distribution<float> u(-1.5f, 1.5f);
    std::uniform_real_distribution<float> w(10.0f, 80.0f);
    struct Case {
        int32_t NSMAX, MSUM;
        std::vector<int32_t> groups;  // search vectors per operation
        int32_t M;
    };
    const Case cases[] = {
        {24, 12, std::vector<int32_t>(24, 40), 200},  // 288 cut to 200
        {8, 25, {30, 30, 30, 30, 30, 30, 30, 30}, 200},
        {4, 3, {0, 10, 20, 30}, 12},                  // an operation without search vectors
    };
    for (const Case& c : cases) {
        dunsel_run().scoring.VCTSET.NSMAX = c.NSMAX;
        int32_t n = 0;
        for (int32_t s = 1; s <= c.NSMAX; ++s)
            dunsel_run().scoring.VCTSET.IPVECT(s) = (n += c.groups[static_cast<size_t>(s - 1)]);
        dunsel_run().scoring.VCTSET.NVV = n;
        for (int32_t j = 1; j <= n; ++j) {
            for (int i = 1; i <= 3; ++i) dunsel_run().scoring.VCTSET.VECT(i, j) = u(rng);
            dunsel_run().scoring.VCTSET.VECT(R::weight, j) = w(rng);
            dunsel_run().scoring.VCTSET.VECT(R::weighted_value, j) = dunsel_run().scoring.VCTSET.VECT(R::patterson, j) = -99.0f;
        }
        FArray<float, 5> VALISF;
        CALISF(dunsel_run().stored_map, dunsel_run().scoring.VCTSET, c.MSUM, VALISF);
        for (int32_t j = 1; j <= n; ++j) {
            float P = 0.0f;
            RDFUN(dunsel_run().stored_map, dunsel_run().scoring.VCTSET.VECT.col(j).sub(1, 3), P);
            ASSERT_EQ(dunsel_run().scoring.VCTSET.VECT(R::patterson, j), P) << j;
            ASSERT_EQ(dunsel_run().scoring.VCTSET.VECT(R::weighted_value, j), P / dunsel_run().scoring.VCTSET.VECT(R::weight, j)) << j;
        }
        EXPECT_EQ(VALISF(kImageSeekingValue), isft(c.M));
        // the same from a stable sort of the weighted values, summed in that order
        float P = 0.0f, W = 0.0f;
        std::vector<std::pair<float, int32_t>> order;
        for (int32_t j = 1; j <= n; ++j) order.push_back({dunsel_run().scoring.VCTSET.VECT(R::weighted_value, j), j});
        std::stable_sort(order.begin(), order.end(), [](auto a, auto b) { return a.first < b.first; });
        for (int32_t k = 0; k < c.M; ++k) {
            P = P + dunsel_run().scoring.VCTSET.VECT(R::patterson, order[static_cast<size_t>(k)].second);
            W = W + dunsel_run().scoring.VCTSET.VECT(R::weight, order[static_cast<size_t>(k)].second);
        }
        EXPECT_EQ(VALISF(kImageSeekingValue), P / W);
    }
}

}  // namespace
}  // namespace tormex::image_seeking_function_test

// The minimum functions of one rotation: the M vectors of lowest Patterson value per unit weight,
// their values summed over their weights summed, times 1800, cut toward zero.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "orientation/minimum_functions.hpp"
#include "orientation/orientation_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"

namespace tormex::minimum_functions_test {
namespace {

struct Vec {
    float value, weight;
};

// The vectors in use, in list order, with their ratios as the scan stores them.
void vectors_in_use(const std::vector<Vec>& v) {
    VECDAT.NVECB = static_cast<int32_t>(v.size());
    for (int32_t i = 1; i <= VECDAT.NVECB; ++i) {
        const Vec& x = v[static_cast<std::size_t>(i - 1)];
        VECDAT.VECTB(4, i) = x.weight;
        VECDAT.VECTB(9, i) = x.value / x.weight;
        VECDAT.VECTB(10, i) = x.value;
    }
}

struct Case {
    const char* what;
    std::vector<Vec> vectors;
    std::vector<int32_t> m;         // MM(1..MMM)
    std::vector<int32_t> expected;  // LMINC(N3C, 1..MMM)
};

TEST(MinimumFunctions, ValuesOfTheLowestRatios) {
    const Case cases[] = {
        // ratios 0.5, 0.25, 0.3: 1800 * 1/4, 1800 * 2.5/9, 1800 * 4.5/13 = 623.08
        {"three vectors", {{2, 4}, {1, 4}, {1.5f, 5}}, {1, 2, 3}, {450, 500, 623}},
        // a tie at the second place takes the earlier vector: (1 + 1)/(4 + 2), not (1 + 4)/(4 + 8)
        {"tie, earlier first", {{1, 4}, {1, 2}, {4, 8}}, {2}, {600}},
        {"tie, other order", {{1, 4}, {4, 8}, {1, 2}}, {2}, {750}},
        // equal M values get equal values; all vectors: the whole sums
        {"M 2 2 3", {{3, 1}, {1, 1}, {2, 1}}, {2, 2, 3}, {2700, 2700, 3600}},
        // cut toward zero on both sides
        {"negative", {{-12.7f, 1800}}, {1}, {-12}},
        {"positive", {{12.7f, 1800}}, {1}, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        vectors_in_use(c.vectors);
        const FArray<float, 10, MAXV> before = VECDAT.VECTB;
        SCANDA.MMM = static_cast<int32_t>(c.m.size());
        for (int32_t j = 1; j <= SCANDA.MMM; ++j) SCANDA.MM(j) = c.m[static_cast<std::size_t>(j - 1)];
        const int32_t N3C = 7;
        ISF(10 * VECDAT.NVECB - 9, N3C);
        for (int32_t j = 1; j <= SCANDA.MMM; ++j) {
            EXPECT_EQ(SCANDA.LMINC(N3C, j), c.expected[static_cast<std::size_t>(j - 1)]) << "function " << j;
        }
        for (int32_t i = 1; i <= VECDAT.NVECB; ++i) {
            for (int32_t w = 1; w <= 10; ++w) EXPECT_EQ(VECDAT.VECTB(w, i), before(w, i)) << "word " << w << " of " << i;
        }
    }
}

// Functions not in use keep what they held; other C points are not touched.
TEST(MinimumFunctions, OnlyTheFunctionsInUseAtThePoint) {
    reset_process_state();
    vectors_in_use({{2, 4}, {1, 4}, {1.5f, 5}});
    SCANDA.LMINC(3, 2) = 77;
    SCANDA.LMINC(3, 3) = 88;
    SCANDA.LMINC(4, 1) = 99;
    SCANDA.MMM = 1;
    SCANDA.MM(1) = 2;
    ISF(21, 3);
    EXPECT_EQ(SCANDA.LMINC(3, 1), 500);
    EXPECT_EQ(SCANDA.LMINC(3, 2), 77);
    EXPECT_EQ(SCANDA.LMINC(3, 3), 88);
    EXPECT_EQ(SCANDA.LMINC(4, 1), 99);
}

// An M beyond the vectors in use, a C point beyond the row, or a ratio that is no number are a
// broken scan, never a value.
TEST(MinimumFunctions, BrokenScanIsAnInternalError) {
    reset_process_state();
    vectors_in_use({{2, 4}, {1, 4}});
    SCANDA.MMM = 1;
    SCANDA.MM(1) = 3;
    EXPECT_THROW(ISF(11, 1), InternalError);
    SCANDA.MM(1) = 2;
    EXPECT_THROW(ISF(11, 66), InternalError);
    VECDAT.VECTB(9, 2) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(ISF(11, 1), InternalError);
}

}  // namespace
}  // namespace tormex::minimum_functions_test

// The minimum functions of one rotation: the M vectors of lowest Patterson value per unit weight,
// their values summed over their weights summed, times 1800, cut toward zero.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "orientation/minimum_functions.hpp"
#include "orientation/orientation_run.hpp"
#include "runtime/run_end.hpp"

namespace tormex::minimum_functions_test {
namespace {

struct Vec {
    float value, weight;
};

// A run whose vectors in use are v, in list order, with their ratios as the scan stores them,
// all of them scanned.
std::unique_ptr<OrientRun> vectors_in_use(const std::vector<Vec>& v) {
    auto run = std::make_unique<OrientRun>();
    run->VECDAT.NVECB = static_cast<int32_t>(v.size());
    run->NVECS = run->VECDAT.NVECB;
    for (int32_t i = 1; i <= run->VECDAT.NVECB; ++i) {
        const Vec& x = v[static_cast<std::size_t>(i - 1)];
        VectorInUse& b = run->VECDAT.VECTB(i);
        b.weight = x.weight;
        b.ratio = x.value / x.weight;
        b.patterson = x.value;
    }
    return run;
}

bool same(const VectorInUse& a, const VectorInUse& b) {
    return a.xyz == b.xyz && a.weight == b.weight && a.rotated == b.rotated && a.ratio == b.ratio &&
           a.patterson == b.patterson;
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
        const auto run = vectors_in_use(c.vectors);
        ScandaRecord& S = run->SCANDA;
        const FArray<VectorInUse, MAXV> before = run->VECDAT.VECTB;
        S.MMM = static_cast<int32_t>(c.m.size());
        for (int32_t j = 1; j <= S.MMM; ++j) S.MM(j) = c.m[static_cast<std::size_t>(j - 1)];
        const int32_t N3C = 7;
        ISF(run->VECDAT, run->NVECS, run->SCANDA, N3C);
        for (int32_t j = 1; j <= S.MMM; ++j) {
            EXPECT_EQ(S.LMINC(N3C, j), c.expected[static_cast<std::size_t>(j - 1)]) << "function " << j;
        }
        for (int32_t i = 1; i <= run->VECDAT.NVECB; ++i) EXPECT_TRUE(same(run->VECDAT.VECTB(i), before(i))) << "vector " << i;
    }
}

// Functions not in use keep what they held; other C points are not touched.
TEST(MinimumFunctions, OnlyTheFunctionsInUseAtThePoint) {
    const auto run = vectors_in_use({{2, 4}, {1, 4}, {1.5f, 5}});
    ScandaRecord& S = run->SCANDA;
    S.LMINC(3, 2) = 77;
    S.LMINC(3, 3) = 88;
    S.LMINC(4, 1) = 99;
    S.MMM = 1;
    S.MM(1) = 2;
    ISF(run->VECDAT, run->NVECS, run->SCANDA, 3);
    EXPECT_EQ(S.LMINC(3, 1), 500);
    EXPECT_EQ(S.LMINC(3, 2), 77);
    EXPECT_EQ(S.LMINC(3, 3), 88);
    EXPECT_EQ(S.LMINC(4, 1), 99);
}

// An M beyond the vectors in use, a C point beyond the row, or a ratio that is no number are a
// broken scan, never a value.
TEST(MinimumFunctions, BrokenScanIsAnInternalError) {
    const auto run = vectors_in_use({{2, 4}, {1, 4}});
    ScandaRecord& S = run->SCANDA;
    S.MMM = 1;
    S.MM(1) = 3;
    EXPECT_THROW(ISF(run->VECDAT, run->NVECS, run->SCANDA, 1), InternalError);
    S.MM(1) = 2;
    EXPECT_THROW(ISF(run->VECDAT, run->NVECS, run->SCANDA, 66), InternalError);
    run->VECDAT.VECTB(2).ratio = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW(ISF(run->VECDAT, run->NVECS, run->SCANDA, 1), InternalError);
}

}  // namespace
}  // namespace tormex::minimum_functions_test

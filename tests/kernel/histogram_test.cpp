// The value histogram: bins, cut-offs for the n largest (or smallest) values, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/histogram.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/run_end.hpp"
#include "test_support.hpp"

namespace tormex::histogram_test {
namespace {

struct Histogram {
    std::vector<int32_t> bins;
    int32_t KEND = 0;
    explicit Histogram(float v1, float v2, int32_t km) : bins(static_cast<std::size_t>(km)) {
        VALDIS(-1, v1, v2, FSpan<int32_t>(bins.data(), km), km, KEND);
    }
    int32_t km() const { return static_cast<int32_t>(bins.size()); }
    void add(float v) { VALDIS(0, v, 0.0f, FSpan<int32_t>(bins.data(), km()), km(), KEND); }
    float cutoff(int32_t n, float v2 = 0.0f) {
        float v = -999.0f;
        VALDIS(n, v, v2, FSpan<int32_t>(bins.data(), km()), km(), KEND);
        return v;
    }
    // the bin a value went to: the one whose count changed
    int32_t bin_of(float v) {
        const std::vector<int32_t> before = bins;
        add(v);
        for (std::size_t k = 0; k < bins.size(); ++k) {
            if (bins[k] != before[k]) return static_cast<int32_t>(k) + 1;
        }
        return 0;
    }
};

TEST(Valdis, BinsOfTheWorkedExample) {
    Histogram h(0.0f, 10.0f, 12);
    EXPECT_EQ(histogram_state.VINC, 1.0f);
    EXPECT_EQ(histogram_state.VSUB, -2.0f);
    struct Case {
        float v;
        int32_t bin;
    } cases[] = {{0.0f, 2}, {9.99f, 11}, {10.0f, 12}, {1000.0f, 12}, {-5.0f, 1}, {0.5f, 2},
                 {1.0f, 3}, {-1e30f, 1}, {1e30f, 12}, {std::numeric_limits<float>::infinity(), 12},
                 {std::numeric_limits<float>::quiet_NaN(), 1},
                 // less than one bin below the range: the bin below it, like any smaller value
                 {-0.5f, 1}, {-0.999f, 1}};
    for (const Case& c : cases) EXPECT_EQ(h.bin_of(c.v), c.bin) << c.v;
    EXPECT_EQ(h.KEND, 13);
}

TEST(Valdis, CutOffsOfTheWorkedExample) {
    Histogram h(0.0f, 10.0f, 12);
    for (int i = 0; i < 10; ++i) h.add(0.5f + static_cast<float>(i));
    EXPECT_EQ(h.cutoff(3), 7.0f);
    EXPECT_EQ(h.cutoff(10), 0.5f);
    EXPECT_EQ(h.cutoff(25), 0.5f);
    EXPECT_EQ(h.cutoff(1), 9.0f);
    EXPECT_EQ(h.cutoff(3), 7.0f);  // a cut-off changes nothing
    h.add(9.7f);                   // values may still be added
    EXPECT_EQ(h.cutoff(3), 8.0f);
    EXPECT_EQ(h.cutoff(1), 9.5f);  // two values in bin 11, one of them below: halfway
}

TEST(Valdis, CutOffsInTheEndBins) {
    {
        Histogram h(0.0f, 10.0f, 12);
        for (float v : {-5.0f, -3.0f, 0.5f}) h.add(v);
        EXPECT_EQ(h.cutoff(2), -2.5f);  // between the smallest value and the lower bound
    }
    Histogram h(0.0f, 10.0f, 12);
    for (float v : {0.5f, 20.0f, 30.0f}) h.add(v);
    EXPECT_EQ(h.cutoff(1), 20.0f);  // between the upper bound and the largest value
}

TEST(Valdis, SeveralCutOffsEqualSeparateHistograms) {
    const std::vector<float> values = {3.3f, 0.2f, 7.7f, 5.5f, 5.6f, 9.9f, 1.1f, 12.0f, -0.5f, 4.4f, 6.6f, 2.2f};
    Histogram one(0.0f, 10.0f, 22);
    for (float v : values) one.add(v);
    for (int32_t n : {1, 4, 7, 11}) {
        const float shared = one.cutoff(n);
        Histogram own(0.0f, 10.0f, 22);
        for (float v : values) own.add(v);
        EXPECT_EQ(own.cutoff(n), shared) << n;
    }
}

TEST(Valdis, FallingBinsGiveTheSmallestValues) {
    Histogram h(10.0f, 0.0f, 12);
    EXPECT_EQ(histogram_state.VINC, -1.0f);
    for (int i = 0; i < 10; ++i) h.add(0.5f + static_cast<float>(i));
    // bin 1 holds values above 10; the three smallest values lie below the cut-off
    EXPECT_EQ(h.cutoff(3), 3.0f);
    EXPECT_EQ(h.cutoff(10), 9.5f);  // every value: the largest
}

// An empty histogram answers with the caller's V2, not with the extremes of an earlier one.
TEST(Valdis, EmptyHistogramGivesTheCallersValue) {
    Histogram first(0.0f, 10.0f, 12);
    for (float v : {4.0f, 2.0f, 6.0f}) first.add(v);
    EXPECT_EQ(first.cutoff(1, 99.0f), 5.0f);  // V2 plays no part once values are in
    Histogram h(0.0f, 10.0f, 12);
    EXPECT_EQ(h.cutoff(1, 10.0f), 10.0f);
    EXPECT_EQ(h.cutoff(5, 7.5f), 7.5f);
}

void expect_open_error(float v1, float v2, int32_t km) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([&] { Histogram h(v1, v2, km); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR NUMBER    -4"})) << console.output();
}

TEST(ValdisStop, ZeroWidthRange) { expect_open_error(5.0f, 5.0f, 20); }
TEST(ValdisStop, TooFewBins) { expect_open_error(0.0f, 1.0f, 2); }

}  // namespace
}  // namespace tormex::histogram_test

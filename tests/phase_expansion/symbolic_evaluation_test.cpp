// Evaluating the chains of symbolic phase entries, and turning them back into sums.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symbolic_evaluation.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "run_fixture.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::symbolic_evaluation_test {
namespace {

using Words = std::array<int32_t, 5>;  // the five words of one entry

// A reflection of the fixture: its E times 100 and the entries of its chain, head first, each
// given with its five words (a link of 0 takes the fixture's gap; the last entry gets 0).
struct Reflection {
    int32_t e100;
    std::vector<Words> chain;
};

constexpr int32_t kMct = 200;

class SymbolicEvaluation : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    void SetUp() override {
        reset_process_state();
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        test::open_listings();
        QM38();
        DIFTB.INCA5 = 5;
    }

    // Lays the reflections out as records of 7 words from kMct on and their chains in the store,
    // entries numbered from `first`, each chain's entries `gap` entries apart (links = gap).
    // Returns the base of each chain's entries.
    std::vector<std::vector<int32_t>> load(const std::vector<Reflection>& rows, int32_t first = 1, int32_t gap = 2) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        DiftaRecord& d = DIFTA;
        d.MCT = kMct;
        d.record_words = 7;
        d.NCT = kMct + 7 * (static_cast<int32_t>(rows.size()) - 1);
        std::vector<std::vector<int32_t>> bases;
        int32_t n = first;
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t K = kMct + 7 * static_cast<int32_t>(r);
            d.ITAB(K + 6) = static_cast<int16_t>(rows[r].chain.empty() ? 0 : n);
            d.ITAB(K + 7) = static_cast<int16_t>(rows[r].e100);
            std::vector<int32_t> b;
            for (size_t e = 0; e < rows[r].chain.size(); ++e) {
                const int32_t J = 5 * n;
                const Words& w = rows[r].chain[e];
                const int32_t link = e + 1 < rows[r].chain.size() ? (w[3] != 0 ? w[3] : gap) : 0;
                for (int32_t i = 0; i < 5; ++i) DIFTB.ITAB5(J + 1 + i) = static_cast<int16_t>(w[i]);
                DIFTB.ITAB5(J + 4) = static_cast<int16_t>(link);
                b.push_back(J);
                n += link != 0 ? link : gap;  // the next chain starts behind this one's last entry
            }
            bases.push_back(b);
        }
        return bases;
    }
    static Words at(int32_t J) {
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        Words w;
        for (int32_t i = 0; i < 5; ++i) w[i] = DIFTB.ITAB5(J + 1 + i);
        return w;
    }
    static std::vector<std::string> lis2() {
        WR24();
        Units::instance().sync_all();
        return test::file_records("lis2");
    }
};

// E 2.00: (c, s, W) = (300, 400, 600): alpha = 1000, A = min(1001, 1200), phase 53.13 -> 53,
// B = 1200, estimate 1001 * (2002/1200 - 1) = 668.9.
TEST_F(SymbolicEvaluation, BestEntryTradesContentsWithTheHeadAndTheLinksStay) {
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    const auto b = load({{200,
                          {{10, 0, 40, 1, 1},        // alpha 20: A 21, B 80, estimate negative
                           {300, 400, 600, 3, 43},   // the best, three entries before the last
                           {-50, 0, 60, 0, -3}}}});  // A 101, B 120: estimate 69.3
    REAR(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    EXPECT_FLOAT_EQ(DIFTB.FAK, 1.0f);
    EXPECT_EQ(at(b[0][0]), (Words{1001, 53, 1200, 1, 43}));
    EXPECT_EQ(at(b[0][1]), (Words{21, 0, 80, 3, 1}));
    EXPECT_EQ(at(b[0][2]), (Words{101, 180, 120, 0, -3}));
    EXPECT_FLOAT_EQ(ALPS(DIFTB, b[0][0]), 1001.0f * (2.0f * 1001.0f / 1200.0f - 1.0f));
}

TEST_F(SymbolicEvaluation, ChainsThatDoNotMove) {
    const auto b = load({
        {150, {}},                                         // no chain: skipped
        {-100, {{30, 40, 50, 0, 5}}},                      // one entry, negative E word
        {100, {{10, 0, 40, 0, 1}, {0, 0, 7, 0, 2}}},       // every estimate negative; c = s = 0
        {100, {{100, 0, 100, 0, 1}, {0, 100, 100, 0, 2}}}, // equal estimates: the head stays
    });
    REAR(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    EXPECT_EQ(at(b[1][0]), (Words{50, 53, 50, 0, 5}));       // A = min(51, 50)
    EXPECT_EQ(at(b[2][0]), (Words{11, 0, 40, 2, 1}));
    EXPECT_EQ(at(b[2][1]), (Words{1, 0, 7, 0, 2}));          // phase 0, A = min(7, 1), B = 7
    EXPECT_EQ(at(b[3][0]), (Words{100, 0, 100, 2, 1}));
    EXPECT_EQ(at(b[3][1]), (Words{100, 90, 100, 0, 2}));
}

TEST_F(SymbolicEvaluation, SymbolsOwnEntryAtTheHeadIsKept) {
    const auto b = load({{300, {{kSymbolMarker, 0, 0, 0, 4}, {3000, 0, 3000, 0, 7}}},
                         {400, {{kSymbolMarker, 0, 0, 0, 4}, {30000, 0, 30000, 0, 7}}}});
    REAR(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    // later entries are evaluated; 9000 does not reach the marker
    EXPECT_EQ(at(b[0][0]), (Words{kSymbolMarker, 0, 0, 2, 4}));
    EXPECT_EQ(at(b[0][1]), (Words{9000, 0, 9000, 0, 7}));
    // 120 000 is clamped below the marker, so the entry can never pass for a symbol
    EXPECT_EQ(at(b[1][0]), (Words{kSymbolMarker, 0, 0, 2, 4}));
    EXPECT_EQ(at(b[1][1]), (Words{kWordClampLimit, 0, kWordClampLimit, 0, 7}));
    EXPECT_EQ(test::count_of(lis2(), "     2 values clamped to 16 bits in REAR"), 1);
}

TEST_F(SymbolicEvaluation, PhasesJustBelowZeroAreStoredAs360) {
    struct Case {
        int32_t c, s, phase;
    };
    // atan2 of -0.4, -0.2 and -0.6 degrees and of +0.4
    const Case cases[] = {{10000, -70, 360}, {10000, -35, 360}, {10000, -105, 359}, {10000, 70, 0}};
    std::vector<Reflection> rows;
    for (const Case& c : cases) rows.push_back({100, {{c.c, c.s, 12000, 0, 1}}});
    const auto b = load(rows);
    REAR(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(at(b[i][0])[1], cases[i].phase) << cases[i].s;
}

TEST_F(SymbolicEvaluation, EstimateOfAnEntry) {
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    DIFTB.FAK = 0.5f;
    struct Case {
        int32_t A, B;
        float estimate;
    };
    const Case cases[] = {{40, 40, 20.0f}, {20, 40, 0.0f}, {10, 40, -2.5f}, {30, 40, 7.5f}};
    for (const Case& c : cases) {
        DIFTB.ITAB5(11) = static_cast<int16_t>(c.A);
        DIFTB.ITAB5(13) = static_cast<int16_t>(c.B);
        EXPECT_FLOAT_EQ(ALPS(DIFTB, 10), c.estimate) << c.A << " " << c.B;
    }
}

TEST_F(SymbolicEvaluation, BackToSums) {
    const auto b = load({{200, {{500, 90, 600, 0, 1}}},
                         {-100, {{300, 0, 400, 0, 1}}},  // phase 0 read as 360
                         {100, {{7, 45, 7, 0, 1}}},      // 7 * 0.707 truncated
                         {100, {}},
                         {100, {{kSymbolMarker, 5, 6, 0, 2}, {100, 180, 200, 0, 9}}}});
    REAR2(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    EXPECT_EQ(at(b[0][0]), (Words{0, 250, 300, 0, 1}));
    EXPECT_EQ(at(b[1][0]), (Words{300, 0, 400, 0, 1}));
    EXPECT_EQ(at(b[2][0]), (Words{4, 4, 7, 0, 1}));
    EXPECT_EQ(at(b[4][0]), (Words{kSymbolMarker, 5, 6, 2, 2}));
    EXPECT_EQ(at(b[4][1]), (Words{-100, 0, 200, 0, 9}));
}

// Evaluating and turning back returns the sums, up to the truncations of the alpha, the rounding
// of the phase to whole degrees and the three-figure sines.
TEST_F(SymbolicEvaluation, EvaluatingAndTurningBackReturnsTheSums) {
    std::mt19937 rng(4711);
    std::uniform_int_distribution<int32_t> e100(100, 400), len(1, 4), weight(50, 3000);
    std::uniform_real_distribution<float> agree(0.1f, 0.95f), angle(-3.1f, 3.1f);
    std::vector<Reflection> rows;
    std::map<int32_t, Words> original;  // by code, unique over the fixture
    int32_t code = 1;
    for (int32_t r = 0; r < 60; ++r) {
        Reflection refl{e100(rng) * (r % 3 == 0 ? -1 : 1), {}};
        for (int32_t n = len(rng); n > 0; --n) {
            const int32_t W = weight(rng);
            const float m = agree(rng) * static_cast<float>(W);
            const float a = angle(rng);
            const Words w{static_cast<int32_t>(m * std::cos(a)), static_cast<int32_t>(m * std::sin(a)), W, 0, code};
            refl.chain.push_back(w);
            original[code++] = w;
        }
        rows.push_back(refl);
    }
    const auto b = load(rows, 1, 1);
    REAR(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    REAR2(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
    int32_t moved = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t e = 0; e < b[r].size(); ++e) {
            const Words now = at(b[r][e]);
            const Words& was = original.at(now[4]);
            moved += was != rows[r].chain[e];
            const float size = std::hypot(static_cast<float>(was[0]), static_cast<float>(was[1]));
            const float tol = 2.0f + 0.012f * size;
            EXPECT_NEAR(now[0], was[0], tol) << "code " << now[4];
            EXPECT_NEAR(now[1], was[1], tol) << "code " << now[4];
            EXPECT_NEAR(now[2], was[2], 1.0f) << "code " << now[4];
            EXPECT_EQ(now[3], e + 1 < b[r].size() ? 1 : 0);
        }
    }
    EXPECT_GT(moved, 0);  // the fixture does bring entries to the head
}

}  // namespace
}  // namespace tormex::symbolic_evaluation_test

// The limit fraction from the cross table: pair counts at ten levels, the fraction interpolated
// where the count falls to the wanted number, the early answers 0 without a table, and the table
// on lis2.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "holva_run_records.hpp"
#include "search_listing_support.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/fraction_limit.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/vector_arithmetic.hpp"

namespace tormex::fraction_limit_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The cross table and the enumeration state of the search under test, made afresh with its
// other records.
CrossTables run_tables;
Cros2Record& CROS2 = run_tables.CROS2;
ConcomRecord& CONCOM = run_tables.CONCOM;

using test::holva::HolvaRun;
using test::holva::Lines;

// A cross table of NPCT entries whose pairs (each once, in the order J < I) take the values of
// the runs given, (count, value) one after the other; the diagonal and the rest of the table hold
// PATAD. The lightest type of the pass has Z 100 with SCPAT 0.01: a fraction f is the level
// 25 + 100 f, so F1 0.5 and F2 0.9 give the levels 75, 80, 85, ..., 115.
void set_pass(int32_t NCONS, int32_t NPCT, const std::vector<std::pair<int, float>>& runs) {
    ELEMA.NCELLZ(1) = 100;
    ELEMA.LTHEAV = 1;
    ELEMA.LTHV = 1;
    ELEMA.NCONS = NCONS;
    PATDAT.PATAD = 25.0f;
    PATDAT.SCPAT = 0.01f;
    CROS2.P1X2.fill(25.0f);
    CROS2.NPCT = NPCT;
    CROS2.IP2LST = NPCT * (NPCT + 1) / 2;
    std::vector<float> values;
    for (const auto& [count, value] : runs) values.insert(values.end(), static_cast<std::size_t>(count), value);
    ASSERT_EQ(static_cast<int>(values.size()), NPCT * (NPCT - 1) / 2) << "every pair gets a value";
    std::size_t k = 0;
    for (int32_t J = 1; J < NPCT; ++J)
        for (int32_t I = J + 1; I <= NPCT; ++I) CROS2.P1X2(IPOIN1(I, J, NPCT)) = values[k++];
}

struct Answer {
    float FRAC = -1.0f;
    Lines lis2;
};

Answer fralim(float F1, float F2, int32_t IFPL) {
    Answer a;
    const HolvaRun r = test::holva::run_with_listings([&] { FRALIM(F1, F2, IFPL, a.FRAC, CROS2, PATDAT, ELEMA); });
    EXPECT_EQ(r.status, 0) << test::holva::joined_lines(r.console);
    a.lis2 = r.lis2;
    return a;
}

// The answers: 0 without print for a one-atom pass and for too few pairs at F1; F1 when fewer pairs
// than wanted pass there; interpolated where the count falls through the wanted number; F2 when
// it never does. Pairs below a level are counted at no level above it, negative values at none.
TEST(FractionLimit, AnswersFromThePairCounts) {
    struct Case {
        const char* what;
        int32_t NCONS;
        int32_t NPCT;
        std::vector<std::pair<int, float>> runs;
        int32_t IFPL;
        float FRAC;
        bool printed;
    };
    const std::vector<Case> cases = {
        {"a set of one atom", 1, 10, {{45, 100.0f}}, 1000, 0.0f, false},
        {"4 atoms need 6 pairs at F1, 5 reach it", 4, 10, {{5, 100.0f}, {40, 74.9f}}, 1000, 0.0f, false},
        {"6 pairs at F1 are enough to answer", 4, 10, {{6, 75.0f}, {39, 74.9f}}, 1000, 0.5f, true},
        {"800 pairs at F1, 1000 wanted: F1", 4, 45, {{800, 76.0f}, {150, 30.0f}, {40, -5.0f}}, 1000, 0.5f, true},
        // 1500 at level 2, 1200 at level 3, 900 at level 4: 0.55 + 0.05 x 200 / 300
        {"interpolated between the levels of 0.55 and 0.60", 4, 56,
         {{40, 30.0f}, {300, 77.0f}, {300, 82.0f}, {900, 86.0f}}, 1000, 0.55f + 0.05f * 200.0f / 300.0f, true},
        {"exactly IFPL pairs at the level of 0.55, none at 0.60: 0.55", 4, 56, {{540, 77.0f}, {1000, 82.0f}},
         1000, 0.55f, true},
        {"1000 pairs and more at every level: F2", 4, 56, {{1540, 120.0f}}, 1000, 0.9f, true},
    };
    for (const Case& c : cases) {
        reset_process_state();
        run_tables = CrossTables{};
        test::TempWorkDir dir;
        set_pass(c.NCONS, c.NPCT, c.runs);
        const Answer a = fralim(0.5f, 0.9f, c.IFPL);
        EXPECT_NEAR(a.FRAC, c.FRAC, 1e-6f) << c.what;
        EXPECT_EQ(!a.lis2.empty(), c.printed) << c.what;
    }
}

// The table on lis2: every level with its fraction, height and count (a negative pair value at no
// level, so level 1 counts 950 of the 990 pairs), then the pair numbers and the answer.
TEST(FractionLimit, TableOnTheAuxiliaryListing) {
    test::TempWorkDir dir;
    set_pass(4, 45, {{40, -5.0f}, {150, 30.0f}, {800, 76.0f}});
    const Answer a = fralim(0.5f, 0.9f, 1000);
    EXPECT_EQ(a.FRAC, 0.5f);
    const Lines want = {"       F      FPT      IPT",
                        "     0.000     0.000       950",
                        "     0.500    75.000       800",
                        "     0.550    80.000         0",
                        "     0.600    85.000         0",
                        "     0.650    90.000         0",
                        "     0.700    95.000         0",
                        "     0.750   100.000         0",
                        "     0.800   105.000         0",
                        "     0.850   110.000         0",
                        "     0.900   115.000         0",
                        "       NCRH     IFPL",
                        "         6      1000",
                        "       F1       F2      FRAC",
                        "     0.500     0.900     0.500"};
    EXPECT_EQ(a.lis2, want);
}

// The levels follow the lightest type of the pass, not the heaviest: with Cl (17) the level of F1
// 0.5 is 25 + 0.01 x 289 x 0.5 = 26.445, which a value of 27 passes and 26.4 does not.
TEST(FractionLimit, LevelsOfTheLightestTypeOfThePass) {
    test::TempWorkDir dir;
    set_pass(2, 4, {{2, 27.0f}, {4, 26.4f}});
    ELEMA.NCELLZ(2) = 17;
    ELEMA.LTHEAV = 2;
    ELEMA.LTHV = 2;
    const Answer a = fralim(0.5f, 0.9f, 1000);
    EXPECT_EQ(a.FRAC, 0.5f);
    ASSERT_GE(a.lis2.size(), 3u);
    EXPECT_EQ(a.lis2[2], "     0.500    26.445         2");
}

}  // namespace
}  // namespace tormex::fraction_limit_test

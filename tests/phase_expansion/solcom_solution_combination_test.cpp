// The combination and trial of candidate solutions: the combined phase of each kind of ambiguity,
// 30 combinations tried in descending joint figure (later ones first among equals) until 25 are
// accepted, the single list tried over at least KBMAX2 columns, the relative figures (also against
// a reference of 0), the cleared table and the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "phase_expansion/solution_combination.hpp"
#include "phase_expansion/symbol_relations.hpp"
#include "phase_expansion/symbol_value.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/trial_store.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::solcom_solution_combination_test {
namespace {

using test::count_of;
using test::has_run;

// The stand-in trial pass: records every trial, rejects the trial numbers listed, and returns
// the figure figure_per_trial * trial number (or the figures listed, by trial number).
struct TrialScript {
    int32_t JSYMB = 0;
    std::vector<int32_t> rejected;
    std::vector<int32_t> figures;  // by trial number from 1; empty: 10 * trial number
    std::vector<int32_t> numbers;  // trial numbers received
    std::vector<std::vector<int32_t>> phases;
};
TrialScript script;

void scripted_trial(FSpan2<int32_t> ISOL, int32_t& ILINK, TrialPhaseStore&, SolutionTables) {
    script.numbers.push_back(ILINK);
    std::vector<int32_t> p;
    for (int32_t n = 1; n <= script.JSYMB; ++n) p.push_back(ISOL(n, 1));
    script.phases.push_back(p);
    ISOL(1, 2) = script.figures.empty() ? 10 * ILINK : script.figures[static_cast<std::size_t>(ILINK - 1)];
    if (std::count(script.rejected.begin(), script.rejected.end(), ILINK) > 0) ILINK = kTrialRepeated;
}

const SolcomCalls kCalls{&scripted_trial};

class SolutionCombination : public test::ListingStageTest {
protected:
    FArray<int32_t, 15, kMaxSolutions> KB10X;
    FArray<int32_t, 15, kMaxSolutions> KB10XX;

    void SetUp() override {
        test::ListingStageTest::SetUp();
        script = TrialScript{};
        KB10X.fill(0);
        KB10XX.fill(0);
    }

    void run(int32_t& KBMAX1, int32_t KBMAX2, int32_t IDC, int32_t JSYMB) {
        script.JSYMB = JSYMB;
        const FArray<int32_t, 15, kMaxSolutions> XX = KB10XX;
        KBMAX1 = solcom_steps(KBMAX1, KB10X, SolutionList{KBMAX2, KB10XX}, IDC, JSYMB, kCalls,
                              solution_tables(test::gelmor_run()));
        // The antisymmetrical list is only read.
        for (int32_t j = 1; j <= kMaxSolutions; ++j)
            for (int32_t i = 1; i <= 15; ++i) EXPECT_EQ(KB10XX(i, j), XX(i, j));
    }

    // Rows 14 and 15 of every column, and every column from `used` + 1 on, are 0.
    void expect_cleared_beyond(int32_t used) const {
        for (int32_t j = 1; j <= kMaxSolutions; ++j)
            for (int32_t i = 1; i <= 15; ++i) {
                if (j > used || i >= 14) {
                    EXPECT_EQ(KB10X(i, j), 0) << i << " " << j;
                }
            }
    }
};

TEST_F(SolutionCombination, ThirtyCombinationsTriedByJointFigureUntil25Accepted) {
    // Symmetrical CONS1 500 400 400 300 100, antisymmetrical 500 300 300 200 200 0: the reference
    // is 1000, so a combination's figure is the plain sum of the two.
    const int32_t cons_x[5] = {500, 400, 400, 300, 100};
    const int32_t cons_xx[6] = {500, 300, 300, 200, 200, 0};
    for (int32_t I = 1; I <= 5; ++I) {
        KB10X(1, I) = (I % 2) ? 0 : 180;
        KB10X(2, I) = I <= 2 ? 180 : 0;
        KB10X(3, I) = 180;
        KB10X(12, I) = cons_x[I - 1];
        KB10X(14, I) = 99;  // rows the combination does not read
    }
    for (int32_t J = 1; J <= 6; ++J) {
        KB10XX(1, J) = (J % 2) ? 270 : 90;
        KB10XX(2, J) = J <= 3 ? 90 : 270;
        KB10XX(3, J) = 270;
        KB10XX(12, J) = cons_xx[J - 1];
    }
    // Trials 4 and 9 repeat earlier ones.
    script.rejected = {4, 9};
    const FArray<int32_t, 15, kMaxSolutions> X = KB10X;
    int32_t KBMAX1 = 5;
    run(KBMAX1, 6, 2, 3);

    // Descending joint figure, of equal figures the one formed later first:
    // 1000: 1; 900: 13 7; 800: 19 3 2; 700: 15 14 9 8 5 4; 600: 25 21 20 17 16 11 10; 500: 23 22 6;
    // 400: 27 26 18 12; 300: 29 28 24; 100: 30.
    const int32_t order[30] = {1,  13, 7,  19, 3,  2,  15, 14, 9,  8,  5,  4,  25, 21, 20,
                               17, 16, 11, 10, 23, 22, 6,  27, 26, 18, 12, 29, 28, 24, 30};
    // Trials numbered 1, 2, ... whatever their fate; the 25th acceptance comes with trial 27.
    ASSERT_EQ(script.numbers.size(), 27u);
    EXPECT_EQ(KBMAX1, 25);
    int32_t column = 0;
    for (int32_t t = 1; t <= 27; ++t) {
        SCOPED_TRACE("trial " + std::to_string(t));
        EXPECT_EQ(script.numbers[static_cast<std::size_t>(t - 1)], t);
        const int32_t n = order[t - 1];
        const int32_t I = (n - 1) / 6 + 1;
        const int32_t J = (n - 1) % 6 + 1;
        std::vector<int32_t> phases;
        for (int32_t s = 1; s <= 3; ++s) phases.push_back(symbol_value(2, X(s, I), KB10XX(s, J)));
        EXPECT_EQ(script.phases[static_cast<std::size_t>(t - 1)], phases);
        if (t == 4 || t == 9) continue;
        column += 1;
        for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(KB10X(s, column), phases[static_cast<std::size_t>(s - 1)]);
        for (int32_t s = 4; s <= 10; ++s) EXPECT_EQ(KB10X(s, column), 0);
        EXPECT_EQ(KB10X(11, column), n);
        EXPECT_EQ(KB10X(12, column), cons_x[I - 1] + cons_xx[J - 1]);
        // Figures 10 t, the largest (270, trial 27) taken as 1000.
        EXPECT_EQ(KB10X(13, column), NINT(1000.0 * 10 * t / 270.0));
    }
    EXPECT_EQ(KB10X(13, 25), 1000);
    EXPECT_EQ(KB10X(12, 1), 1000);
    expect_cleared_beyond(25);

    const auto lines = lis2();
    EXPECT_TRUE(has_run(lines, {"     5 solutions for the symmetrical part", "     6 solutions for the antisymmetrical part",
                                "", "", "   25 combined solutions (symmetrical and antisymmetrical part)",
                                "         A    B    C    D    E    F    G    H    I    J   No CONS1 CONS2",
                                "  1)   315  135  225    0    0    0    0    0    0    0    1 1000   37"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(") ") == 3; }), 25);
}

TEST_F(SolutionCombination, SingleListTriedOverAtLeastKBMAX2Columns) {
    // IDC 4: the symmetrical list alone, three solutions, but five columns tried.
    const int32_t cons[5] = {800, 600, 400, 200, 0};
    for (int32_t I = 1; I <= 5; ++I) {
        KB10X(1, I) = I % 2 ? 0 : 180;
        KB10X(2, I) = I <= 3 ? 180 : 0;
        KB10X(11, I) = 50 + I;  // the analysis's rank is replaced by the column
        KB10X(12, I) = cons[I - 1];
        KB10X(13, I) = 77;
    }
    KB10XX(12, 1) = 5000;  // not read on this path
    script.rejected = {2};
    script.figures = {300, 999, 600, 150, 0};
    int32_t KBMAX1 = 3;
    run(KBMAX1, 5, 4, 2);

    EXPECT_EQ(script.numbers, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(script.phases[3], (std::vector<int32_t>{180, 0}));
    EXPECT_EQ(KBMAX1, 4);
    struct Column {
        int32_t A, B, number, cons1, cons2;
    };
    // CONS1 relative to the first solution's 800; CONS2 to the largest accepted figure, 600 (the
    // rejected trial's 999 does not count).
    const Column expect[4] = {{0, 180, 1, 1000, 500}, {0, 180, 3, 500, 1000}, {180, 0, 4, 250, 250}, {0, 0, 5, 0, 0}};
    for (int32_t c = 1; c <= 4; ++c) {
        const Column& e = expect[c - 1];
        EXPECT_EQ(KB10X(1, c), e.A) << c;
        EXPECT_EQ(KB10X(2, c), e.B) << c;
        EXPECT_EQ(KB10X(11, c), e.number) << c;
        EXPECT_EQ(KB10X(12, c), e.cons1) << c;
        EXPECT_EQ(KB10X(13, c), e.cons2) << c;
    }
    expect_cleared_beyond(4);

    const auto lines = lis2();
    EXPECT_TRUE(has_run(lines, {"     3 solutions for the symmetrical part", "",
                                "         A    B    C    D    E    F    G    H    I    J   No CONS1 CONS2",
                                "  1)     0  180    0    0    0    0    0    0    0    0    1 1000  500",
                                "  2)     0  180    0    0    0    0    0    0    0    0    3  500 1000"}));
    EXPECT_EQ(count_of(lines, "     5 solutions for the antisymmetrical part"), 0);
    EXPECT_EQ(count_of(lines, "    4 combined solutions (symmetrical and antisymmetrical part)"), 0);
}

// A reference of 0 (first solution's CONS1, the two first solutions' sum, or every trial figure)
// gives 1000 to a figure of 0, equal to it, and 0 to any other.
TEST_F(SolutionCombination, ReferenceOfZeroGives1000ToEqualFiguresAnd0ToOthers) {
    // Single list: CONS1 0, 0, 30; every trial figure 0.
    KB10X(12, 2) = 0;
    KB10X(12, 3) = 30;
    script.figures = {0, 0, 0};
    int32_t KBMAX1 = 3;
    run(KBMAX1, 1, 4, 1);
    ASSERT_EQ(KBMAX1, 3);
    const int32_t cons1[3] = {1000, 1000, 0};
    for (int32_t c = 1; c <= 3; ++c) {
        EXPECT_EQ(KB10X(12, c), cons1[c - 1]) << c;
        EXPECT_EQ(KB10X(13, c), 1000) << c;
    }

    // Combinations of figures 0 only: both equal to the reference, the later one first.
    SetUp();
    int32_t two = 2;
    run(two, 1, 2, 1);
    ASSERT_EQ(two, 2);
    EXPECT_EQ(KB10X(11, 1), 2);
    EXPECT_EQ(KB10X(11, 2), 1);
    EXPECT_EQ(KB10X(12, 1), 1000);
    EXPECT_EQ(KB10X(12, 2), 1000);
}

TEST_F(SolutionCombination, NothingToTryLeavesAnEmptyTable) {
    for (int32_t j = 1; j <= kMaxSolutions; ++j)
        for (int32_t i = 1; i <= 15; ++i) KB10X(i, j) = 7;
    int32_t KBMAX1 = 4;
    run(KBMAX1, 0, 2, 2);
    EXPECT_TRUE(script.numbers.empty());
    EXPECT_EQ(KBMAX1, 0);
    expect_cleared_beyond(0);
    const auto lines = lis2();
    EXPECT_TRUE(has_run(lines, {"", "    0 combined solutions (symmetrical and antisymmetrical part)",
                                "         A    B    C    D    E    F    G    H    I    J   No CONS1 CONS2"}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(") ") == 3; }), 0);
}

}  // namespace
}  // namespace tormex::solcom_solution_combination_test

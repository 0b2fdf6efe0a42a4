// The letter statistics of the symbolic phases and the equality test of candidate solutions: the
// counts and shares with their table, the equality limit truncated to whole percent, the series
// of accepted solutions, the stop after 25, the lifetime of the statistics (one phase-expansion
// run), and the candidate series of the sign analysis that is built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/sign_analysis.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "run_fixture.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::letters_sign_analysis_test {
namespace {

using Chains = std::vector<std::vector<int32_t>>;  // per reflection the codes of its chain

// A reflection table of 7-word records whose word 6 heads a chain in the store; the chain of a
// reflection lists its codes (an empty one: no chain). Symbols 1..JSYMB with the letters A..J.
void load_store(int32_t JSYMB, const Chains& chains) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = test::gelmor_run().DIFTB;
    D.MCT = 10;
    D.record_words = 7;
    B.INCA5 = 5;
    B.JSYMB = JSYMB;
    int32_t K = D.MCT;
    int32_t n = 0;  // entries stored so far
    for (const auto& codes : chains) {
        symbolic_row(D, K).chain_head() = static_cast<int16_t>(codes.empty() ? 0 : n + 1);
        for (std::size_t e = 0; e < codes.size(); ++e) {
            ++n;
            const StoreEntry entry = store_entry(B, 5 * n);
            entry.link() = static_cast<int16_t>(e + 1 < codes.size() ? 1 : 0);
            entry.code() = static_cast<int16_t>(codes[e]);
        }
        K += D.record_words;
    }
    D.NCT = K - D.record_words;
}

// A chain of `count` one-letter entries of each symbol, spread over one reflection.
Chains shares(const std::vector<int32_t>& count) {
    std::vector<int32_t> codes;
    for (std::size_t s = 0; s < count.size(); ++s)
        for (int32_t c = 0; c < count[s]; ++c) codes.push_back(static_cast<int32_t>(s + 1));
    return {codes};
}

struct LetterShares : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    void SetUp() override { test::open_listings(); }

    LetterStatistics letters;  // the statistics of one analysis

    // Compares the candidate KB of rank J; returns ICOM.
    int32_t compare(std::vector<int32_t> values, int32_t J) {
        FArray<int32_t, 10> KB;
        for (std::size_t i = 0; i < values.size(); ++i) KB(static_cast<int32_t>(i + 1)) = values[i];
        int32_t ICOM = -J;
        PHCOM1(sign_inputs(test::gelmor_run()), KB, ICOM, letters);
        return ICOM;
    }
    static std::vector<std::string> lis2() {
        WR24();
        return test::unit_records(unit::kLis2);
    }
};

TEST_F(LetterShares, TwoLetterCodesCountBothLettersAndTheTableStandsUnderItsLetters) {
    // A, B + A; A + A; no chain; -B, -C + B: A 4, B 3, C 1 of 8 letters, three reflections.
    load_store(3, {{1, 43}, {22}, {}, {-2, -61}});
    EXPECT_EQ(compare({0, 0, 0}, 1), 1);
    const LetterStatistics& L = letters;
    EXPECT_EQ(L.NSYMB, 3);
    EXPECT_EQ(L.KLET(1), 4);
    EXPECT_EQ(L.KLET(2), 3);
    EXPECT_EQ(L.KLET(3), 1);
    EXPECT_FLOAT_EQ(L.PLET(1), 50.0f);
    EXPECT_FLOAT_EQ(L.PLET(3), 12.5f);
    EXPECT_EQ(L.PMAX, 50.0f);
    EXPECT_TRUE(test::has_run(lis2(), {" Symbol frequency for     3 reflections:",
                                       "              A    B    C",
                                       "               4    3    1",
                                       "   (in %)   50.0 37.5 12.5"}));
}

TEST_F(LetterShares, EqualityLimitIsTheLargestShareTruncatedToWholePercent) {
    struct Case {
        std::vector<int32_t> counts;
        float PMAX;
        const char* line;
    };
    const Case cases[] = {{{8, 7, 5}, 40.0f, "    between them are less than  40.0 %"},
                          {{1, 1, 1}, 33.0f, "    between them are less than  33.0 %"},
                          {{2, 1}, 66.0f, "    between them are less than  66.0 %"}};  // 66.7 is not rounded
    for (const Case& c : cases) {
        reset_process_state();
        letters = LetterStatistics{};
        test::open_listings();
        test::gelmor_run().settings.extended_print = true;
        load_store(static_cast<int32_t>(c.counts.size()), shares(c.counts));
        EXPECT_EQ(compare({0, 0, 0}, 1), 1);
        EXPECT_EQ(letters.PMAX, c.PMAX);
        EXPECT_TRUE(test::has_run(lis2(), {" Two solutions are equal, if the symbol changes", c.line})) << c.line;
    }
    // 66.7 % against the limit 66: a change of A alone is new (a rounded limit of 67 would call it
    // equal), a change of B alone (33.3 %) is a repeat.
    EXPECT_EQ(compare({180, 0}, 2), 2);
    EXPECT_EQ(compare({180, 180}, 3), -3);

    // Without extended print the limit is not written.
    reset_process_state();
    letters = LetterStatistics{};
    test::open_listings();
    load_store(2, shares({2, 1}));
    compare({0, 0}, 1);
    EXPECT_EQ(test::count_of(lis2(), "    between them are less than  66.0 %"), 0);
}

TEST_F(LetterShares, ACandidateIsNewUnlessItsChangesStayBelowTheLimitAgainstSomeAcceptedSolution) {
    load_store(3, shares({8, 7, 5}));  // A 40 %, B 35 %, C 25 %: limit 40
    EXPECT_EQ(compare({0, 0, 0}, 1), 1);
    EXPECT_EQ(compare({0, 0, 180}, 2), -2);     // C alone, 25 < 40: a repeat
    EXPECT_EQ(compare({0, 180, 180}, 3), 3);    // B and C, 60: new
    EXPECT_EQ(compare({180, 0, 0}, 4), 4);      // A alone, 40 is not below 40: new
    EXPECT_EQ(compare({180, 0, 180}, 5), -5);   // C alone against solution 3 (65 and 75 before it)
    EXPECT_EQ(compare({0, 180, 0}, 6), -6);     // B alone against solution 1
    const LetterStatistics& L = letters;
    ASSERT_EQ(L.JACC, 3);
    const int32_t expected[3][4] = {{0, 0, 0, 1}, {0, 180, 180, 3}, {180, 0, 0, 4}};
    for (int32_t n = 1; n <= 3; ++n) {
        for (int32_t J = 1; J <= 3; ++J) EXPECT_EQ(L.KACC(J, n), expected[n - 1][J - 1]) << n << " " << J;
        EXPECT_EQ(L.KACC(11, n), expected[n - 1][3]) << n;
    }

    // Rank 1 starts a new series: the earlier solutions no longer count.
    EXPECT_EQ(compare({0, 180, 180}, 1), 1);
    EXPECT_EQ(L.JACC, 1);
    EXPECT_EQ(compare({0, 0, 0}, 2), 2);  // equal to the old first solution, new in this series
    EXPECT_EQ(L.KACC(1, 3), 0);            // the old third column was cleared
    EXPECT_EQ(L.KACC(11, 3), 0);
    // The statistics were made and printed once.
    EXPECT_EQ(test::count_of(lis2(), " Symbol frequency for     1 reflections:"), 1);
}

TEST_F(LetterShares, AStoreWithoutLettersCallsNoTwoSolutionsEqual) {
    load_store(2, {{}, {}});
    EXPECT_EQ(compare({0, 0}, 1), 1);
    EXPECT_EQ(letters.PMAX, 0.0f);
    EXPECT_EQ(compare({0, 0}, 2), 2);  // even the same values: no share to fall below
    EXPECT_TRUE(test::has_run(lis2(), {" Symbol frequency for     0 reflections:", "              A    B",
                                       "               0    0", "   (in %)    0.0  0.0"}));
}

TEST_F(LetterShares, MoreThan25AcceptedSolutionsStopTheRun) {
    load_store(5, shares({1, 1, 1, 1, 1}));  // 20 % each: every change of a letter is new
    int32_t accepted = 0;
    const int status = run_program([&] {
        for (int32_t J = 1; J <= 32; ++J) {
            std::vector<int32_t> values;
            for (int32_t bit = 4; bit >= 0; --bit) values.push_back(((J - 1) >> bit) & 1 ? 180 : 0);
            if (compare(values, J) == J) accepted = J;
        }
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_EQ(accepted, 25);
    EXPECT_NE(console.output().find("Too many solutions"), std::string::npos) << console.output();
    EXPECT_NE(console.output().find("PHCOM1"), std::string::npos) << console.output();
}

TEST_F(LetterShares, StatisticsLastOneAnalysisAndAFreshRecordMakesThemAfresh) {
    load_store(2, shares({3, 1}));  // A 75 %, B 25 %
    EXPECT_EQ(compare({0, 0}, 1), 1);
    EXPECT_EQ(letters.PMAX, 75.0f);

    // A later comparison of the same analysis with another store keeps its statistics.
    load_store(3, shares({1, 1, 2}));
    EXPECT_EQ(compare({0, 0, 0}, 1), 1);
    EXPECT_EQ(letters.PMAX, 75.0f);
    EXPECT_EQ(letters.PLET(3), 0.0f);
    EXPECT_EQ(compare({0, 0, 180}, 2), -2);  // C has no share yet

    // The next analysis starts from fresh statistics of its own store.
    letters = LetterStatistics{};
    EXPECT_EQ(compare({0, 0, 0}, 1), 1);
    EXPECT_EQ(letters.PMAX, 50.0f);
    EXPECT_EQ(letters.NSYMB, 1);
    EXPECT_EQ(compare({0, 0, 180}, 2), 2);  // C alone is 50 %, not below 50
    const auto lines = lis2();
    EXPECT_EQ(test::count_of(lines, "   (in %)   75.0 25.0"), 1);
    EXPECT_EQ(test::count_of(lines, "   (in %)   25.0 25.0 50.0"), 1);
}

struct SignSeries : LetterShares {
    FArray<int32_t, kScoreWords> KAAA;
    FArray<int32_t, 10> KB;
    FArray<int32_t, 10> KSY;
    FArray<int32_t, 15, 25> KB10;
    int32_t KBMAXX = -1;

    void symbols(int32_t n) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        DIFTA.IPSQ = 1;
        KAAA(1) = n;
        for (int32_t I = 1; I <= n; ++I) KSY(I) = 1 << (n - I);
    }
    void run(int32_t key) { KBMAXX = SYMANA(sign_inputs(test::gelmor_run()), key, KB, KAAA, KSY, KB10, letters); }
    // Column n of the solution table: the symbol values, the rank and the score in tenths of a percent.
    void expect_solution(int32_t n, const std::vector<int32_t>& values, int32_t rank, int32_t score) const {
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(KB10(static_cast<int32_t>(i + 1), n), values[i]) << "solution " << n << " symbol " << i + 1;
        EXPECT_EQ(KB10(11, n), rank) << "solution " << n;
        EXPECT_EQ(KB10(12, n), score) << "solution " << n;
    }
};

TEST_F(SignSeries, OneRelationOnTwoSymbolsGivesBothBestCombinationsInTableOrder) {
    for (const int32_t key : {0, 90}) {
        letters = LetterStatistics{};
        load_store(2, shares({1, 1}));
        symbols(2);
        KAAA = {};
        KB = {};
        KAAA(1) = 2;
        KAAA(2 + 3) = 10;
        run(key);
        ASSERT_EQ(KBMAXX, 2);
        expect_solution(1, {key, key}, 1, 1000);
        expect_solution(2, {key + 180, key + 180}, 2, 1000);
        EXPECT_EQ(letters.JACC, 2);
    }
}

TEST_F(SignSeries, ARepeatIsSkippedAndTheNextSolutionKeepsItsRank) {
    // A 90 %, B 10 %: scores 31999 (0, 0), 27429 (0, 180), 18285 (180, 0), 13715 (180, 180);
    // the threshold 15680 leaves three candidates, and the second differs from the first in B
    // alone.
    load_store(2, shares({9, 1}));
    symbols(2);
    KAAA(2) = 10;
    KAAA(2 + 2) = 3;  // A
    KAAA(2 + 1) = 1;  // B
    run(0);
    ASSERT_EQ(KBMAXX, 2);
    expect_solution(1, {0, 0}, 1, 999);
    expect_solution(2, {180, 0}, 3, 571);
    EXPECT_EQ(KB10(11, 3), 0);
    EXPECT_EQ(KB(1), 180);  // the last candidate decoded
}

TEST_F(SignSeries, TheSeriesEndsAt25SolutionsWithoutLookingAtTheRest) {
    // Five symbols with 20 % each (every combination new) and 32 candidates: the 26th would stop
    // the run if it reached the comparison.
    load_store(5, shares({1, 1, 1, 1, 1}));
    symbols(5);
    KAAA(2) = 1000;
    for (int32_t I = 1; I <= 5; ++I) KAAA(2 + KSY(I)) = KSY(I);
    run(0);
    ASSERT_EQ(KBMAXX, 25);
    EXPECT_EQ(letters.JACC, 25);
    for (int32_t n = 1; n <= 25; ++n) {
        EXPECT_EQ(KB10(11, n), n);
        if (n > 1) {
            EXPECT_LE(KB10(12, n), KB10(12, n - 1)) << n;
        }
    }
    // Every symbol's evidence speaks for KEY: the best has all symbols at 0.
    for (int32_t I = 1; I <= 5; ++I) EXPECT_EQ(KB10(I, 1), 0);
}

TEST_F(SignSeries, NoPositiveScoreGivesNoSolutionAndNoStatistics) {
    load_store(1, shares({1}));
    symbols(1);
    KAAA(2) = -5;  // every combination scores -32001
    run(0);
    EXPECT_EQ(KBMAXX, 0);
    EXPECT_FALSE(letters.FIRST);
}

}  // namespace
}  // namespace tormex::letters_sign_analysis_test

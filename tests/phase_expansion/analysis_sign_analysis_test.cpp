// The sign analysis of the symbols: scoring of all sign combinations against the relation sums,
// the best combination and its decoding, the one-symbol evidence, a table without any relation
// weight, and the candidate threshold and candidate list of a series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/sign_analysis.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "run_fixture.hpp"
#include "runtime/farray.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::analysis_sign_analysis_test {
namespace {

using test::count_of;
using test::unit_records;

struct SignAnalysis : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    FArray<int32_t, kScoreWords> KAAA;
    FArray<int32_t, 10> KB;
    FArray<int32_t, 10> KSY;
    FArray<int32_t, 15, 25> KB10;
    int32_t KBMAXX = -1;
    LetterStatistics letters;

    void SetUp() override { test::open_listings(); }
    // JSYMB symbols with their bit values 2^(JSYMB - I); every table cleared.
    void symbols(int32_t n) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::gelmor_run().DIFTB.JSYMB = n;
        DIFTA.IPSQ = 0;
        KAAA = {};
        KB = {};
        KSY = {};
        KAAA(1) = n;
        for (int32_t I = 1; I <= n; ++I) KSY(I) = 1 << (n - I);
        for (int32_t j = 1; j <= 25; ++j)
            for (int32_t i = 1; i <= 15; ++i) KB10(i, j) = 99;  // must be cleared by the analysis
    }
    void run(int32_t key) { KBMAXX = SYMANA(sign_inputs(test::gelmor_run()), key, KB, KAAA, KSY, KB10, letters); }
    static std::vector<std::string> lis1() {
        WR24();
        return unit_records(unit::kLis1);
    }
};

TEST_F(SignAnalysis, OneRelationOnTwoSymbolsScoresEveryCombinationAndTheLaterOfTheBestWins) {
    for (const int32_t key : {0, 90}) {
        symbols(2);
        KAAA(2 + 3) = 10;  // the relation A + B = 0 with weight 10
        KB(5) = 55;        // rows beyond the symbols are copied as the caller left them
        run(key);
        // Normalised to 32001 and transformed: x = 0, 1, 2, 3.
        EXPECT_EQ(KAAA(2), 32001);
        EXPECT_EQ(KAAA(3), -32001);
        EXPECT_EQ(KAAA(4), -32001);
        EXPECT_EQ(KAAA(5), 32001);
        EXPECT_EQ(KAAA(1), 2);
        ASSERT_EQ(KBMAXX, 1);
        // x = 0 and x = 3 tie: the larger mask, both symbols at KEY + 180.
        EXPECT_EQ(KB10(1, 1), key + 180);
        EXPECT_EQ(KB10(2, 1), key + 180);
        EXPECT_EQ(KB10(5, 1), 55);
        EXPECT_EQ(KB10(11, 1), 1);
        EXPECT_EQ(KB10(12, 1), 1000);
        EXPECT_EQ(KB10(13, 1), 0);
        EXPECT_EQ(KB10(1, 2), 0);
    }
}

TEST_F(SignAnalysis, OneSymbolEvidenceCountsATenthTruncatedTowardZero) {
    // -15 adds -1 (not -2) beside a constant of 3: Q = 32001 / 4, so the constant becomes 24000
    // and the evidence -8000; the scores are 16000 (A = 0) and 32000 (A = 180).
    symbols(1);
    KAAA(2) = 3;
    KB(1) = -15;
    run(0);
    EXPECT_EQ(KAAA(2), 16000);
    EXPECT_EQ(KAAA(3), 32000);
    ASSERT_EQ(KBMAXX, 1);
    EXPECT_EQ(KB10(1, 1), 180);
    EXPECT_EQ(KB10(12, 1), 1000);
    EXPECT_EQ(KB(1), 180);  // the last combination decoded

    // +15 speaks for the base phase.
    symbols(1);
    KB(1) = 15;
    run(90);
    ASSERT_EQ(KBMAXX, 1);
    EXPECT_EQ(KB10(1, 1), 90);
    EXPECT_EQ(count_of(lis1(), " ***** ERROR: no symbol relations; rerun GELMOR"), 0);
}

TEST_F(SignAnalysis, NoRelationWeightStoresNoSolutionAndSaysSo) {
    // Evidence of 9 is a tenth below 1: nothing carries weight.
    symbols(1);
    KB(1) = 9;
    run(0);
    EXPECT_EQ(KBMAXX, 0);
    for (int32_t j = 1; j <= 25; ++j)
        for (int32_t i = 1; i <= 15; ++i) ASSERT_EQ(KB10(i, j), 0) << i << " " << j;
    const auto lines = lis1();
    EXPECT_TRUE(test::has_run(lines, {"", " ***** ERROR: no symbol relations; rerun GELMOR",
                                      " *****        with lower E-min values   *********", ""}));
}

TEST_F(SignAnalysis, BestOfTenSymbolsMatchesADirectScoreOfEveryCombination) {
    // A table of relations on ten symbols; the chosen combination must have the highest direct
    // score sum over m of W'(m) (-1)^popcount(x & m), the highest x among equals.
    symbols(10);
    for (int32_t m = 1; m < 1024; ++m) KAAA(2 + m) = ((m * 7919) % 61) - 30;
    for (int32_t I = 1; I <= 10; ++I) KB(I) = (I % 3 - 1) * 400;
    FArray<int32_t, kScoreWords> before = KAAA;
    for (int32_t I = 1; I <= 10; ++I) before(KSY(I) + 2) += KB(I) / 10;
    long long S = 0;
    for (int32_t m = 0; m < 1024; ++m) S += std::abs(before(2 + m));
    const float Q = 32001.0f / static_cast<float>(S);
    for (int32_t m = 0; m < 1024; ++m) before(2 + m) = static_cast<int32_t>(static_cast<float>(before(2 + m)) * Q);
    int32_t best = -1;
    long long best_score = -1000000;
    for (int32_t x = 0; x < 1024; ++x) {
        long long score = 0;
        for (int32_t m = 0; m < 1024; ++m) score += (__builtin_popcount(x & m) % 2 ? -1 : 1) * before(2 + m);
        if (score >= best_score) {
            best_score = score;
            best = x;
        }
    }
    run(0);
    ASSERT_EQ(KBMAXX, 1);
    EXPECT_EQ(KAAA(2 + best), best_score);
    for (int32_t I = 1; I <= 10; ++I) EXPECT_EQ(KB10(I, 1), (best & KSY(I)) ? 180 : 0) << I;
    EXPECT_EQ(KB10(12, 1), static_cast<int32_t>(best_score * 100 / 3200));
}

TEST(SignCandidates, ThresholdIsSeventyPercentOfTheBestCappedAt15680) {
    const std::pair<int32_t, int32_t> cases[] = {{30000, 15680}, {22400, 15680}, {20000, 14000},
                                                 {1001, 700},    {0, 0},         {-500, -350}};
    for (const auto& [kmax, kmin] : cases) EXPECT_EQ(candidate_threshold(kmax), kmin) << kmax;
}

TEST(SignCandidates, ListHoldsAtMost200AboveTheThresholdBestFirst) {
    FArray<int32_t, kScoreWords> KAAA;
    FArray<int32_t, 2, kMaxCandidates> K10;
    // n combinations above KMIN = 100 (distinct scores), the others exactly at KMIN.
    for (const auto& [n, held] : {std::pair{199, 199}, std::pair{200, 200}, std::pair{201, 200}}) {
        KAAA = {};
        K10 = {};
        for (int32_t I = 2; I <= 1025; ++I) KAAA(I) = 100;
        for (int32_t i = 0; i < n; ++i) KAAA(2 + 3 * i) = 1000 + i;
        ASSERT_EQ(collect_candidates(KAAA, 1025, 100, K10), held) << n;
        EXPECT_EQ(K10(1, 1), 1000 + n - 1);
        EXPECT_EQ(K10(2, 1), 2 + 3 * (n - 1));
        // With 201 the lowest of them (1000) fell out; the last held is the 200th best.
        EXPECT_EQ(K10(1, held), 1000 + n - held);
    }
}

TEST(SignCandidates, EqualScoresKeepTheOrderOfTheirIndexAndOnlyTheBest200Stay) {
    FArray<int32_t, kScoreWords> KAAA;
    FArray<int32_t, 2, kMaxCandidates> K10;
    std::vector<std::pair<int32_t, int32_t>> expected;  // (score, index)
    for (int32_t I = 2; I <= 1025; ++I) {
        KAAA(I) = ((I * 7919) % 97) - 30;  // many ties
        if (KAAA(I) > 0) expected.emplace_back(KAAA(I), I);
    }
    ASSERT_GT(expected.size(), 250u);
    std::stable_sort(expected.begin(), expected.end(), [](auto a, auto b) { return a.first > b.first; });
    expected.resize(200);
    ASSERT_EQ(collect_candidates(KAAA, 1025, 0, K10), 200);
    for (int32_t j = 1; j <= 200; ++j) {
        ASSERT_EQ(K10(1, j), expected[j - 1].first) << j;
        ASSERT_EQ(K10(2, j), expected[j - 1].second) << j;
    }
    // No score above the threshold: an empty list.
    EXPECT_EQ(collect_candidates(KAAA, 1025, 1000, K10), 0);
}

TEST(SignCandidates, DecodingReadsTheBitsFromSymbolOneDown) {
    FArray<int32_t, 10> KSY = {8, 4, 2, 1, 0, 0, 0, 0, 0, 0};
    FArray<int32_t, 10> KB;
    KB(5) = 77;
    decode_combination(0b1010, 90, 4, KSY, KB);
    EXPECT_EQ(KB(1), 270);
    EXPECT_EQ(KB(2), 90);
    EXPECT_EQ(KB(3), 270);
    EXPECT_EQ(KB(4), 90);
    EXPECT_EQ(KB(5), 77);
}

}  // namespace
}  // namespace tormex::analysis_sign_analysis_test

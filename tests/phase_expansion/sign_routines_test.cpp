// The transform of the sign-combination scores, the chain step and the combined reliability.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <random>
#include <vector>

#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "run_fixture.hpp"
#include "runtime/process_state.hpp"

namespace tormex::sign_routines_test {
namespace {

// The transform by its definition, sum over all i for every j.
std::vector<int64_t> walsh_by_definition(const std::vector<int32_t>& v) {
    const size_t M = v.size();
    std::vector<int64_t> out(M, 0);
    for (size_t j = 0; j < M; ++j)
        for (size_t i = 0; i < M; ++i) out[j] += (std::popcount(i & j) % 2 ? -1 : 1) * int64_t{v[i]};
    return out;
}

TEST(SignRoutines, TransformEqualsTheSumOverAllCombinations) {
    std::mt19937 rng(20261215);
    for (int32_t n = 0; n <= kMaxSignSymbols; ++n) {
        const int32_t M = 1 << n;
        // scores scaled as the caller does: the sum of their magnitudes at most 32001
        std::uniform_int_distribution<int32_t> pick(-32001 / M, 32001 / M);
        std::vector<int32_t> v(M);
        for (int32_t& x : v) x = pick(rng);
        FArray<int32_t, kScoreWords + 2> A;
        for (int32_t i = 1; i <= kScoreWords + 2; ++i) A(i) = -5555;
        A(1) = n;
        for (int32_t j = 0; j < M; ++j) A(2 + j) = v[j];
        SYMAN(A);
        const std::vector<int64_t> want = walsh_by_definition(v);
        EXPECT_EQ(A(1), n);
        for (int32_t j = 0; j < M; ++j) ASSERT_EQ(A(2 + j), want[j]) << "n " << n << " j " << j;
        for (int32_t i = M + 2; i <= kScoreWords + 2; ++i) ASSERT_EQ(A(i), -5555) << "n " << n << " word " << i;
        // The transform indexes the scores without a check of each word: in an array of exactly
        // 1 + 2^n words on the heap (where the test build's address checks see every word beyond
        // it) it gives the same.
        std::vector<int32_t> exact(static_cast<std::size_t>(1 + M));
        exact[0] = n;
        std::copy(v.begin(), v.end(), exact.begin() + 1);
        SYMAN(FSpan<int32_t>(exact.data(), 1 + M));
        for (int32_t j = 0; j < M; ++j) ASSERT_EQ(exact[static_cast<std::size_t>(1 + j)], want[j]) << "n " << n;
    }
}

TEST(SignRoutines, TransformOfOneAndTwoSymbols) {
    FArray<int32_t, 5> A = {1, 7, 3, 0, 0};
    SYMAN(A);
    EXPECT_EQ(A(2), 10);
    EXPECT_EQ(A(3), 4);
    FArray<int32_t, 5> B = {2, 1, 2, 4, 8};  // a, b, c, d
    SYMAN(B);
    EXPECT_EQ(B(2), 15);   // a + b + c + d
    EXPECT_EQ(B(3), -5);   // a - b + c - d
    EXPECT_EQ(B(4), -9);   // a + b - c - d
    EXPECT_EQ(B(5), 3);    // a - b - c + d
}

TEST(SignRoutines, TransformRefusesMoreSymbolsThanItsBoundOrThanTheArrayHolds) {
    FArray<int32_t, kScoreWords> A;
    A(1) = kMaxSignSymbols + 1;
    EXPECT_THROW(SYMAN(A), InternalError);
    A(1) = -1;
    EXPECT_THROW(SYMAN(A), InternalError);
    FArray<int32_t, 8> small;
    small(1) = 3;  // needs 1 + 8 words
    EXPECT_THROW(SYMAN(small), InternalError);
}

TEST(SignRoutines, ChainStepWithTwoVariablesAndWithOne) {
    reset_process_state();
    DiftbRecord& DIFTB = test::fresh_gelmor_run().DIFTB;
    DIFTB.INCA5 = 5;
    // one chain: entries 2 -> 5 -> 6 (links 3, 1, 0); entry 9 alone
    DIFTB.ITAB5(10 + 4) = 3;
    DIFTB.ITAB5(25 + 4) = 1;
    DIFTB.ITAB5(30 + 4) = 0;
    DIFTB.ITAB5(45 + 4) = 0;

    int32_t next = -1;
    EXPECT_EQ(IITAB5(DIFTB, 10, next), 3);
    EXPECT_EQ(next, 25);
    EXPECT_EQ(IITAB5(DIFTB, 30, next), 0);  // last entry: no step
    EXPECT_EQ(next, 30);

    // one variable: it moves, and the result is the link of the entry reached
    int32_t J = 10;
    EXPECT_EQ(IITAB5(DIFTB, J, J), 1);
    EXPECT_EQ(J, 25);
    EXPECT_EQ(IITAB5(DIFTB, J, J), 0);  // reached the last entry
    EXPECT_EQ(J, 30);
    EXPECT_EQ(IITAB5(DIFTB, J, J), 0);  // no next entry: stays
    EXPECT_EQ(J, 30);
    J = 45;
    EXPECT_EQ(IITAB5(DIFTB, J), 0);
    EXPECT_EQ(J, 45);
    J = 10;
    EXPECT_EQ(IITAB5(DIFTB, J), 1);
    EXPECT_EQ(J, 25);
}

TEST(SignRoutines, CombinedReliabilities) {
    struct Case {
        int32_t a, b, r;
    };
    const Case cases[] = {{3, 3, 0},   {3, 50, 1},  {5, 40, 3},   {10, 10, 0}, {20, 20, 10},
                          {30, 30, 18}, {50, 50, 27}, {50, 51, 25}, {51, 51, 25}, {2, 60, 2},
                          {1, 50, 0},   {100, 7, 7},  {10, 50, 8}};
    for (const Case& c : cases) {
        EXPECT_EQ(IALP(c.a, c.b), c.r) << c.a << " " << c.b;
        EXPECT_EQ(IALP(c.b, c.a), c.r) << c.b << " " << c.a;
    }
    // the table is read only inside its range, whatever the arguments (an index outside would
    // end the run)
    for (int32_t a = -5; a <= 120; ++a) {
        for (int32_t b = -5; b <= 120; ++b) {
            const int32_t r = IALP(a, b);
            if (std::max(a, b) < 51) {
                EXPECT_LE(r, std::max(0, std::min(a, b) - 2)) << a << " " << b;
            }
        }
    }
}

}  // namespace
}  // namespace tormex::sign_routines_test

// Factorization of the transform length: the factor tables entry for entry, and the lengths the
// transform refuses before any point moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fft_test_support.hpp"
#include "fourier/fft_complex.hpp"
#include "fourier/fft_hermitian.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::fft_factorization_test {
namespace {

using Ints = std::vector<int32_t>;

// The entries of a table up to and including its closing 0.
Ints closed_list(const FArray<int32_t, kFftTableSlots>& t) {
    Ints out;
    for (int32_t i = 1; i <= kFftTableSlots; ++i) {
        out.push_back(t(i));
        if (t(i) == 0) break;
    }
    return out;
}

struct FactorRow {
    int32_t PTS;
    Ints FACTOR;
    Ints SYM;
    int32_t PSYM;
    Ints UNSYM;
};

TEST(Srfp, FactorTableEntryForEntry) {
    const FactorRow rows[] = {
        {1, {0}, {0}, 1, {0}},
        {2, {2, 0}, {0}, 1, {0}},
        {4, {1, 4, 0}, {2, 2, 0}, 2, {0}},
        {6, {2, 3, 0}, {0}, 1, {2, 3, 0}},
        {8, {1, 4, 2, 0}, {2, 2, 2, 0}, 2, {0}},
        {12, {2, 3, 2, 0}, {2, 3, 2, 0}, 2, {0}},
        {30, {2, 3, 5, 0}, {0}, 1, {2, 3, 5, 0}},
        {32, {1, 4, 1, 4, 2, 0}, {2, 2, 2, 2, 2, 0}, 4, {0}},
        {60, {2, 3, 5, 2, 0}, {2, 15, 2, 0}, 2, {3, 5, 0}},
        {64, {1, 4, 1, 4, 1, 4, 0}, {2, 2, 2, 2, 2, 2, 0}, 8, {0}},
        {90, {3, 2, 5, 3, 0}, {3, 10, 3, 0}, 3, {2, 5, 0}},
        {96, {1, 4, 2, 3, 1, 4, 0}, {2, 2, 6, 2, 2, 0}, 4, {2, 3, 0}},
        {100, {5, 1, 4, 5, 0}, {5, 2, 2, 5, 0}, 10, {0}},
        {240, {1, 4, 3, 5, 1, 4, 0}, {2, 2, 15, 2, 2, 0}, 4, {3, 5, 0}},
        {250, {5, 2, 5, 5, 0}, {5, 10, 5, 0}, 5, {2, 5, 0}},
        {360, {3, 1, 4, 5, 2, 3, 0}, {3, 2, 10, 2, 3, 0}, 6, {2, 5, 0}},
        // single primes: one stage, nothing to reorder; a length of 0 is as empty as 1
        {3, {3, 0}, {0}, 1, {0}},
        {5, {5, 0}, {0}, 1, {0}},
        {0, {0}, {0}, 1, {0}},
        // 2^14: the most the tables hold, seven groups 1, 4
        {16384, {1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 1, 4, 0}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 0}, 128, {0}},
    };
    for (const FactorRow& r : rows) {
        FftFactors f;
        // tables full of leftovers: every call rewrites what it reports
        f.FACTOR.fill(9);
        f.SYM.fill(9);
        f.UNSYM.fill(9);
        f.PSYM = 77;
        SRFP(r.PTS, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
        EXPECT_EQ(closed_list(f.FACTOR), r.FACTOR) << "PTS " << r.PTS;
        EXPECT_EQ(closed_list(f.SYM), r.SYM) << "PTS " << r.PTS;
        EXPECT_EQ(f.PSYM, r.PSYM) << "PTS " << r.PTS;
        EXPECT_EQ(closed_list(f.UNSYM), r.UNSYM) << "PTS " << r.PTS;
    }
}

// For every accepted length the invariants of the tables hold.
TEST(Srfp, InvariantsForEveryLength) {
    for (int32_t n : test::lengths_235(3000)) {
        FftFactors f;
        SRFP(n, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
        int64_t product = 1;
        for (int32_t i = 1; f.FACTOR(i) != 0; ++i) product *= f.FACTOR(i);
        EXPECT_EQ(product, n) << n;
        Ints sym = closed_list(f.SYM);
        sym.pop_back();
        EXPECT_TRUE(std::equal(sym.begin(), sym.end(), sym.rbegin())) << n;
        int64_t unpaired = 1;
        const int32_t middle = n / (f.PSYM * f.PSYM);
        for (int32_t p : {2, 3, 5}) {
            if (middle % p == 0) unpaired *= p;
        }
        EXPECT_EQ(static_cast<int64_t>(f.PSYM) * f.PSYM * unpaired, n) << n;
    }
}

// A refused length ends the run through the error stop 200 of SRFP, and no point has moved.
TEST(Srfp, RefusedLengthsStopBeforeAnyPointMoves) {
    struct Case {
        int32_t n;
        bool hermitian;
    };
    // 7, 14 (after its factor 2 has been taken), 49; 32768 has 15 prime factors, one more than
    // the tables hold; the Hermitian transform asks before its own first step.
    const Case cases[] = {{7, false}, {14, false}, {49, false}, {32768, false}, {7, true}, {14, true}, {11, true}};
    for (const Case& c : cases) {
        reset_process_state();  // each case is a run of its own
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        const int32_t nsize = 2 * c.n;
        test::Interleaved work(nsize);
        for (int32_t w = 1; w <= nsize + 1; ++w) work.words(w) = static_cast<float>(w) * 0.25f;
        const std::vector<float> before(work.words.data(), work.words.data() + nsize + 1);
        const test::Dim D = test::record(nsize, 2, nsize, nsize, 2 * c.n);
        const int status = run_program([&] {
            WR24();
            SYSTB.PROGNM = "VOZO";
            if (c.hermitian) {
                HERMFT(work.X(), work.Y(), nsize, c.n, D);
            } else {
                CMPLFT(work.X(), work.Y(), nsize, c.n, D);
            }
        });
        EXPECT_EQ(status, kExitErrorStop) << c.n;
        const std::vector<std::string> report = test::read_lines(dir.path() / "qmstop");
        ASSERT_GE(report.size(), 4u) << c.n << console.output();
        EXPECT_EQ(report[2], " ERROR STOP IN VOZO" + std::string(21, ' ') + "MODULE SRFP") << c.n;
        EXPECT_EQ(report[3], " ERROR NUMBER   200") << c.n;
        const std::vector<float> after(work.words.data(), work.words.data() + nsize + 1);
        EXPECT_EQ(after, before) << c.n << (c.hermitian ? " HERMFT" : " CMPLFT");
    }
}

}  // namespace
}  // namespace tormex::fft_factorization_test

// The transform of the sign analysis (SYMAN) against the direct evaluation of every sign
// combination: for each of the 2^n combinations j the sum over all 2^n scores i of
// (-1)^popcount(i & j) * score(i), O(4^n) against the transform's O(n 2^n). The scores are
// scaled as the analysis scales them (the sum of their magnitudes at most 32001) and both give
// the same figures, checked for every n before any timing; n runs to 10, the bound of the
// analysis.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_compare.hpp"
#include "phase_expansion/sign_routines.hpp"
#include "runtime/farray.hpp"

namespace {

using tormex::FArray;
using tormex::kMaxSignSymbols;
using tormex::kScoreWords;

// Scores of the 2^n combinations of n symbols, scaled to a magnitude sum of at most 32001.
std::vector<int32_t> scores(int32_t n) {
    std::mt19937 rng(1000 + static_cast<unsigned>(n));
    std::uniform_int_distribution<int32_t> raw(-1000, 1000);
    std::vector<int32_t> v(static_cast<std::size_t>(1) << n);
    int64_t total = 0;
    for (int32_t& x : v) {
        x = raw(rng);
        total += x < 0 ? -x : x;
    }
    if (total > 0)
        for (int32_t& x : v) x = static_cast<int32_t>(int64_t{x} * 32001 / total);
    return v;
}

// The transform in the score array of the analysis (n in word 1).
void transform(FArray<int32_t, kScoreWords>& A, const std::vector<int32_t>& v, int32_t n) {
    A(1) = n;
    for (std::size_t j = 0; j < v.size(); ++j) A(2 + static_cast<int32_t>(j)) = v[j];
    tormex::SYMAN(A);
}

// Every combination summed directly.
void direct(std::vector<int32_t>& out, const std::vector<int32_t>& v) {
    const std::size_t M = v.size();
    out.assign(M, 0);
    for (std::size_t j = 0; j < M; ++j) {
        int32_t sum = 0;
        for (std::size_t i = 0; i < M; ++i) sum += (std::popcount(i & j) & 1) ? -v[i] : v[i];
        out[j] = sum;
    }
}

bool same_figures(int32_t n) {
    const std::vector<int32_t> v = scores(n);
    FArray<int32_t, kScoreWords> A;
    transform(A, v, n);
    std::vector<int32_t> d;
    direct(d, v);
    for (std::size_t j = 0; j < v.size(); ++j) {
        if (A(2 + static_cast<int32_t>(j)) != d[j]) {
            std::printf("n = %d: combination %zu: transform %d, direct %d\n", n, j, A(2 + static_cast<int32_t>(j)), d[j]);
            return false;
        }
    }
    return true;
}

void BM_SignTransform(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::vector<int32_t> v = scores(n);
    FArray<int32_t, kScoreWords> A;
    for (auto _ : state) {
        transform(A, v, n);
        benchmark::DoNotOptimize(A);
    }
    state.counters["combinations"] = static_cast<double>(v.size());
}
BENCHMARK(BM_SignTransform)->DenseRange(0, kMaxSignSymbols, 1);

void BM_SignDirect(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    const std::vector<int32_t> v = scores(n);
    std::vector<int32_t> out;
    for (auto _ : state) {
        direct(out, v);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["combinations"] = static_cast<double>(v.size());
}
BENCHMARK(BM_SignDirect)->DenseRange(0, kMaxSignSymbols, 1);

}  // namespace

int main(int argc, char** argv) {
    for (int32_t n = 0; n <= kMaxSignSymbols; ++n) {
        if (!same_figures(n)) return 1;
    }
    std::printf("transform and direct sums agree for n = 0..%d\n", kMaxSignSymbols);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // a batch per round, so that the transform's microseconds stand well above the clock's step
    constexpr int kBatch = 100;
    const std::vector<int32_t> v = scores(kMaxSignSymbols);
    FArray<int32_t, kScoreWords> A;
    std::vector<int32_t> out;
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "sign analysis n=10",
        "SYMAN: in-place integer Walsh-Hadamard transform of the 1024 scores of 10 symbols, " +
            std::to_string(kBatch) + " times",
        "every combination summed directly over all 1024 scores (O(4^n)), " + std::to_string(kBatch) +
            " times; same figures",
        11,
        [&] {
            return tormex::bench::wall_seconds([&] {
                for (int i = 0; i < kBatch; ++i) {
                    transform(A, v, kMaxSignSymbols);
                    benchmark::DoNotOptimize(A);
                }
            });
        },
        [&] {
            return tormex::bench::wall_seconds([&] {
                for (int i = 0; i < kBatch; ++i) {
                    direct(out, v);
                    benchmark::DoNotOptimize(out.data());
                }
            });
        });
    tormex::bench::print(c);
    benchmark::Shutdown();
    return 0;
}

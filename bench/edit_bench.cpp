// The fixed-point edit of listing lines against the C library's "%*.*f" for the same million
// values in the same run, and the exact expansion it falls back on for halves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kernel/fortran_edit.hpp"

namespace {

constexpr int kValues = 1000000;
constexpr int kWidth = 10;
constexpr int kDecimals = 4;

// What listings print: coordinates, amplitudes, R values and differences over several decades,
// single precision like the records they come from.
const std::vector<float>& listing_values() {
    static const std::vector<float> values = [] {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
        std::uniform_int_distribution<int> decade(-3, 3);
        std::vector<float> v(kValues);
        for (float& x : v) x = mantissa(rng) * std::pow(10.0f, static_cast<float>(decade(rng)));
        return v;
    }();
    return values;
}

void BM_edit_F(benchmark::State& state) {
    const std::vector<float>& values = listing_values();
    for (auto _ : state) {
        for (float v : values) {
            std::string s = tormex::edit_F(v, kWidth, kDecimals);
            benchmark::DoNotOptimize(s.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_edit_F)->Unit(benchmark::kMillisecond);

void BM_snprintf(benchmark::State& state) {
    const std::vector<float>& values = listing_values();
    char buf[64];
    for (auto _ : state) {
        for (float v : values) {
            std::snprintf(buf, sizeof buf, "%*.*f", kWidth, kDecimals, static_cast<double>(v));
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_snprintf)->Unit(benchmark::kMillisecond);

void BM_edit_F_exact(benchmark::State& state) {
    const std::vector<float>& values = listing_values();
    for (auto _ : state) {
        for (float v : values) {
            std::string s = tormex::edit_F_exact(v, kWidth, kDecimals);
            benchmark::DoNotOptimize(s.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_edit_F_exact)->Unit(benchmark::kMillisecond)->Iterations(2);

// Both over the same values, alternating, so that a drift of the machine touches both alike:
// the counter "ratio" is the time of edit_F over the time of snprintf.
void BM_edit_F_over_snprintf(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const std::vector<float>& values = listing_values();
    char buf[64];
    double edit_s = 0.0, printf_s = 0.0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (float v : values) {
            std::string s = tormex::edit_F(v, kWidth, kDecimals);
            benchmark::DoNotOptimize(s.data());
        }
        const auto t1 = clock::now();
        for (float v : values) {
            std::snprintf(buf, sizeof buf, "%*.*f", kWidth, kDecimals, static_cast<double>(v));
            benchmark::DoNotOptimize(buf);
        }
        const auto t2 = clock::now();
        edit_s += std::chrono::duration<double>(t1 - t0).count();
        printf_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["edit_F_ms"] = 1e3 * edit_s / static_cast<double>(state.iterations());
    state.counters["snprintf_ms"] = 1e3 * printf_s / static_cast<double>(state.iterations());
    state.counters["ratio"] = edit_s / printf_s;
}
BENCHMARK(BM_edit_F_over_snprintf)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

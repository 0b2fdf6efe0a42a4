// The fixed-point edit of listing lines against the C library's "%*.*f" for the same million
// values in the same run (and in alternating rounds on the wall clock for the comparison), and
// the exact expansion it falls back on for halves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_compare.hpp"
#include "runtime/fortran_edit.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const std::vector<float>& values = listing_values();
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "fixed-point edit", "edit_F(v, 10, 4) of 1e6 listing values (std::string each)",
        "snprintf(\"%*.*f\", 10, 4) of the same values into a buffer", 11,
        [&] {
            return tormex::bench::wall_seconds([&] {
                for (float v : values) {
                    std::string s = tormex::edit_F(v, kWidth, kDecimals);
                    benchmark::DoNotOptimize(s.data());
                }
            });
        },
        [&] {
            char buf[64];
            return tormex::bench::wall_seconds([&] {
                for (float v : values) {
                    std::snprintf(buf, sizeof buf, "%*.*f", kWidth, kDecimals, static_cast<double>(v));
                    benchmark::DoNotOptimize(buf);
                }
            });
        });
    tormex::bench::print(c);
    benchmark::Shutdown();
    return 0;
}

// A structure-factor-like sum through the checked views against the same loop over raw float
// arrays: for each of N reflections, the sum over M atoms of cos(2 pi (h x + k y + l z)) *
// occupancy, reading the atom table ATXYZ(10, NAT) by name (AtomSites). In the release build the
// views cost nothing: both must take the same time (compared in alternating rounds on the wall
// clock).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_compare.hpp"
#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace {

using tormex::ConstAtomSites;
using tormex::FArray;
using tormex::FSpan2;
using tormex::HArray;

constexpr int kAtoms = 200;
constexpr int kReflections = 5000;
constexpr float kTwoPi = 6.2831853f;

// Rows of an atom record: x, y, z, occupancy, then the displacement terms.
struct Model {
    FArray<float, 10, kAtoms> ATXYZ;
    HArray<int32_t, 2> IHKL{3, kReflections};
    std::vector<float> raw_atoms = std::vector<float>(10 * kAtoms);
    std::vector<int32_t> raw_hkl = std::vector<int32_t>(3 * kReflections);

    Model() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> frac(0.0f, 1.0f);
        std::uniform_int_distribution<int32_t> index(-20, 20);
        for (int32_t j = 1; j <= kAtoms; ++j) {
            // an occupancy from 0.5 to 1, every other value from 0 to 1
            const tormex::FSpan<float> p = tormex::AtomSites(ATXYZ).params(j);
            for (int32_t i = 1; i <= tormex::kAtomParams; ++i) {
                p(i) = i == static_cast<int32_t>(tormex::AtomParam::occupancy) ? 0.5f + 0.5f * frac(rng) : frac(rng);
            }
        }
        for (int32_t r = 1; r <= kReflections; ++r) {
            for (int32_t i = 1; i <= 3; ++i) IHKL(i, r) = index(rng);
        }
        for (int32_t j = 1; j <= kAtoms; ++j) {
            const tormex::FSpan<const float> p = tormex::ConstAtomSites(ATXYZ).params(j);
            for (int32_t i = 1; i <= tormex::kAtomParams; ++i) raw_atoms[static_cast<std::size_t>((j - 1) * 10 + (i - 1))] = p(i);
        }
        for (int32_t r = 1; r <= kReflections; ++r) {
            for (int32_t i = 1; i <= 3; ++i) raw_hkl[static_cast<std::size_t>((r - 1) * 3 + (i - 1))] = IHKL(i, r);
        }
    }
};

const Model& model() {
    static const Model m;
    return m;
}

// The sum as a routine of the system writes it: the tables arrive as views, the atoms read by name.
float structure_factor_sum(ConstAtomSites ATXYZ, int32_t NAT, FSpan2<const int32_t> IHKL, int32_t NREF) {
    float total = 0.0f;
    for (int32_t r = 1; r <= NREF; ++r) {
        const float h = static_cast<float>(IHKL(1, r));
        const float k = static_cast<float>(IHKL(2, r));
        const float l = static_cast<float>(IHKL(3, r));
        float sum = 0.0f;
        for (int32_t j = 1; j <= NAT; ++j) {
            sum += std::cos(kTwoPi * (h * ATXYZ.x(j) + k * ATXYZ.y(j) + l * ATXYZ.z(j))) * ATXYZ.occupancy(j);
        }
        total += sum;
    }
    return total;
}

// The same over raw arrays with the index arithmetic written out.
float structure_factor_sum_raw(const float* atoms, int nat, const int32_t* hkl, int nref) {
    float total = 0.0f;
    for (int r = 0; r < nref; ++r) {
        const float h = static_cast<float>(hkl[3 * r]);
        const float k = static_cast<float>(hkl[3 * r + 1]);
        const float l = static_cast<float>(hkl[3 * r + 2]);
        float sum = 0.0f;
        for (int j = 0; j < nat; ++j) {
            const float* a = atoms + 10 * j;
            sum += std::cos(kTwoPi * (h * a[0] + k * a[1] + l * a[2])) * a[3];
        }
        total += sum;
    }
    return total;
}

void BM_structure_factor_views(benchmark::State& state) {
    const Model& m = model();
    const ConstAtomSites atoms = m.ATXYZ;
    const FSpan2<const int32_t> hkl(m.IHKL.flat(), 3);
    for (auto _ : state) benchmark::DoNotOptimize(structure_factor_sum(atoms, kAtoms, hkl, kReflections));
    state.SetItemsProcessed(state.iterations() * kAtoms * kReflections);
}
BENCHMARK(BM_structure_factor_views)->Unit(benchmark::kMillisecond);

void BM_structure_factor_raw(benchmark::State& state) {
    const Model& m = model();
    for (auto _ : state) {
        benchmark::DoNotOptimize(structure_factor_sum_raw(m.raw_atoms.data(), kAtoms, m.raw_hkl.data(), kReflections));
    }
    state.SetItemsProcessed(state.iterations() * kAtoms * kReflections);
}
BENCHMARK(BM_structure_factor_raw)->Unit(benchmark::kMillisecond);

// Both give the same sum: the two loops do the same arithmetic in the same order.
void BM_structure_factor_check(benchmark::State& state) {
    const Model& m = model();
    const ConstAtomSites atoms = m.ATXYZ;
    const FSpan2<const int32_t> hkl(m.IHKL.flat(), 3);
    float a = 0.0f, b = 0.0f;
    for (auto _ : state) {
        a = structure_factor_sum(atoms, kAtoms, hkl, 50);
        b = structure_factor_sum_raw(m.raw_atoms.data(), kAtoms, m.raw_hkl.data(), 50);
    }
    if (a != b) state.SkipWithError("the view and the raw loop disagree");
}
BENCHMARK(BM_structure_factor_check)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Model& m = model();
    const ConstAtomSites atoms = m.ATXYZ;
    const FSpan2<const int32_t> hkl(m.IHKL.flat(), 3);
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "array views", "cosine sum of 5000 reflections x 200 atoms through AtomSites and FSpan2 views (checks off in Release)",
        "the same loop over raw float arrays", 11,
        [&] {
            return tormex::bench::wall_seconds(
                [&] { benchmark::DoNotOptimize(structure_factor_sum(atoms, kAtoms, hkl, kReflections)); });
        },
        [&] {
            return tormex::bench::wall_seconds([&] {
                benchmark::DoNotOptimize(structure_factor_sum_raw(m.raw_atoms.data(), kAtoms, m.raw_hkl.data(), kReflections));
            });
        });
    tormex::bench::print(c);
    benchmark::Shutdown();
    return 0;
}

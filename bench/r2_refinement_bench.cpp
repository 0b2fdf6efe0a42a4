// The per-reflection sums of the R2 refinement (one structure factor of the list plus the nine
// alternatives of every atom, by exchanging each atom's share) beside the direct way of getting the
// same structure factors, one full structure-factor sum of the list for every alternative of every
// atom, in alternating rounds on the wall clock. The calculation chain's plain structure-factor sum
// of the list is timed beside them as the cost the refinement adds to (less work, not a peer).
//
// A synthetic acentric model of 60 atoms in P2_12_12_1 (four operators), three atom types.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench_compare.hpp"
#include "calculation/structure_factor.hpp"
#include "interpretation/r2_refinement.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/farray.hpp"

using namespace tormex;

namespace {

constexpr int32_t kNat = 60;

struct Setup {
    FArray<float, 12500> SICO;
    FArray<float, 10, kNat> ATXYZ;
    FArray<int32_t, kNat> ITAT, ITAT1, ITAT3;
    FArray<float, 3, 24> HKLX;
    FArray<float, 24> ADTRIG;
    FArray<float, 10> FFF;
    FArray<float, 13, 10> SFAC;
    FArray<float, 9> EXPB9;
    Setup() {
        SICOT(SICO, 12500);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        const AtomSites sites = ATXYZ;
        for (int32_t I = 1; I <= kNat; ++I) {
            for (int p = 1; p <= 3; ++p) sites.coord(p, I) = u(rng);
            sites.occupancy(I) = 1.0f;
            sites.b(I) = 2.0f + u(rng);
            sites.set_isotropic(I);
            ITAT(I) = 1 + I % 3;
            ITAT1(I) = ITAT(I) < 3 ? ITAT(I) + 1 : 0;
            ITAT3(I) = ITAT(I) > 1 ? ITAT(I) - 1 : 0;
        }
        // h k l = 3 5 7 and its images under x,y,z; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; x+1/2,-y+1/2,-z.
        const int s[4][3] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
        const float hkl[3] = {3, 5, 7};
        for (int j = 1; j <= 4; ++j)
            for (int p = 1; p <= 3; ++p) HKLX(p, j) = static_cast<float>(s[j - 1][p - 1]) * hkl[p - 1];
        ADTRIG(2) = 0.5f * (3 + 7);
        ADTRIG(3) = 0.5f * (5 + 7);
        ADTRIG(4) = 0.5f * (3 + 5);
        FFF(1) = 0.9f;
        FFF(2) = 0.7f;
        FFF(3) = 0.6f;
        for (int k = 1; k <= 9; ++k) EXPB9(k) = 1.0f + 0.01f * static_cast<float>(k - 5);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

R2Model model(Setup& s) {
    R2Model m;
    m.sites = s.ATXYZ;
    m.ITAT = s.ITAT;
    m.ITAT1 = s.ITAT1;
    m.ITAT3 = s.ITAT3;
    m.NAT = kNat;
    m.NSYMM = 4;
    m.acentric = true;
    m.SICO = s.SICO;
    return m;
}

R2Reflection reflection(Setup& s) {
    R2Reflection r;
    r.HKLX = s.HKLX;
    r.ADTRIG = s.ADTRIG;
    r.FFF = s.FFF;
    r.STL2 = 0.09f;
    r.EOBS2 = 1.1f;
    r.Q5 = 0.9f;
    r.Q4 = 1.0f / 0.9f;
    r.EXPB9 = s.EXPB9;
    return r;
}

void BM_R2ReflectionSums(benchmark::State& state) {
    Setup& s = setup();
    R2Model m = model(s);
    R2Reflection r = reflection(s);
    R2Work w(kNat);
    R2Sums sums(kNat);
    for (auto _ : state) {
        r2_reflection(m, r, w, sums);
        benchmark::DoNotOptimize(sums.SUMEC4);
    }
}
BENCHMARK(BM_R2ReflectionSums);

ReflectionTerms terms(Setup& s) {
    ReflectionTerms r;
    r.HKLX = s.HKLX;
    r.ADTRIG = s.ADTRIG;
    r.NSYMM = 4;
    r.centric = false;
    r.FFF = s.FFF;
    r.SFAC = s.SFAC;
    r.STL2 = 0.09f;
    r.SICO = s.SICO;
    return r;
}

void BM_PlainStructureFactorPeer(benchmark::State& state) {
    Setup& s = setup();
    const ReflectionTerms r = terms(s);
    for (auto _ : state) {
        float FAP = 0, FBP = 0;
        sum_individual(s.ATXYZ, s.ITAT, kNat, r, FAP, FBP);
        benchmark::DoNotOptimize(FAP);
        benchmark::DoNotOptimize(FBP);
    }
}
BENCHMARK(BM_PlainStructureFactorPeer);

// One full sum of the list per alternative (type and B of one atom changed).
double direct_alternatives(Setup& s, const ReflectionTerms& r, FArray<float, 10, kNat>& changed,
                           FArray<int32_t, kNat>& types) {
    double total = 0;
    const ConstAtomSites sites = s.ATXYZ;
    const AtomSites trial = changed;
    for (int32_t I = 1; I <= kNat; ++I) {
        const int32_t alt[3] = {s.ITAT1(I), s.ITAT(I), s.ITAT3(I)};
        for (int M = 0; M < 3; ++M) {
            if (alt[M] == 0) continue;
            types(I) = alt[M];
            for (int L = -1; L <= 1; ++L) {
                trial.b(I) = sites.b(I) + 0.75f * static_cast<float>(L);
                float FAP = 0, FBP = 0;
                sum_individual(changed, types, kNat, r, FAP, FBP);
                total += static_cast<double>(FAP) * FAP + static_cast<double>(FBP) * FBP;
            }
        }
        types(I) = s.ITAT(I);
        trial.b(I) = sites.b(I);
    }
    return total;
}

void BM_DirectAlternativesPeer(benchmark::State& state) {
    Setup& s = setup();
    const ReflectionTerms r = terms(s);
    FArray<float, 10, kNat> changed = s.ATXYZ;
    FArray<int32_t, kNat> types = s.ITAT;
    for (auto _ : state) benchmark::DoNotOptimize(direct_alternatives(s, r, changed, types));
}
BENCHMARK(BM_DirectAlternativesPeer);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Setup& s = setup();
    R2Model m = model(s);
    R2Reflection refl = reflection(s);
    R2Work w(kNat);
    R2Sums sums(kNat);
    const ReflectionTerms r = terms(s);
    FArray<float, 10, kNat> changed = s.ATXYZ;
    FArray<int32_t, kNat> types = s.ITAT;
    constexpr int kRepeat = 200;
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "R2 refinement sums", "r2_reflection: F of the 60-atom list and of the 9 alternatives of every atom, one reflection",
        "one full structure-factor sum (sum_individual) per alternative of every atom, same reflection", 21,
        [&] {
            return tormex::bench::wall_seconds([&] {
                       for (int k = 0; k < kRepeat; ++k) {
                           r2_reflection(m, refl, w, sums);
                           benchmark::DoNotOptimize(sums.SUMEC4);
                       }
                   }) /
                   kRepeat;
        },
        [&] {
            return tormex::bench::wall_seconds([&] {
                       for (int k = 0; k < kRepeat; ++k) benchmark::DoNotOptimize(direct_alternatives(s, r, changed, types));
                   }) /
                   kRepeat;
        });
    tormex::bench::print(c);
    benchmark::Shutdown();
    return 0;
}

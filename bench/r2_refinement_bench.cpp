// The per-reflection sums of the R2 refinement (one structure factor of the list plus the nine
// alternatives of every atom, by exchanging each atom's share) beside the direct way of getting the
// same structure factors, one full structure-factor sum of the list for every alternative of every
// atom, in alternating rounds on the wall clock. The calculation chain's plain structure-factor sum
// of the list is timed beside them as the cost the refinement adds to (less work, not a peer).
//
// A synthetic acentric model of 60 atoms in P2_12_12_1 (four operators), three atom types.
//
// Then the same on a real structure (gaal-p21c: its published model, 10 786 unique reflections in
// P2_1/c, tables and store from a real FCALC job run in-process in a temporary folder): the
// refinement's pass, per stored reflection the steps the pass takes before its sums (grid position,
// normalisation, form factors, equivalents, translation phases, the B-step factors) and
// r2_reflection, beside the plain structure-factor pass of the same reflections and model (the
// same steps before the sum, then sum_individual): the cost the refinement adds to, per
// reflection and atom. Both passes sum through the engine's atom loop; the refinement's pass adds
// the exchange of every atom's share for its nine alternatives. The ratio of the two passes is
// reported in wall-clock time and in the thread's own CPU time (steadier on a shared machine), with
// a digest of the pass's sums that two builds can be checked against.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_fcalc_job.hpp"
#include "calculation/structure_factor.hpp"
#include "interpretation/r2_refinement.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/console.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;

using namespace tormex;

namespace {

constexpr int32_t kNat = 60;

struct Setup {
    FArray<float, SineTable::kSize> SICO;
    FArray<float, 10, kNat> ATXYZ;
    FArray<int32_t, kNat> ITAT, ITAT1, ITAT3;
    FArray<float, 3, 24> HKLX;
    FArray<float, 24> ADTRIG;
    FArray<float, 10> FFF;
    FArray<float, 13, 10> SFAC;
    FArray<float, 9> EXPB9;
    Setup() {
        SineTable::fill(SICO);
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
    return m;
}

R2Reflection reflection(Setup& s) {
    R2Reflection r;
    r.EOBS2 = 1.1f;
    r.Q5 = 0.9f;
    r.Q4 = 1.0f / 0.9f;
    r.EXPB9 = s.EXPB9;
    return r;
}

ReflectionTerms terms(Setup& s);

void BM_R2ReflectionSums(benchmark::State& state) {
    Setup& s = setup();
    R2Model m = model(s);
    R2Reflection r = reflection(s);
    const PreparedReflection p = prepare_reflection(terms(s));
    R2Work w(m);
    R2Sums sums(kNat);
    for (auto _ : state) {
        r2_reflection(m, p, r, w, sums);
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

// ---- The real structure ----------------------------------------------------------------------

const char* const kFolder = "gaal-p21c";
const char* const kCode = "GAAL";

using bench::data_dir;

using bench::Stored;

// The model as the refinement takes it (every atom isotropic with its B), its trial types from
// the neighbours of the cell contents, and the trial factors of the overall B.
struct RealModel {
    std::vector<Stored> stored;
    int32_t nat = 0;
    HArray<float, 2> atxyz;
    HArray<int32_t, 1> ITAT1, ITAT3;
    HArray<float, 2> EXPB9;
    float DELB = 0.0f;
    int32_t ISMAX = 2;
    R2Model m;

    void set_up() {
        nat = XDATX.NAT;
        atxyz = HArray<float, 2>(10, nat);
        const AtomSites sites = atxyz;
        for (int32_t I = 1; I <= nat; ++I) {
            for (int32_t c = 1; c <= 10; ++c) atxyz(c, I) = ATOMX.ATXYZ(c, I);
            sites.set_isotropic(I);
        }
        // Cell-content elements by falling atomic number, as the interpretation lists them.
        FArray<int32_t, 10> NCELLZ;
        std::vector<int32_t> z;
        for (int32_t J = 1; J <= CRYSA.NTYPE; ++J) z.push_back(CRYSA.IZTYPE(J));
        std::sort(z.rbegin(), z.rend());
        for (std::size_t n = 0; n < z.size() && n < 10; ++n) NCELLZ(static_cast<int32_t>(n) + 1) = z[n];
        FArray<int32_t, 10> NCELL1, NCELL3, IZTYP1, IZTYP3;
        neighbour_atomic_numbers(NCELLZ, NCELL1, NCELL3);
        for (int32_t J = 1; J <= CRYSA.NTYPE; ++J) {
            for (int32_t M = 1; M <= 10; ++M) {
                if (NCELLZ(M) == CRYSA.IZTYPE(J)) {
                    IZTYP1(J) = NCELL1(M);
                    IZTYP3(J) = NCELL3(M);
                    break;
                }
            }
        }
        ITAT1 = HArray<int32_t, 1>(nat);
        ITAT3 = HArray<int32_t, 1>(nat);
        trial_types(ATOMX.IZAT, ATOMX.ITAT, nat, CRYSA.IZTYPE, CRYSA.NTYPE, IZTYP1, IZTYP3, ITAT1, ITAT3);
        EXPB9 = HArray<float, 2>(9, kTableSteps);
        ISMAX = INT(400.0f * XDATX.STLMAX + 0.0001f) + 2;
        if (ISMAX > kTableSteps) ISMAX = kTableSteps;
        for (int32_t i = 1; i <= ISMAX; ++i) {
            const float s = static_cast<float>(i - 1) * 0.0025f;
            for (int32_t k = 1; k <= 9; ++k) EXPB9(k, i) = std::exp(-static_cast<float>(k - 5) * 0.03f * XDATX.BP * s * s);
        }
        DELB = std::min(0.25f * XDATX.BP, 2.0f);
        m.sites = atxyz;
        m.ITAT = ATOMX.ITAT;
        m.ITAT1 = ITAT1;
        m.ITAT3 = ITAT3;
        m.NAT = nat;
        m.BSYMCL = CRYSA.ASYMCL * CRYSA.ASYMCL;
    }
};

RealModel real;

// Per reflection the step both passes take before their sums: the reflection's own indices into
// column 1 of HKLX (the engine fills the others).
void load_indices(const Stored& s, FArray<float, 3, 24>& hklx) {
    hklx(1, 1) = s.h;
    hklx(2, 1) = s.k;
    hklx(3, 1) = s.l;
}

// The refinement's pass: normalised |Eo|^2 and form factors, the B-step factors, the sums.
double r2_pass(R2Work& w, R2Sums& sums) {
    FArray<float, 3, 24> hklx;
    PreparedReflection terms(FCALX.SICO);
    terms.centric = CRYSA.ICENT != 1;
    for (const Stored& s : real.stored) {
        if (!inside_tables(s.stl, real.ISMAX)) continue;
        const GridPosition g = grid_position(s.stl);
        const float gnorm = std::sqrt(FCALX.SUMF2(g.ISS)) * std::exp(-XDATX.BP * s.stl2);
        if (!(gnorm > 0.0f)) continue;
        const float eo = XDATX.SCALE * s.fo / gnorm;
        for (int32_t J = 1; J <= CRYSA.NTYPE; ++J) {
            terms.f(J) = (FCALX.FF(g.IS, J) + g.STLDEL * (FCALX.FF(g.IS + 1, J) - FCALX.FF(g.IS, J))) / gnorm;
        }
        const float q5 = std::exp(-real.DELB * s.stl2);
        terms.STL2 = s.stl2;
        load_indices(s, hklx);
        operator_terms(hklx.col(1), hklx, terms);
        R2Reflection r;
        r.EOBS2 = eo * eo;
        r.Q5 = q5;
        r.Q4 = 1.0f / q5;
        r.EXPB9 = real.EXPB9.col(g.ISS);
        r2_reflection(real.m, terms, r, w, sums);
    }
    return sums.SUMEC4;
}

// The plain structure-factor pass of the same reflections and model, on the engine's terms.
float plain_pass() {
    FArray<float, 3, 24> hklx;
    float sum = 0.0f;
    for (const Stored& s : real.stored) {
        if (!inside_tables(s.stl, real.ISMAX)) continue;
        load_indices(s, hklx);
        GridPosition g;
        const PreparedReflection r = reflection_terms(hklx.col(1), s.stl, s.stl2, CRYSA.ICENT == 2, g, hklx);
        float fap = 0.0f, fbp = 0.0f;
        sum_individual(real.atxyz, ATOMX.ITAT, real.nat, r, fap, fbp);
        sum += fap * fap + fbp * fbp;
    }
    return sum;
}

// The CPU time of the calling thread that f takes.
template <class F>
double thread_cpu_seconds(F&& f) {
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
}

// The real-structure comparison; false when the data or the job are missing.
bool compare_on_real_structure() {
    if (!fs::exists(data_dir() / kFolder)) {
        std::printf("the shared data folder is absent: no real structure measured\n");
        return true;
    }
    const fs::path work = fs::temp_directory_path() / ("tormex-r2-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    install_program_tables();
    const bool ok = bench::run_fcalc_job(kFolder, kCode, real.stored);
    if (!ok) {
        std::printf("the FCALC job of %s did not end normally (see %s)\n", kFolder, work.c_str());
        return false;
    }
    real.set_up();
    R2Work w(real.m);
    {
        // A digest of every sum of one pass, so that runs of two builds can be checked to agree.
        R2Sums sums(real.nat);
        r2_pass(w, sums);
        std::uint64_t h = 1469598103934665603ull;
        auto add = [&h](const void* p, std::size_t n) {
            for (std::size_t b = 0; b < n; ++b) h = (h ^ static_cast<const unsigned char*>(p)[b]) * 1099511628211ull;
        };
        for (int32_t I = 1; I <= real.nat; ++I)
            for (int32_t M = 1; M <= 3; ++M)
                for (int32_t L = 1; L <= 3; ++L) {
                    add(&sums.ECI22(L, M, I), sizeof(double));
                    add(&sums.ECI4(L, M, I), sizeof(double));
                }
        for (double v : {sums.SUMTR1, sums.SUMTR2, sums.SUMTR3, sums.SUMEO4, sums.SUMEC4, sums.SUMEE4}) add(&v, sizeof v);
        for (double v : sums.SK) add(&v, sizeof v);
        std::printf("R2 sums of one pass over gaal-p21c: %d reflections, digest %016llx\n", sums.NREFL,
                    static_cast<unsigned long long>(h));
    }
    std::size_t inside = 0;
    for (const Stored& s : real.stored) inside += inside_tables(s.stl, real.ISMAX) ? 1 : 0;
    const std::string work_text = std::to_string(inside) + " reflections x " + std::to_string(real.nat) +
                                  " atoms x " + std::to_string(CRYSA.NSYMM) + " operators";
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "R2 refinement pass gaal-p21c",
        "the R2 refinement's pass: F of the list and of the 9 alternatives of every atom, R2 sums, " + work_text,
        "the plain structure-factor pass of the same reflections and model (F only)", 21,
        [&] {
            R2Sums sums(real.nat);
            return tormex::bench::wall_seconds([&] { benchmark::DoNotOptimize(r2_pass(w, sums)); });
        },
        [&] { return tormex::bench::wall_seconds([&] { benchmark::DoNotOptimize(plain_pass()); }); });
    tormex::bench::print(c);
    const double terms = static_cast<double>(inside) * real.nat;
    std::printf("  (per reflection x atom: R2 pass %.3f ns, plain pass %.3f ns)\n", c.ours_median() * 1e9 / terms,
                c.peer_median() * 1e9 / terms);
    // On a machine shared with other work the wall clock also counts the time the process waits;
    // the time the thread itself ran, and the ratio of each round's two passes, are steadier.
    const tormex::bench::Comparison cpu = tormex::bench::interleave(
        "", "", "", 41,
        [&] {
            R2Sums sums(real.nat);
            return thread_cpu_seconds([&] { benchmark::DoNotOptimize(r2_pass(w, sums)); });
        },
        [&] { return thread_cpu_seconds([&] { benchmark::DoNotOptimize(plain_pass()); }); });
    std::printf("R2 refinement pass gaal-p21c, thread CPU time, %zu alternating rounds: R2 pass %s, plain pass %s\n",
                cpu.ours_s.size(), tormex::bench::time_text(cpu.ours_median()).c_str(),
                tormex::bench::time_text(cpu.peer_median()).c_str());
    std::vector<double> paired;
    for (std::size_t k = 0; k < cpu.ours_s.size() && k < cpu.peer_s.size(); ++k) {
        if (cpu.peer_s[k] > 0.0) paired.push_back(cpu.ours_s[k] / cpu.peer_s[k]);
    }
    std::printf("R2 refinement pass / plain pass (goal at most 1.3): wall %.3f, thread CPU %.3f, "
                "median of the rounds' own ratios %.3f\n",
                c.ratio(), cpu.ratio(), tormex::bench::median(paired));
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(work, ec);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // --real-only: the comparison on the real structure alone.
    if (argc > 1 && std::string(argv[1]) == "--real-only") {
        const bool ok = compare_on_real_structure();
        benchmark::Shutdown();
        return ok ? 0 : 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    Setup& s = setup();
    R2Model m = model(s);
    R2Reflection refl = reflection(s);
    R2Work w(m);
    R2Sums sums(kNat);
    const ReflectionTerms r = terms(s);
    const PreparedReflection p = prepare_reflection(r);
    FArray<float, 10, kNat> changed = s.ATXYZ;
    FArray<int32_t, kNat> types = s.ITAT;
    constexpr int kRepeat = 200;
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "R2 refinement sums", "r2_reflection: F of the 60-atom list and of the 9 alternatives of every atom, one reflection",
        "one full structure-factor sum (sum_individual) per alternative of every atom, same reflection", 21,
        [&] {
            return tormex::bench::wall_seconds([&] {
                       for (int k = 0; k < kRepeat; ++k) {
                           r2_reflection(m, p, refl, w, sums);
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
    const bool real_ok = compare_on_real_structure();
    benchmark::Shutdown();
    return real_ok ? 0 : 1;
}

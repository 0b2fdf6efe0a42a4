// One structure-factor pass over the largest shared structure (gaal-p21c: its published model,
// 10 786 unique reflections in P2_1/c) through the pass's own sums, beside cctbx's direct summation
// of the same model for the same indices (bench/cctbx_structure_factor_timing.py, a process of its
// own set up once), timed in alternating rounds on the wall clock.
//
// The crystal data, the merged reflections, the model and its tables come from a real FCALC job
// run in-process in a temporary folder; the measured loop then repeats, per stored reflection,
// what the pass does before its sums (grid position, form factors, equivalents, translation
// phases) and the individual-temperature-factor sum itself.
//
// Beside it, in the same run, the automatic R2 mode's pass on the same structure: the sum that
// keeps every atom's share, and the sums on normalised intensities of the model and of the model
// without each atom (the per-atom R2 sums), beside the plain pass in alternating rounds: the cost
// of the per-atom sums over the plain pass (the same reflections and model, more output).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_fcalc_job.hpp"
#include "calculation/atom_contributions.hpp"
#include "calculation/automatic_r2.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/console.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

const char* const kFolder = "gaal-p21c";
const char* const kCode = "GAAL";

using bench::data_dir;
using bench::Stored;
std::vector<Stored> stored;

// Runs the FCALC job of the structure in the current folder and writes the scattering factors
// and indices for the cctbx timing; false when the job did not end normally.
bool run_fcalc_job() {
    if (!bench::run_fcalc_job(kFolder, kCode, stored)) return false;
    // The run's scattering factors and indices for the cctbx timing.
    std::ofstream factors("factors.txt");
    for (int j = 1; j <= CRYSA.NTYPE; ++j) {
        factors << CRYSB.CELATY(j).view();
        for (int c = 1; c <= 11; ++c) factors << " " << FCALX.SFAC(c, j);
        factors << "\n";
    }
    std::ofstream indices("indices.txt");
    for (const Stored& s : stored) indices << s.h << " " << s.k << " " << s.l << "\n";
    return true;
}

float checksum = 0.0f;

// The terms of one reflection as the pass sets them up before its sums: form factors at its
// sin(theta)/lambda, the rotated indices and the translation phases.
struct PassTerms {
    FArray<float, 3, 24> hklx;
    PreparedReflection reflection(const Stored& s, GridPosition& g) {
        hklx(1, 1) = s.h;
        hklx(2, 1) = s.k;
        hklx(3, 1) = s.l;
        return reflection_terms(hklx.col(1), s.stl, s.stl2, CRYSA.ICENT == 2, g, hklx);
    }
};

// One pass: per reflection the steps of the structure factor of one reflection before its sum,
// then the sum over atoms and operators.
float plain_pass(PassTerms& p) {
    const int32_t nat = XDATX.NAT;
    float sum = 0.0f;
    for (const Stored& s : stored) {
        GridPosition g;
        const PreparedReflection r = p.reflection(s, g);
        float fap = 0.0f, fbp = 0.0f;
        sum_individual(ATOMX.ATXYZ, ATOMX.ITAT, nat, r, fap, fbp);
        sum += fap * fap + fbp * fbp;
    }
    return sum;
}

void BM_StructureFactorPass(benchmark::State& state) {
    PassTerms p;
    for (auto _ : state) {
        checksum = plain_pass(p);
        benchmark::DoNotOptimize(checksum);
    }
    const double terms = static_cast<double>(stored.size()) * XDATX.NAT * CRYSA.NSYMM;
    // Time per reflection x atom x operator (shown as a time).
    state.counters["per_term"] =
        benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The automatic R2 pass: per reflection the same steps, the sum with each atom's share, and the
// sums on normalised intensities with every atom removed in turn (no atom fixed: atom 1 alone in
// the group slot, atoms 2..NAT one by one).
float automatic_pass(PassTerms& p, HArray<AutofrSums, 1>& sums) {
    const int32_t nat = XDATX.NAT;
    const TestedRange t = tested_range(nat, nat, 1, 1);
    AutofrSums& S = sums(1);
    S = AutofrSums{};
    AtomContributions parts;
    parts.start_pass();
    for (const Stored& s : stored) {
        GridPosition g;
        const PreparedReflection r = p.reflection(s, g);
        float fap = 0.0f, fbp = 0.0f;
        const int32_t iss = g.ISS;
        sum_with_atom_parts(ATOMX.ATXYZ, ATOMX.ITAT, nat, r, XDATX.KEYT, FCALX.EXPBP(iss), parts, fap, fbp);
        const float eta = (FCALX.SUMF2(iss) - FCALX.SUMF2P(iss)) * FCALX.EXPBR(iss) * FCALX.EXPBR(iss) +
                          FCALX.SUMF2P(iss) * FCALX.EXPBP(iss) * FCALX.EXPBP(iss);
        const float fp = CRYSA.ASYMCL * std::sqrt(fap * fap + fbp * fbp);
        if (eta > 0.0f) {
            add_normalised_sums(parts, fap, fbp, fp, CRYSA.ASYMCL, eta, XDATX.SCALE * s.fo, t.ISTORM, t.ISTORE, nat, S);
        }
    }
    return S.ATTOT(nat);
}

void BM_AutomaticR2Pass(benchmark::State& state) {
    PassTerms p;
    HArray<AutofrSums, 1> sums(1);
    for (auto _ : state) benchmark::DoNotOptimize(automatic_pass(p, sums));
    const double terms = static_cast<double>(stored.size()) * XDATX.NAT * CRYSA.NSYMM;
    state.counters["per_term"] =
        benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!bench::shared_structure_present(kFolder)) return 0;
    const fs::path work = bench::enter_work_folder("sf");
    if (!run_fcalc_job()) {
        std::printf("the FCALC job of %s did not end normally (see %s)\n", kFolder, work.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("BM_StructureFactorPass", BM_StructureFactorPass)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RegisterBenchmark("BM_AutomaticR2Pass", BM_AutomaticR2Pass)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();

    const int32_t nat = XDATX.NAT, nsymm = CRYSA.NSYMM;
    const std::string work_text = std::to_string(stored.size()) + " reflections x " + std::to_string(nat) +
                                  " atoms x " + std::to_string(nsymm) + " operators";
    int status = 0;
    PassTerms p;
    bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/cctbx_structure_factor_timing.py",
                           {(data_dir() / kFolder).string(), "factors.txt", "indices.txt"});
    if (!peer.ok()) {
        std::printf("cctbx not measured (python3-cctbx missing?)\n");
        status = 1;
    } else {
        const bench::Comparison c = bench::interleave(
            "structure factors gaal-p21c", "the pass's sums of F for " + work_text,
            peer.ready() + " of F for the same model and indices", 11,
            [&p] { return bench::wall_seconds([&p] { benchmark::DoNotOptimize(plain_pass(p)); }); },
            [&peer] { return peer.run(); });
        bench::print(c);
        int refl = 0, sites = 0, ops = 0;
        std::sscanf(peer.last().c_str(), "%d %d %d", &refl, &sites, &ops);
        std::printf("  (cctbx: %d reflections, %d sites, %d operators summed; per reflection x atom x operator: "
                    "ours %.3f ns, cctbx %.3f ns)\n",
                    refl, sites, ops, c.ours_median() * 1e9 / (static_cast<double>(stored.size()) * nat * nsymm),
                    c.peer_median() * 1e9 / (static_cast<double>(refl) * sites * ops));
    }
    HArray<AutofrSums, 1> sums(1);
    const bench::Comparison a = bench::interleave(
        "automatic R2 pass gaal-p21c",
        "the automatic R2 pass: F with each atom's share and the R2 sums without each of the " + std::to_string(nat) +
            " atoms, " + work_text,
        "the plain structure-factor pass of the same reflections and model (F only)", 11,
        [&] { return bench::wall_seconds([&] { benchmark::DoNotOptimize(automatic_pass(p, sums)); }); },
        [&p] { return bench::wall_seconds([&p] { benchmark::DoNotOptimize(plain_pass(p)); }); });
    bench::print(a);
    bench::remove_work_folder(work);
    benchmark::Shutdown();
    return status;
}

// The structure factors of the Ridorer pairs of p31c (its published model, the observed Friedel
// pairs of its reflection file in P31c, Cl and P anomalous scatterers): Fc(h) and Fc(-h) of every
// pair in one pass of the pair routine, beside cctbx's direct summation of the same model for the
// same indices h and -h (bench/cctbx_structure_factor_timing.py, a process of its own set up once),
// timed in alternating rounds on the wall clock.
//
// The crystal data, the pairs, the model and its tables come from a real RIDORER job run
// in-process in a temporary folder; the measured loop repeats what the pair table's loop does per
// pair before its sums (indices, resolution) and the pair routine itself.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_job.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/console.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "utilities/ridorer.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

const char* const kFolder = "p31c";
const char* const kCode = "P31C";

using bench::data_dir;

std::vector<float> codes;  // the pair codes of the observed pairs

bool run_ridorer_job() {
    if (!bench::write_model_files(kFolder, kCode)) return false;
    if (bench::run_job(kCode, "RIDORE", "") != 0) return false;
    for (int n = 1; n <= RIDORR.FOBSAB.extent(2) && RIDORR.FOBSAB(2, n) > -1.0f; ++n) codes.push_back(RIDORR.FOBSAB(1, n));
    std::ofstream factors("factors.txt");
    for (int j = 1; j <= CRYSA.NTYPE; ++j) {
        factors << CRYSB.CELATY(j).view();
        for (int c = 1; c <= 11; ++c) factors << " " << FCALX.SFAC(c, j);
        factors << "\n";
    }
    std::ofstream indices("indices.txt");
    FArray<float, 3> h;
    for (float c : codes) {
        HKLC1U(c, h);
        indices << h(1) << " " << h(2) << " " << h(3) << "\n" << -h(1) << " " << -h(2) << " " << -h(3) << "\n";
    }
    return !codes.empty();
}

float pair_pass() {
    const int32_t nat = XDATX.NAT;
    float sum = 0.0f;
    for (float c : codes) {
        HKLC1U(c, FCALCA.HKLX.col(1));
        HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
        FCALB1(ATOMX.ATXYZ, ATOMX.ITAT, nat);
        sum += FCALCA.FP - FCALCA.PHIP;
    }
    return sum;
}

void BM_RidorerPairPass(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(pair_pass());
    // Two amplitudes per pair: time per amplitude x atom x operator (shown as a time).
    const double terms = 2.0 * static_cast<double>(codes.size()) * XDATX.NAT * CRYSA.NSYMM;
    state.counters["per_term"] =
        benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!bench::shared_structure_present(kFolder)) return 0;
    const fs::path work = bench::enter_work_folder("ridorer");
    if (!run_ridorer_job()) {
        std::printf("the RIDORER job of %s did not end normally (see %s)\n", kFolder, work.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("BM_RidorerPairPass", BM_RidorerPairPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
    benchmark::RunSpecifiedBenchmarks();

    const int32_t nat = XDATX.NAT, nsymm = CRYSA.NSYMM;
    int status = 0;
    bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/cctbx_structure_factor_timing.py",
                           {(data_dir() / kFolder).string(), "factors.txt", "indices.txt"});
    if (!peer.ok()) {
        std::printf("cctbx not measured (python3-cctbx missing?)\n");
        status = 1;
    } else {
        const bench::Comparison c = bench::interleave(
            "Ridorer pairs p31c",
            "Fc(h) and Fc(-h) of the " + std::to_string(codes.size()) + " Ridorer pairs by the pair routine, " +
                std::to_string(nat) + " atoms x " + std::to_string(nsymm) + " operators",
            peer.ready() + " of F for the same model and the same indices h and -h", 11,
            [] { return bench::wall_seconds([] { benchmark::DoNotOptimize(pair_pass()); }); },
            [&peer] { return peer.run(); });
        bench::print(c);
        int refl = 0, sites = 0, ops = 0;
        std::sscanf(peer.last().c_str(), "%d %d %d", &refl, &sites, &ops);
        std::printf("  (cctbx: %d amplitudes, %d sites, %d operators summed; per amplitude x atom x operator: "
                    "ours %.3f ns, cctbx %.3f ns)\n",
                    refl, sites, ops, c.ours_median() * 1e9 / (2.0 * static_cast<double>(codes.size()) * nat * nsymm),
                    c.peer_median() * 1e9 / (static_cast<double>(refl) * sites * ops));
    }
    bench::remove_work_folder(work);
    benchmark::Shutdown();
    return status;
}

// One cycle of the tangent refinement on gaal-p21c (its Ga and Al sites at their published
// positions as the partial model): the triplet pass GENER over the basic set and the tangent
// pass STARTS over the reflection table, beside cctbx's triplet generation and one pass of its
// tangent formula over the same reflections (bench/gelmor_tangent_peer.py, a process of its own
// set up once), timed in alternating rounds on the wall clock.
//
// The table comes from a real run in-process in a temporary folder: the crystal data, then the
// job GELMOR, whose phase expansion is replaced by its input stage and origin fixation followed
// by the measurement, so that the table, the address table, the basic set, the sine table and
// BINDOP are those of the run. Every round starts from the same table (restored before the
// clock starts). The peer is given the reflections of the table (indices, E, the phases at the
// start of the cycle) and the basic set as the reflections it keeps fixed and draws its relations
// from (use_fixed_only), which is the pairing the triplet pass makes; it generates every relation
// among the reflections first, as its generator does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_job.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/origin_fixation.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/tangent_refinement.hpp"
#include "runtime/console.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/program_queue.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

const char* const kFolder = "gaal-p21c";
const char* const kCode = "GAAL";

using bench::data_dir;

// The run the cycles are measured in (on the heap: its tables are large).
std::unique_ptr<GelmorRun> measured_run;
DiftaRecord table_at_start;  // DIFTA after the origin fixation
int status = 0;

void restore() {
    DiftaRecord& DIFTA = measured_run->DIFTA;
    DIFTA = table_at_start;
    DIFTA.NC = 3;  // cycle 2 is not the closing one
}

void one_cycle() {
    GelmorRun& run = *measured_run;
    refine_one_cycle(run.settings, run.crystal, run.DIFTA, run.clamps, 2);
}

void BM_GelmorTangentCycle(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        state.ResumeTiming();
        one_cycle();
    }
    state.counters["records"] = table_rows(measured_run->DIFTA);
}

// The peer's reflection list: h k l E phase and 1 for a member of the basic set.
int write_reflection_list(const DiftaRecord& DIFTA, const char* path) {
    std::set<int32_t> basic;
    for (int32_t j = 1; j <= entry_count(DIFTA); ++j) basic.insert(DIFTA.MCT + DIFTA.ITAB(entry_base(DIFTA, j) + 4));
    std::ofstream out(path);
    FArray<int32_t, 3> h;
    for (int32_t r = 1; r <= table_rows(DIFTA); ++r) {
        const int32_t base = record_base(DIFTA, r);
        XUNPAK(DIFTA, DIFTA.ITAB(base + 1), h);
        out << h(1) << " " << h(2) << " " << h(3) << " " << DIFTA.ITAB(base + 7) / 100.0 << " " << DIFTA.ITAB(base + 3)
            << " " << (basic.count(base) ? 1 : 0) << "\n";
    }
    return static_cast<int>(basic.size());
}

// In place of the phase expansion: its input and origin fixation, then the measurement.
void measure_in_the_run() {
    KEPROG("GELMOR");
    measured_run = std::make_unique<GelmorRun>();
    GelmorRun& run = *measured_run;
    DiftaRecord& DIFTA = run.DIFTA;
    read_process_records(run);
    read_gelmor_input(run);
    DIFTA.IPSQ = 0;
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
    table_at_start = DIFTA;
    const int basic = write_reflection_list(DIFTA, "reflections.txt");
    benchmark::RegisterBenchmark("BM_GelmorTangentCycle", BM_GelmorTangentCycle)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/gelmor_tangent_peer.py",
                           {(data_dir() / kFolder).string(), "reflections.txt"});
    if (!peer.ok()) {
        std::printf("cctbx not measured (python3-cctbx missing?)\n");
        status = 1;
    } else {
        const bench::Comparison c = bench::interleave(
            "tangent cycle gaal-p21c",
            "GENER + STARTS: triplets of the " + std::to_string(basic) + " reflections of the basic set with every "
                "reflection of the table, tangent pass over the " + std::to_string(table_rows(DIFTA)) + " records",
            "cctbx dmtbx: triplet_generator over " + peer.ready() + ", one apply_tangent_formula from the fixed set",
            11,
            [] {
                restore();
                return bench::wall_seconds(one_cycle);
            },
            [&peer] { return peer.run(); });
        bench::print(c);
        std::printf("  (peer: %s; ambiguity kind after the origin fixation: %d)\n", peer.last().c_str(), DIFTA.IDC);
        // cctbx spends nearly all of its time generating every relation among the reflections;
        // beside its tangent pass alone, over relations already generated:
        double generation = 0.0, pass = 0.0;
        if (std::sscanf(peer.last().c_str(), "%*d phases moved; generation %lf ms, tangent pass %lf ms", &generation,
                        &pass) == 2 && pass > 0.0) {
            std::printf("  ours %.3f ms beside the peer's tangent pass alone %.3f ms (last round): ratio %.3f\n",
                        c.ours_median() * 1e3, pass, c.ours_median() * 1e3 / pass);
        }
    }
    // the run ends here: nothing of the phase expansion is left for the next program
    write_program_queue(SYSTA.IFILE(unit::kQueue), {});
    KEPROX();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!bench::shared_structure_present(kFolder)) return 0;
    const fs::path work = bench::enter_work_folder("tangent");
    // the published model cut to the Ga and Al sites
    const char* const cut = "/usr/bin/python3 -c \"import re; l=open('atoms').read().splitlines(); "
                            "open('atoms','w').write(''.join(x+chr(10) for x in l if not x.startswith('ATOM ') or "
                            "re.match(r'ATOM (Ga|Al)1 ', x)))\"";
    if (!bench::write_model_files(kFolder, kCode) || std::system(cut) != 0) {
        std::printf("the model files of %s could not be written (see %s)\n", kFolder, work.c_str());
        return 1;
    }
    for (const char* job : {"CRYSDA", "GELMOR"}) {
        // each job starts from a fresh process state, as the command starts it
        reset_process_state();
        Units::instance().reset();
        install_program_tables();
        find_main_program("GELMOR")->run = &measure_in_the_run;
        if (bench::run_job(kCode, job, "") != 0) {
            std::printf("the job %s of %s did not end normally (see %s)\n", job, kFolder, work.c_str());
            return 1;
        }
    }
    bench::remove_work_folder(work);
    benchmark::Shutdown();
    return status;
}

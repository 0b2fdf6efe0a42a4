// The whole orientation search on measured data, beside a numpy peer that does the same scans
// (bench/orientation_search_peer.py, a process of its own set up once).
//
// Per structure the working files are the crystal input and the measured reflections of the
// shared data, and the search model is the ring (ntd106c-p-1) or the naphthalene (ccdc1979688-
// p21212) of the published model with its first shell of substituent atoms, turned away by a
// seeded rotation (tests/orientation/fragment_models.py: the fragments that the real-data tests of
// the orientation search hold to their goal). The job `CODE ORIENT 5` runs from
// the program entry (the sharpened Patterson coefficients, the map, the orientation program; the
// translation search named next is replaced by the end of the run).
//
// Timed: the whole job; the orientation program in it (every cycle with its significance,
// region, selection and output steps, the map loaded into the store); the scan of cycle 1 alone
// on the stored map. A first job runs a copy of the program's steps that records, after each
// scan cycle, the cycle's read-out mode, vectors, M values, scan sets and the values it wrote to
// the rotation map; its keep file atori must equal the program's but for the run numbers. The
// peer gets the same store, the same cycles and sets, and gives the values of every cycle,
// compared with ours point by point before the rounds; then it is timed on the scans of every
// cycle, beside the orientation program, and on those of cycle 1, beside ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_job.hpp"
#include "stored_map_peer_input.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_output.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/peak_selection.hpp"
#include "orientation/regions.hpp"
#include "orientation/rotation_scan.hpp"
#include "orientation/scan_cycles.hpp"
#include "orientation/search_model.hpp"
#include "orientation/significance.hpp"
#include "orientation/vector_set.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

struct Structure {
    const char* folder;
    const char* code;
    const char* core;  // the published ring (system); with its first shell, the search model
    const char* seed;  // of the rotation that turns it away
    const char* fragment;
};

const Structure kStructures[] = {
    {"ntd106c-p-1", "NTD106", "C9,C10,C11,C12,C13,C14", "106", "ring C9-C14 with C8, C15, O3, O4"},
    {"ccdc1979688-p21212", "CCDC19", "C3,C4,C5,C10,C11,C12,C6,C7,C8,C9", "1979688",
     "naphthalene C3-C12 with its first shell"},
};

// Values may differ by rounding alone: the rotations of our scan step C by repeated products,
// the peer's are built afresh.
constexpr int32_t kRoundingUnits = 2;

// ---- One scan cycle as the program ran it ----------------------------------------------------------

struct ScanCycle {
    int32_t ITPL = 0;
    std::vector<int32_t> M;
    std::vector<std::array<float, 4>> vectors;  // x, y, z, weight
    std::vector<std::array<float, 9>> sets;     // begin, increment, points of A, B, C
    std::vector<int32_t> values;                // as kept in the rotation map
};
std::vector<ScanCycle> recorded;
// The Patterson store of the recorded run: the map of our cycle-1 scan and of the peer.
std::shared_ptr<PattersonStore> recorded_store;

// The cycle MORV just scanned: what it used, and the values of its rotation map.
void record_cycle(const ScanInputs& in, const ModelSearch& run) {
    ScanCycle c;
    const ScandaRecord& s = run.SCANDA;
    const VecdatRecord& v = run.VECDAT;
    c.ITPL = run.ITPL;
    for (int32_t j = 1; j <= s.MMM; ++j) c.M.push_back(s.MM(j));
    for (int32_t i = 1; i <= v.NVECB; ++i) {
        const VectorInUse& b = v.VECTB(i);
        c.vectors.push_back({b.xyz(1), b.xyz(2), b.xyz(3), b.weight});
    }
    for (int32_t p = 1; p <= s.MPAR; ++p) {
        std::array<float, 9> set{};
        for (int32_t J = 1; J <= 3; ++J) {
            set[static_cast<std::size_t>(3 * (J - 1))] = s.PAR1(J, p);
            set[static_cast<std::size_t>(3 * (J - 1) + 1)] = s.PAR2(J, p);
            set[static_cast<std::size_t>(3 * (J - 1) + 2)] = static_cast<float>(s.NPAR(J, p));
        }
        c.sets.push_back(set);
    }
    for (const RotationMapSet& set : run.map.sets) c.values.insert(c.values.end(), set.values.begin(), set.values.end());
    recorded.push_back(c);
    if (!recorded_store) recorded_store = std::make_shared<PattersonStore>(in.store);
}

void MORV_recorded(const ScanInputs& in, ModelSearch& run) {
    MORV(in, run);
    record_cycle(in, run);
}

// The orientation program with each scan cycle recorded.
void orient_recording() { run_orientation_search(&MORV_recorded); }

// ---- The jobs ------------------------------------------------------------------------------------------

MainProgram program_orient = nullptr;
double orient_seconds = 0;

void orient_timed() { orient_seconds = bench::wall_seconds([] { program_orient(); }); }

void stop_after_orient() { QMEXIT(); }

// The job `CODE ORIENT 5` from a fresh process state, with `orient` as the orientation program;
// its exit status (the run ends in place of the translation search).
int orient_job(const Structure& st, MainProgram orient) {
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    program_orient = find_main_program("ORIENT")->run;
    install_main_program("ORIENT", orient);
    install_main_program("KIMBRA", &stop_after_orient);
    return bench::run_job(st.code, "ORIENT 5", "");
}

// The keep file atori without the run numbers of its set headers (each job is a run of its own).
std::string orientation_sets() {
    std::ifstream in("atori", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return std::regex_replace(s.str(), std::regex(" RUN +[0-9]+ "), " RUN ");
}

bool prepare_files(const Structure& st) {
    if (!bench::write_model_files(st.folder, st.code)) return false;
    std::error_code ec;
    fs::remove("atoms", ec);
    const std::string cmd = std::string("/usr/bin/python3 ") + TORMEX_SOURCE_DIR + "/tests/orientation/fragment_models.py '" +
                            (bench::data_dir() / st.folder).string() + "' atmod " + st.core + " " + st.seed + " > fragment.txt";
    return std::system(cmd.c_str()) == 0;
}

// ---- Our scan of cycle 1 on the stored map ------------------------------------------------------------

// The run of our cycle-1 scan: the recorded store and the recorded cycle.
std::unique_ptr<OrientRun> cycle_run;

void set_up_cycle(const ScanCycle& c, const PattersonStore& store) {
    cycle_run = std::make_unique<OrientRun>();
    cycle_run->store = store;
    ScandaRecord& s = cycle_run->SCANDA;
    VecdatRecord& v = cycle_run->VECDAT;
    cycle_run->ITPL = c.ITPL;
    cycle_run->crystal.cell = crystal_cell_frame();
    s.MMM = static_cast<int32_t>(c.M.size());
    for (int32_t j = 1; j <= s.MMM; ++j) s.MM(j) = c.M[static_cast<std::size_t>(j - 1)];
    v.NVECB = static_cast<int32_t>(c.vectors.size());
    for (int32_t i = 1; i <= v.NVECB; ++i) {
        const auto& x = c.vectors[static_cast<std::size_t>(i - 1)];
        v.VECTB(i).xyz = {x[0], x[1], x[2]};
        v.VECTB(i).weight = x[3];
    }
    s.MPAR = static_cast<int32_t>(c.sets.size());
    for (int32_t p = 1; p <= s.MPAR; ++p)
        for (int32_t J = 1; J <= 3; ++J) {
            const auto& set = c.sets[static_cast<std::size_t>(p - 1)];
            s.PAR1(J, p) = set[static_cast<std::size_t>(3 * (J - 1))];
            s.PAR2(J, p) = set[static_cast<std::size_t>(3 * (J - 1) + 1)];
            s.NPAR(J, p) = static_cast<int32_t>(set[static_cast<std::size_t>(3 * (J - 1) + 2)]);
        }
}

void scan_cycle() {
    ScandaRecord& s = cycle_run->SCANDA;
    s.NPOINT = 0;
    for (int32_t j = 1; j <= 3; ++j) s.AAA(j) = 0.0f, s.SSS(j) = 0.0f;
    for (int32_t p = 1; p <= s.MPAR; ++p) ORV(cycle_run->scan_inputs(), *cycle_run, p);
}

// ---- The peer's input and the comparison ---------------------------------------------------------------

void write_peer_input(const char* setup, const char* map, const PattersonStore& store) {
    std::ofstream o(setup);
    o.precision(9);
    bench::write_store_layout(o, store);
    for (std::size_t n = 0; n < recorded.size(); ++n) {
        const ScanCycle& c = recorded[n];
        o << "CYCLE " << n + 1 << " ITPL " << c.ITPL << "\nM";
        for (int32_t m : c.M) o << " " << m;
        o << "\n";
        for (const auto& v : c.vectors) o << "VEC " << v[0] << " " << v[1] << " " << v[2] << " " << v[3] << "\n";
        for (const auto& set : c.sets) {
            o << "SET";
            for (float x : set) o << " " << x;
            o << "\n";
        }
    }
    bench::write_store_values(map, store);
}

// Our values of every cycle against the peer's, cycle by cycle; false on a difference beyond
// rounding at a point the peer does not flag, or on files of another size.
bool compare_values(const std::string& peer_file) {
    std::size_t total = 0;
    for (const ScanCycle& c : recorded) total += c.values.size();
    std::vector<int32_t> peer, close;
    if (!bench::read_ints(peer_file, total, peer) || !bench::read_ints(peer_file + ".close", total, close)) {
        std::printf("  the peer's values are not %zu\n", total);
        return false;
    }
    bool ok = true;
    std::size_t at = 0;
    for (std::size_t n = 0; n < recorded.size(); ++n) {
        const ScanCycle& c = recorded[n];
        std::size_t differ = 0, flagged = 0, differ_flagged = 0;
        int32_t largest = 0, largest_flagged = 0;
        for (int32_t ours : c.values) {
            const int32_t d = std::abs(ours - peer[at]);
            if (close[at] != 0) {
                ++flagged;
                differ_flagged += d != 0 ? 1 : 0;
                largest_flagged = std::max(largest_flagged, d);
            } else {
                differ += d != 0 ? 1 : 0;
                largest = std::max(largest, d);
            }
            ++at;
        }
        std::printf("  cycle %zu (read-out %d, %zu vectors, %zu sets): %zu values; %zu of the %zu clear ones differ, by at most "
                    "%d; %zu of the %zu flagged ones differ, by at most %d\n",
                    n + 1, c.ITPL, c.vectors.size(), c.sets.size(), c.values.size(), differ, c.values.size() - flagged,
                    largest, differ_flagged, flagged, largest_flagged);
        ok = ok && largest <= kRoundingUnits;
    }
    return ok;
}

std::size_t points_of(const ScanCycle& c) {
    std::size_t n = 0;
    for (const auto& set : c.sets) n += static_cast<std::size_t>(set[2] * set[5] * set[8]);
    return n;
}

// ---- Per structure ---------------------------------------------------------------------------------------

// A structure's working folder and the cycles of its search as recorded.
struct Prepared {
    const Structure* st = nullptr;
    fs::path work;
    std::vector<ScanCycle> cycles;
    std::shared_ptr<PattersonStore> store;
};

// The working files, the recorded run and the program's run, whose keep files must agree.
bool prepare(const Structure& st, Prepared& p) {
    p.st = &st;
    p.work = bench::enter_work_folder(std::string("orientation-search-") + st.code);
    if (!prepare_files(st)) {
        std::printf("%s: the working files or the search model could not be made (see %s)\n", st.folder, p.work.c_str());
        return false;
    }
    recorded.clear();
    recorded_store.reset();
    const int recording = orient_job(st, &orient_recording);
    const std::string atori_recorded = orientation_sets();
    const int status = orient_job(st, &orient_timed);
    if (recording != 0 || status != 0 || atori_recorded.empty() || atori_recorded != orientation_sets() ||
        recorded.empty() || !recorded_store) {
        std::printf("%s: the recorded run and the program differ or failed (status %d, %d; see %s)\n", st.folder,
                    recording, status, p.work.c_str());
        return false;
    }
    p.cycles = recorded;
    p.store = recorded_store;
    return true;
}

// The structure's folder made current and its crystal data loaded by a job; the recorded cycles and
// store made the ones the peer and the cycle-1 scan use.
bool enter(const Prepared& p) {
    fs::current_path(p.work);
    recorded = p.cycles;
    return orient_job(*p.st, &orient_timed) == 0;
}

// ---- Google Benchmark -----------------------------------------------------------------------------------

void BM_OrientJob(benchmark::State& state, const Prepared* p) {
    fs::current_path(p->work);
    double orient = 0;
    for (auto _ : state) {
        if (orient_job(*p->st, &orient_timed) != 0) state.SkipWithError("the job did not end normally");
        orient += orient_seconds;
    }
    state.counters["ORIENT_s"] = benchmark::Counter(orient, benchmark::Counter::kAvgIterations);
}

void BM_Cycle1(benchmark::State& state, const Prepared* p) {
    if (!enter(*p)) {
        state.SkipWithError("the job did not end normally");
        return;
    }
    set_up_cycle(recorded.front(), *p->store);
    for (auto _ : state) {
        scan_cycle();
        benchmark::ClobberMemory();
    }
    state.counters["rotations"] = cycle_run->SCANDA.NPOINT;
    state.counters["vectors"] = cycle_run->VECDAT.NVECB;
}

// ---- Beside the peer -------------------------------------------------------------------------------------

bool compare_with_peer(const Prepared& p) {
    const Structure& st = *p.st;
    const std::string name = st.folder;
    if (!enter(p)) {
        std::printf("%s: the job did not end normally (see %s)\n", st.folder, p.work.c_str());
        return false;
    }
    // The store of the recorded job is the map of both sides.
    write_peer_input("peer_setup.txt", "peer_store.bin", *p.store);
    const std::string peer_script = std::string(TORMEX_SOURCE_DIR) + "/bench/orientation_search_peer.py";
    bench::PythonPeer all(peer_script, {"peer_setup.txt", "peer_store.bin", "peer_values.bin", "all"});
    if (!all.ok()) {
        std::printf("%s: numpy peer not measured (python3-numpy missing?)\n", st.folder);
        return false;
    }
    std::printf("%s, search model %s: the values of our cycles against the peer's\n", st.folder, st.fragment);
    if (!compare_values("peer_values.bin")) return false;
    bench::PythonPeer first(peer_script, {"peer_setup.txt", "peer_store.bin", "peer_values_1.bin", "1"});
    if (!first.ok()) return false;

    std::size_t points = 0;
    std::string per_cycle;
    for (const ScanCycle& c : recorded) {
        points += points_of(c);
        per_cycle += (per_cycle.empty() ? "" : " + ") + std::to_string(points_of(c)) + " (" +
                     std::to_string(c.vectors.size()) + " vectors, read-out " + std::to_string(c.ITPL) + ")";
    }
    const std::string whole = "the orientation program: " + std::to_string(recorded.size()) + " cycles of " +
                              per_cycle + " rotations = " + std::to_string(points) +
                              ", with the store loaded, significance, regions, selection and output of " + st.fragment;
    const bench::Comparison job = bench::interleave(
        "orientation search " + name, whole, "numpy: the scans of every cycle, " + all.ready(), 7,
        [&st] { return orient_job(st, &orient_timed) == 0 ? orient_seconds : -1.0; }, [&all] { return all.run(); });
    bench::print(job);

    set_up_cycle(recorded.front(), *p.store);
    const ScanCycle& c1 = recorded.front();
    std::string m_values;
    for (int32_t m : c1.M) m_values += (m_values.empty() ? "" : ",") + std::to_string(m);
    const std::string cycle = "ORV over the " + std::to_string(c1.sets.size()) + " default sets of cycle 1: " +
                              std::to_string(points_of(c1)) + " rotations x " + std::to_string(c1.vectors.size()) +
                              " vectors, largest of eight neighbours, M = " + m_values + ", rows to the rotation map";
    const bench::Comparison scan = bench::interleave(
        "orientation cycle 1 " + name, cycle, "numpy: " + first.ready(), 11,
        [] { return bench::wall_seconds([] { scan_cycle(); }); }, [&first] { return first.run(); });
    bench::print(scan);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Prepared> prepared(std::size(kStructures));
    for (std::size_t n = 0; n < prepared.size(); ++n) {
        const Structure& st = kStructures[n];
        if (!bench::shared_structure_present(st.folder)) return 0;
        if (!prepare(st, prepared[n])) return 1;
    }
    for (const Prepared& p : prepared) {
        const std::string name = p.st->folder;
        benchmark::RegisterBenchmark(("ORIENT job " + name + ": coefficients, map, orientation program").c_str(),
                                     BM_OrientJob, &p)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("ORIENT cycle 1 " + name + ": the scan of the default sets").c_str(), BM_Cycle1, &p)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    bool ok = true;
    for (const Prepared& p : prepared) ok = compare_with_peer(p) && ok;
    if (ok)
        for (const Prepared& p : prepared) bench::remove_work_folder(p.work);
    benchmark::Shutdown();
    return ok ? 0 : 1;
}

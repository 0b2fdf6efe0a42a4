// The hot loop of the orientation search, the rotation scan of one scan set (ORV: every rotation of
// the set turns the vectors in use, each is looked up in the stored Patterson map, the minimum
// functions are formed, one record per row goes to the rotation map), beside a numpy peer
// (bench/rotation_scan_peer.py, a process of its own set up once) that does the same look-ups: the
// rotation of every point built afresh, the tips in fractional coordinates, the reduction and the
// fold, the same trilinear read-out of the same stored values, the same minimum functions. Both
// sides' values are compared point by point before timing.
//
// The map is a real one: reflections calculated from the published model of ntd106c-p-1 by the
// utility program, the job's sharpened Patterson coefficients and map, loaded into the store by
// the orientation program's front steps; the search model is the model's dimethoxyphenyl group
// (ring C9-C14, O3, O4, C17, C18) about its centroid. The set covers the whole rotation space at
// 10 degrees (A 0..350, B 0..180, C 0..350: 24 624 rotations) with every model vector the store
// covers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_job.hpp"
#include "stored_map_peer_input.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/rotation_scan.hpp"
#include "orientation/scan_cycles.hpp"
#include "orientation/search_model.hpp"
#include "orientation/vector_set.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

const char* const kStructure = "ntd106c-p-1";
const char* const kCode = "NTD106";
const std::vector<std::string> kFragment = {"C9", "C10", "C11", "C12", "C13", "C14", "O3", "O4", "C17", "C18"};
// The set: begin, increment and points of A, B and C (degrees).
const float kSet[9] = {0, 10, 36, 0, 10, 19, 0, 10, 36};
// Trilinear read-out, the mode of the refining scans.
constexpr int32_t kReadout = 8;
// Differences of the stepped C rotations from rotations built afresh reach the integer values
// through single-precision rounding only: a unit or two of 1800 times a Patterson value.
constexpr int32_t kRoundingUnits = 2;

// The orientation run of the benchmark, kept after the job.
std::unique_ptr<OrientRun> bench_run;

// The front steps of the orientation program: control data, search model, vector set and the
// Patterson store, in the run the benchmark keeps.
void orient_front_steps() {
    KEPROG("ORIENT");
    bench_run = std::make_unique<OrientRun>();
    OrientRun& run = *bench_run;
    start_orientation_run(run);
    read_next_model(run);
    prepare_model_search(run.settings, run.crystal, run, run.heights, run.store);
    KEPROX();
    WR24();
    throw RunEnd{kExitNormal};
}

// A job of the compound in this process, from a fresh process state.
int job(const char* program) {
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    return bench::run_job(kCode, program, "");
}

// The calculated reflections as the observed file, and the fragment in the crystal's Cartesian
// frame about its centroid as the search model (its published orientation). False when a step
// failed.
bool prepare_files() {
    if (!bench::write_model_files(kStructure, kCode)) return false;
    if (job("ZEBO FCALG") != 0) return false;
    std::error_code ec;
    fs::rename("frefg", "fref", ec);
    if (ec) return false;
    fs::remove("ntd106.hkl", ec);
    // the crystal-data job keeps its file: the crystal's frame and the published sites from it
    if (job("CRYSDA") != 0) return false;
    reset_process_state();
    Units::instance().reset();
    const int status = run_program([] {
        SYSTB.CCODE = kCode;
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        RDCRYS(SYSTA.IFILE(unit::kCrystalData));
        int32_t KINQ = 0;
        FILINQ(2, "ATOMS", Form::Formatted, Access::Input, KINQ);
        if (KINQ != 0) throw RunEnd{kExitErrorStop};
        ATOMIN(2, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
        FILCLO(2, Disposition::Keep);
    });
    if (status != 0) return false;
    std::map<std::string, std::array<double, 3>> cart;
    for (int32_t n = 1; n <= XDATX.NAT; ++n) {
        std::array<double, 3> c{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) c[i - 1] += CRYSA.FRAC2C(i, j) * ATOMX.ATXYZ(j, n);
        cart[ATNAMA.ATNAME(n).trimmed()] = c;
    }
    std::array<double, 3> centroid{};
    for (const std::string& name : kFragment) {
        if (cart.count(name) == 0) return false;
        for (int k = 0; k < 3; ++k) centroid[k] += cart[name][k] / kFragment.size();
    }
    std::ofstream model("atmod");
    model << "ATMOD DMOPH    1.000 CART\n";
    for (const std::string& name : kFragment) {
        char line[96];
        std::snprintf(line, sizeof line, "ATOM  %-6s %10.5f %10.5f %10.5f\n", name.c_str(), cart[name][0] - centroid[0],
                      cart[name][1] - centroid[1], cart[name][2] - centroid[2]);
        model << line;
    }
    model << "END\n";
    fs::remove("atoms", ec);
    return true;
}

// The vectors the store covers and the M values a scan without MIN takes for their number.
void select_scan() {
    VecdatRecord& v = bench_run->VECDAT;
    ScandaRecord& s = bench_run->SCANDA;
    const float limit = store_VMAXDE(bench_run->store);
    v.NVECB = 0;
    for (int32_t n = 1; n <= v.NVECA; ++n) {
        if (v.VECTA(n).length > limit) continue;
        ++v.NVECB;
        v.VECTB(v.NVECB).xyz = v.VECTA(n).xyz;
        v.VECTB(v.NVECB).weight = v.VECTA(n).weight;
    }
    const int32_t N = v.NVECB;
    s.MM = default_m_values(N);
    int32_t lowered = 0;
    s.MMM = count_m_values(s.MM, N, lowered);
    for (int32_t J = 1; J <= 3; ++J) {
        s.PAR1(J, 1) = kSet[3 * (J - 1)];
        s.PAR2(J, 1) = kSet[3 * (J - 1) + 1];
        s.NPAR(J, 1) = static_cast<int32_t>(kSet[3 * (J - 1) + 2]);
    }
    s.MPAR = 1;
    bench_run->ITPL = kReadout;
}

// One scan of the set into the rotation map of the run.
void scan_once() {
    ScandaRecord& s = bench_run->SCANDA;
    s.NPOINT = 0;
    for (int32_t j = 1; j <= 3; ++j) s.AAA(j) = 0.0f, s.SSS(j) = 0.0f;
    ORV(bench_run->scan_inputs(), *bench_run, 1);
}

// The values of the rotation map as the scan left them: per row, function by function, C fastest.
std::vector<int32_t> scanned_values() { return bench_run->map.sets.at(0).values; }

// What the peer needs: the layout of the store and its 16-bit values, the Patterson symmetry code,
// CART2F, the vectors, the M values and the set.
void write_peer_input(const char* setup, const char* map) {
    std::ofstream o(setup);
    o.precision(9);
    const OrientRun& run = *bench_run;
    bench::write_store_layout(o, run.store);
    o << "M";
    for (int32_t j = 1; j <= run.SCANDA.MMM; ++j) o << " " << run.SCANDA.MM(j);
    o << "\nSET";
    for (float v : kSet) o << " " << v;
    o << "\n";
    for (int32_t i = 1; i <= run.VECDAT.NVECB; ++i) {
        const VectorInUse& b = run.VECDAT.VECTB(i);
        o << "VEC " << b.xyz(1) << " " << b.xyz(2) << " " << b.xyz(3) << " " << b.weight << "\n";
    }
    bench::write_store_values(map, run.store);
}

// Compares our values with the peer's; prints the agreement. A value may jump where the M-th
// lowest ratio of value over weight and the next lie within a thousandth of each other (the peer
// flags those): rounding alone may then pick the other vector. False on a difference beyond
// rounding anywhere else, or on files of another size.
bool compare_values(const std::vector<int32_t>& ours, const std::string& peer_file) {
    std::vector<int32_t> peer, close;
    if (!bench::read_ints(peer_file, ours.size(), peer) || !bench::read_ints(peer_file + ".close", ours.size(), close)) {
        std::printf("  the peer's values are not %zu\n", ours.size());
        return false;
    }
    std::size_t differ = 0, differ_close = 0, flagged = 0;
    int32_t largest = 0, largest_close = 0, lo = ours.empty() ? 0 : ours[0], hi = lo;
    for (std::size_t n = 0; n < ours.size(); ++n) {
        const int32_t d = std::abs(ours[n] - peer[n]);
        flagged += close[n] != 0 ? 1 : 0;
        if (close[n] != 0) {
            differ_close += d != 0 ? 1 : 0;
            largest_close = std::max(largest_close, d);
        } else {
            differ += d != 0 ? 1 : 0;
            largest = std::max(largest, d);
        }
        lo = std::min(lo, ours[n]);
        hi = std::max(hi, ours[n]);
    }
    std::printf("  agreement: %zu values from %d to %d; %zu of the %zu clear ones differ, by at most %d; %zu of the %zu "
                "close calls differ, by at most %d\n",
                ours.size(), lo, hi, differ, ours.size() - flagged, largest, differ_close, flagged, largest_close);
    return largest <= kRoundingUnits;
}

void BM_RotationScan(benchmark::State& state) {
    for (auto _ : state) {
        scan_once();
        benchmark::ClobberMemory();
    }
    state.counters["rotations"] = bench_run->SCANDA.NPOINT;
    state.counters["vectors"] = bench_run->VECDAT.NVECB;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!bench::shared_structure_present(kStructure)) return 0;
    const fs::path work = bench::enter_work_folder("rotation-scan");
    if (!prepare_files()) {
        std::printf("the calculated data or the search model could not be made (see %s)\n", work.c_str());
        return 1;
    }
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    install_main_program("ORIENT", &orient_front_steps);
    if (bench::run_job(kCode, "ORIENT", "") != 0 || !bench_run || bench_run->store.NCALL == 0) {
        std::printf("the job up to the Patterson store did not end normally (see %s)\n", work.c_str());
        return 1;
    }
    select_scan();

    benchmark::RegisterBenchmark("ORV: one set, 24624 rotations, ntd106c dimethoxyphenyl", BM_RotationScan)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    scan_once();
    const std::vector<int32_t> ours = scanned_values();
    write_peer_input("peer_setup.txt", "peer_store.bin");
    bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/rotation_scan_peer.py",
                           {"peer_setup.txt", "peer_store.bin", "peer_values.bin"});
    if (!peer.ok()) {
        std::printf("rotation scan: numpy peer not measured (python3-numpy missing?)\n");
        return 1;
    }
    if (!compare_values(ours, "peer_values.bin")) return 1;
    std::string m_values;
    const OrientRun& run = *bench_run;
    for (int32_t j = 1; j <= run.SCANDA.MMM; ++j) m_values += (j > 1 ? "," : "") + std::to_string(run.SCANDA.MM(j));
    const std::string work_text = "ORV: " + std::to_string(run.SCANDA.NPOINT) + " rotations (C by repeated steps) x " +
                                  std::to_string(run.VECDAT.NVECB) + " vectors of ntd106c's dimethoxyphenyl, trilinear "
                                  "read-out of the stored real map (" + std::to_string(run.store.layout.NUMXYZ) +
                                  " values), minimum functions M = " + m_values + ", rows to the rotation map";
    const bench::Comparison cmp = bench::interleave(
        "rotation scan ntd106c", work_text, "numpy: " + peer.ready(), 11,
        [] { return bench::wall_seconds([] { scan_once(); }); }, [&peer] { return peer.run(); });
    bench::print(cmp);
    bench::remove_work_folder(work);
    benchmark::Shutdown();
    return 0;
}

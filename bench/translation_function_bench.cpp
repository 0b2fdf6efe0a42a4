// One pass of the translation search (the work KIMBRA does per orientation set: the crystal data,
// the fragment and control data, its structure factors expanded to P1, the symmetry set-up and
// normalisation, the translation-function coefficients, the map by the FFT and its peaks, the
// screening with the contact check, the R2 test of the kept shifts and the placed fragments written
// out) beside cctbx's fast translation function of Navaza and Vernoslova (fast_nv1995, with the
// fragment's P1 structure factors by direct summation and its peak list; a Python peer in a
// process of its own, bench/translation_function_peer.py) on the same data and the same sampling
// of the shift.
//
// The data are the measured reflections of two shared structures as the job merged them; the
// fragment is the one the tests search (a ring with its first shell: the phenyl of ntd106c-p-1, the
// naphthalene of ccdc1979688-p21212; tests/orientation/fragment_models.py), in its true
// orientation about the origin. The job `CODE KIMBRA` runs in this process up to the translation
// program (the reflection merge and the crystal data), whose place a set-up takes; then the pass is
// repeated, its files restored before each round. The two functions differ (ours sums
// symmetry-copy pairs of normalised intensities, cctbx's correlates observed and calculated
// intensities), so their maps are not compared; where each puts the true shift among its peaks is
// printed before the rounds. Our map holds twice the shift over the halved cell, on NPP points per
// edge; the peer's gridding of the shift is 2 NPP per edge, the same sampling.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "bench_job.hpp"
#include "fourier/fourier_records.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/road_state.hpp"
#include "translation/coefficients.hpp"
#include "translation/fragment_input.hpp"
#include "translation/kimbra.hpp"
#include "translation/model_factors.hpp"
#include "translation/placement.hpp"
#include "translation/shift_r2.hpp"
#include "translation/shift_screening.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_records.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

struct Structure {
    const char* folder;
    const char* code;
    const char* core;  // the published ring (system) the fragment is cut around
    const char* label;
};
const Structure kStructures[] = {
    {"ntd106c-p-1", "NTD106", "C9,C10,C11,C12,C13,C14", "ntd106c phenyl"},
    {"ccdc1979688-p21212", "CCDC19", "C3,C4,C5,C10,C11,C12,C6,C7,C8,C9", "ccdc1979688 naphthalene"},
};

// The fragment in its true orientation about the origin: its published atoms less their centroid.
struct Fragment {
    std::vector<std::string> labels, elements;
    std::vector<std::array<double, 3>> x;
    std::array<double, 3> centroid{};
};

// The search fragment of the tests, from the fragment script's report; false when it failed.
bool cut_fragment(const Structure& s, Fragment& f) {
    const std::string cmd = std::string("/usr/bin/python3 ") + TORMEX_SOURCE_DIR +
                            "/tests/orientation/fragment_models.py '" + (bench::data_dir() / s.folder).string() +
                            "' atmod " + s.core + " 1 > fragment_report";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream in("fragment_report");
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "SITE") {
            std::string label, element;
            std::array<double, 3> x{};
            w >> label >> element >> x[0] >> x[1] >> x[2];
            f.labels.push_back(label);
            f.elements.push_back(element);
            f.x.push_back(x);
        }
        if (tag == "CENTROID") w >> f.centroid[0] >> f.centroid[1] >> f.centroid[2];
    }
    for (auto& x : f.x)
        for (int k = 0; k < 3; ++k) x[k] -= f.centroid[k];
    return !f.x.empty();
}

std::string fragment_set(const Fragment& f, const char* code) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "ATOMS %-6s < ORIENT  RUN   1 MOD=   1 OR=  1 ISIG=    0\n", code);
    std::string text = std::string(buf) + "REMARK the fragment in its true orientation\n";
    for (std::size_t i = 0; i < f.x.size(); ++i) {
        std::snprintf(buf, sizeof buf, "ATOM   %-6s %9.5f%9.5f%9.5f\n", f.labels[i].c_str(), f.x[i][0], f.x[i][1], f.x[i][2]);
        text += buf;
    }
    return text + "END\n";
}

// In place of the translation program: the job has merged the reflections and loaded the crystal
// data; the passes follow outside the job.
bool setup_reached = false;
void translation_setup() {
    KEPROG("KIMBRA");
    setup_reached = true;
    WR24();
    throw RunEnd{kExitNormal};
}

// What a pass leaves for the comparison, with the milliseconds of its steps.
struct PassFigures {
    int32_t peaks = 0;
    std::vector<std::array<float, 3>> map_peaks;  // in the map's coordinates: twice the shift
    Vec3i NPP;
    int32_t kept = 0;    // shifts the screening left for the R2 test
    int32_t placed = 0;
    std::vector<double> ms;  // fragment input and P1 factors, set-up and coefficients, map and peaks,
                             // screening and contacts, R2 test, placements
};

// One pass as KIMBRA runs it for an orientation set.
void one_pass(PassFigures* figures) {
    auto t = std::chrono::steady_clock::now();
    const auto lap = [&] {
        if (figures == nullptr) return;
        const auto now = std::chrono::steady_clock::now();
        figures->ms.push_back(std::chrono::duration<double, std::milli>(now - t).count());
        t = now;
    };
    // a run of the translation search of its own, as KIMBRA makes one
    const auto run = std::make_unique<KimbraRun>();
    const PiekRecord& P = run->PIEK;
    read_process_records(*run);
    run->crystal = read_crystal_data(run->settings.units.crystal_data);
    const CrysaRecord& crystal = run->crystal;
    FCALIN(run->settings, crystal, false, run->atoms, run->scale, run->COTRA, run->hand_over);
    fragment_tables(run->atoms, run->scale);
    FCALCX(run->settings, crystal, run->atoms, run->scale, run->expanded_column);
    lap();
    KIMBIN(run->settings, crystal, run->scale, run->COTRA, run->PIEK, run->hand_over);
    const int32_t accepted = COTRA1(run->settings, crystal, run->scale, run->expanded_column, run->COTRA);
    lap();
    if (accepted > 0) {
        const CrysaRecord map_cell = translation_map_cell(crystal, run->COTRA);
        D3FOUR(run->settings, map_cell, run->COTRA, run->SEARTA, run->PIEK, run->hand_over);
    }
    FILCLO(run->settings.units.binfft, Disposition::Delete);
    lap();
    if (figures != nullptr) {
        figures->peaks = P.NPK;
        for (int32_t i = 1; i <= P.NPK; ++i) figures->map_peaks.push_back({P.SH(1, i), P.SH(2, i), P.SH(3, i)});
        for (int i = 1; i <= 3; ++i) figures->NPP(i) = FFTDA.NPP(i);
    }
    COTRA3(run->settings, crystal, run->atoms, run->COTRA, run->PIEK);
    lap();
    if (figures != nullptr) figures->kept = P.NPK;
    Sedel2 SEDEL2;
    R2KIMB(crystal, run->COTRA, run->expanded_column, run->PIEK, run->hand_over, SEDEL2);
    lap();
    SHIFTR(run->settings, run->hand_over, run->atoms, run->PIEK, run->placements, SEDEL2);
    lap();
    write_hand_over(*run);
    if (figures != nullptr) figures->placed = road().fragment().sets;
}

// The files of a pass as the orientation program leaves them, and the listings open.
void restore_pass_files(const std::string& set) {
    std::ofstream("atoms") << set;
    std::error_code ec;
    fs::remove("attra", ec);
    Units& u = Units::instance();
    for (const int32_t listing : {unit::kLis1, unit::kLis2, unit::kScreenSpool, unit::kListingSpool})
        if (!u.connected(listing)) u.open_scratch(listing, Form::Formatted);
}

// The wall-clock seconds of one pass (its files restored first, untimed), -1 when it failed.
double timed_pass(const std::string& set, PassFigures* figures = nullptr) {
    restore_pass_files(set);
    double seconds = -1.0;
    const int status = run_program([&] { seconds = bench::wall_seconds([&] { one_pass(figures); }); });
    return status == 0 ? seconds : -1.0;
}

// The rank (from 1) of the first map peak within one grid step of twice the true shift.
int true_shift_rank(const PassFigures& p, const std::array<double, 3>& t) {
    for (std::size_t n = 0; n < p.map_peaks.size(); ++n) {
        bool near = true;
        for (int i = 0; i < 3; ++i) {
            double d = p.map_peaks[n][static_cast<std::size_t>(i)] - 2.0 * t[static_cast<std::size_t>(i)];
            d -= std::round(d);
            near = near && std::fabs(d) <= 1.0 / p.NPP(i + 1);
        }
        if (near) return static_cast<int>(n) + 1;
    }
    return 0;
}

// A structure made ready for its passes: its working folder, fragment and the job's state.
struct Prepared {
    fs::path work;
    Fragment fragment;
    std::string set;
};
Prepared prepared[std::size(kStructures)];
int loaded = -1;  // the structure whose job the process state holds

// The working files, fragment and crystal data of structure n in a folder of its own; false when a
// step failed.
bool make_files(int n) {
    const Structure& s = kStructures[n];
    Prepared& p = prepared[n];
    p.work = bench::enter_work_folder(std::string("translation-") + s.code);
    if (!bench::write_model_files(s.folder, s.code) || !cut_fragment(s, p.fragment)) {
        std::printf("%s: the working files or the fragment could not be made (see %s)\n", s.label, p.work.c_str());
        return false;
    }
    std::error_code ec;
    fs::remove("atoms", ec);
    p.set = fragment_set(p.fragment, s.code);
    std::ofstream("atoms") << p.set;
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    if (bench::run_job(s.code, "CRYSDA", "") != 0) {
        std::printf("%s: the crystal-data job failed (see %s)\n", s.label, p.work.c_str());
        return false;
    }
    return true;
}

// The job of structure n up to the translation program, in its folder, unless the process holds
// it already; false when it did not end normally.
bool load(int n) {
    if (loaded == n) return true;
    const Structure& s = kStructures[n];
    fs::current_path(prepared[n].work);
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    const MainProgram installed = find_main_program("KIMBRA")->run;
    install_main_program("KIMBRA", &translation_setup);
    setup_reached = false;
    const int status = bench::run_job(s.code, "KIMBRA", "");
    install_main_program("KIMBRA", installed);
    loaded = status == 0 && setup_reached ? n : -1;
    if (loaded != n) std::printf("%s: the job up to the translation program did not end normally\n", s.label);
    return loaded == n;
}

void BM_TranslationPass(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!load(n)) {
        state.SkipWithError("the job up to the translation program failed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        restore_pass_files(prepared[n].set);
        state.ResumeTiming();
        run_program([] { one_pass(nullptr); });
        benchmark::ClobberMemory();
    }
}

// The comparison of structure n with the peer; false when a step failed.
bool compare(int n) {
    const Structure& s = kStructures[n];
    const Prepared& p = prepared[n];
    if (!load(n)) return false;
    PassFigures figures;
    if (timed_pass(p.set, &figures) < 0.0 || figures.peaks == 0) {
        std::printf("%s: the pass failed (see %s)\n", s.label, p.work.c_str());
        return false;
    }
    // The peer's input: the reflections as the job stored them, the same fragment.
    int32_t reflections = 0;
    {
        std::ofstream o("peer_reflections");
        for (const StoredReflection& r : stored_reflections()) {
            o << r.IHKL(1) << " " << r.IHKL(2) << " " << r.IHKL(3) << " " << r.FOBS << "\n";
            ++reflections;
        }
        std::ofstream g("peer_fragment");
        g.precision(7);
        const Fragment& f = p.fragment;
        for (std::size_t i = 0; i < f.x.size(); ++i)
            g << f.labels[i] << " " << f.elements[i] << " " << f.x[i][0] << " " << f.x[i][1] << " " << f.x[i][2] << "\n";
    }
    const int ours_rank = true_shift_rank(figures, p.fragment.centroid);
    std::vector<std::string> args = {(bench::data_dir() / s.folder).string(), "peer_reflections", "peer_fragment"};
    for (int i = 1; i <= 3; ++i) args.push_back(std::to_string(2 * figures.NPP(i)));
    for (double c : p.fragment.centroid) args.push_back(std::to_string(c));
    bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/translation_function_peer.py", args);
    if (!peer.ok() || peer.run() < 0.0) {
        std::printf("%s: cctbx peer not measured (python3-cctbx missing?)\n", s.label);
        return false;
    }
    std::printf("  %s: our map %d x %d x %d over the halved cell, %d peaks, the true shift peak %d, %d kept, %d placements; "
                "ms: P1 factors %.2f, coefficients %.2f, map and peaks %.2f, screening %.2f, R2 test %.2f, "
                "placements %.2f\n  peer: %s\n",
                s.label, figures.NPP(1), figures.NPP(2), figures.NPP(3), figures.peaks, ours_rank, figures.kept, figures.placed,
                figures.ms[0], figures.ms[1], figures.ms[2], figures.ms[3], figures.ms[4], figures.ms[5],
                peer.last().c_str());
    char ours[320];
    std::snprintf(ours, sizeof ours,
                  "one KIMBRA pass: %d reflections, %zu atoms in P1, coefficients, map %d x %d x %d, %d peaks, "
                  "screening and contacts, R2 test, placements written",
                  reflections, p.fragment.x.size(), figures.NPP(1), figures.NPP(2), figures.NPP(3), figures.peaks);
    const std::string& set = p.set;
    const bench::Comparison cmp = bench::interleave(
        std::string("translation pass ") + s.label, ours, peer.ready(), 11, [&set] { return timed_pass(set); },
        [&peer] { return peer.run(); });
    bench::print(cmp);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!bench::shared_structure_present(kStructures[0].folder)) return 0;
    constexpr int kCount = static_cast<int>(std::size(kStructures));
    for (int n = 0; n < kCount; ++n) {
        if (!make_files(n)) return 1;
        benchmark::RegisterBenchmark((std::string("KIMBRA pass ") + kStructures[n].label).c_str(), BM_TranslationPass)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    for (int n = 0; n < kCount; ++n)
        if (!compare(n)) return 1;
    for (const Prepared& p : prepared) bench::remove_work_folder(p.work);
    benchmark::Shutdown();
    return 0;
}

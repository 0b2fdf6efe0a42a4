// The road from the data alone beside cctbx's charge flipping, on the CPU clock: our side is the
// program as a user runs it, `tormex CODE CRYSDA` and `tormex CODE FLIP` in a folder holding only
// the crystal input and the reflection file (the merge, the charge flipping, the chain over its
// sets and the completed, judged model), each round in a fresh folder and timed by the CPU time
// of the two processes (getrusage of the children: user and system); the peer is cctbx's charge
// flipping on the same reflection file, from reading it to its solution
// (bench/flip_road_peer.py, a process of its own; its CPU time per repetition, a new random seed
// each), with its solution matched against the published sites. Besides the times, the peak
// memory of each side: the largest resident set of our two jobs, and of the peer's process (the
// Python interpreter with cctbx loaded included).
//
//     build-bench/bench_flip_road_bench [--rounds N] [structure folder ...]
//
// Each round also runs `tormex CODE SOLVE` in a folder of its own that holds the SHELX instruction
// file (cell, symmetry, SFAC and UNIT, made by tests/solve/solve_inputs.py from the crystal input)
// and the reflection file: the whole command (crystal data, the look at them, the road it chooses)
// on the CPU clock of its process and the jobs it waits for, and its peak memory, beside the same
// rounds of the peer.
//
// The structures: the two light-atom ones of the shared data by default.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_compare.hpp"
#include "bench_job.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace tormex;

namespace {

struct Structure {
    const char* folder;
    const char* code;
};
const Structure kStructures[] = {
    {"ntd106c-p-1", "NTD106"},
    {"ccdc1979688-p21212", "CCDC19"},
    {"gaal-p21c", "GAAL"},
    {"ntd51a-p21c", "NTD51A"},
    {"p31c", "P31C"},
    {"cod2240189-r-3c", "RM3C"},
    {"i-43d", "I43D"},
};

// The program beside this benchmark: bin/tormex of the same build folder.
fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path() / "bin" / "tormex"; }

struct Job {
    int status = -1;
    double cpu = 0.0;   // user and system seconds
    long peak_kB = 0;   // largest resident set
};

// One job of the program in the folder, its output dropped: status, CPU time and peak memory.
Job run(const fs::path& folder, const std::string& code, const char* word) {
    Job j;
    const std::string exe = program().string();
    std::vector<std::string> args = {exe, code, word};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return j;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid) return j;
    j.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    j.cpu = u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    j.peak_kB = u.ru_maxrss;
    return j;
}

// The verdict of the road in the console, its first line.
std::string verdict(const fs::path& folder) {
    std::ifstream in(folder / "console.txt");
    std::string line, last = "(no verdict)";
    while (std::getline(in, line)) {
        if (line.rfind(" THE STRUCTURE IS", 0) == 0) last = line.substr(1);
    }
    return last;
}

// The final model beside the published one (the tests' comparison): "found of sites, false of atoms".
std::string sites(const fs::path& structure, const fs::path& folder) {
    const std::string cmd = "cd '" + folder.string() + "' && /usr/bin/python3 " + TORMEX_SOURCE_DIR +
                            "/tests/interpretation/recycling_compare.py '" + structure.string() + "' atoms 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return "-";
    char buf[512];
    int n = 0, found = 0, atoms = 0, wrong_atoms = 0;
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::sscanf(buf, "SITES %d %d", &n, &found);
        std::sscanf(buf, "ATOMS %d %d", &atoms, &wrong_atoms);
    }
    pclose(p);
    return std::to_string(found) + " of " + std::to_string(n) + " sites, " + std::to_string(wrong_atoms) + " of " +
           std::to_string(atoms) + " atoms false";
}

int rounds_asked(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) return std::max(1, std::atoi(argv[i + 1]));
    }
    return 5;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = rounds_asked(argc, argv);
    std::vector<std::string> asked;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            ++i;
        } else if (argv[i][0] != '-') {
            asked.emplace_back(argv[i]);
        }
    }
    if (asked.empty()) asked = {"ntd106c-p-1", "ccdc1979688-p21212"};
    benchmark::Initialize(&argc, argv);
    if (!fs::exists(program())) {
        std::printf("no program at %s: build it first (ninja tormex_exe)\n", program().c_str());
        return 1;
    }
    int status = 0;
    for (const Structure& s : kStructures) {
        if (std::find(asked.begin(), asked.end(), s.folder) == asked.end()) continue;
        if (!bench::shared_structure_present(s.folder)) continue;
        const fs::path base = bench::enter_work_folder(std::string("flip-") + s.code);
        if (!bench::write_model_files(s.folder, s.code)) {
            std::printf("the model files of %s could not be written (see %s)\n", s.folder, base.c_str());
            return 1;
        }
        fs::remove(base / "atoms");
        const std::string hkl = std::string(s.code) + ".hkl";
        std::string hkl_lower = hkl;
        for (char& c : hkl_lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/flip_road_peer.py",
                               {(bench::data_dir() / s.folder).string(), (base / hkl_lower).string()});
        if (!peer.ok()) {
            std::printf("cctbx not measured (python3-cctbx missing?)\n");
            return 1;
        }
        // the instruction file SOLVE starts from, made once from a copy of the crystal input
        const fs::path solve_input = base / "solve-input";
        fs::create_directories(solve_input);
        fs::copy_file(base / "crysin", solve_input / "crysin");
        const std::string make_ins = "cd '" + solve_input.string() + "' && /usr/bin/python3 " + TORMEX_SOURCE_DIR +
                                     "/tests/solve/solve_inputs.py " + s.code + " >/dev/null";
        if (std::system(make_ins.c_str()) != 0) {
            std::printf("the instruction file of %s could not be written\n", s.folder);
            return 1;
        }
        std::string ins_lower = std::string(s.code) + ".ins";
        for (char& c : ins_lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<double> solve_s;
        long solve_peak = 0;
        std::string solve_result, solve_verdict;
        long our_peak = 0;
        std::string our_result, our_verdict;
        int round = 0;
        bool failed = false;
        auto ours = [&]() -> double {
            const fs::path folder = base / ("round" + std::to_string(++round));
            fs::create_directories(folder);
            fs::copy_file(base / "crysin", folder / "crysin");
            fs::copy_file(base / hkl_lower, folder / hkl_lower);
            const Job a = run(folder, s.code, "CRYSDA");
            const Job b = run(folder, s.code, "FLIP");
            our_peak = std::max({our_peak, a.peak_kB, b.peak_kB});
            our_verdict = verdict(folder);
            our_result = sites(bench::data_dir() / s.folder, folder);
            if (a.status != 0 || b.status != 0) failed = true;
            const fs::path alone = base / ("solve" + std::to_string(round));
            fs::create_directories(alone);
            fs::copy_file(solve_input / ins_lower, alone / ins_lower);
            fs::copy_file(base / hkl_lower, alone / hkl_lower);
            const Job whole = run(alone, s.code, "SOLVE");
            if (round > 1) solve_s.push_back(whole.cpu);  // the first round warms up
            solve_peak = std::max(solve_peak, whole.peak_kB);
            solve_verdict = verdict(alone);
            solve_result = sites(bench::data_dir() / s.folder, alone);
            if (whole.status != 0) failed = true;
            return a.cpu + b.cpu;
        };
        bench::Comparison c = bench::interleave(
            std::string("road from the data alone ") + s.folder,
            "tormex CODE CRYSDA and tormex CODE FLIP (merge, charge flipping, chain over its sets, completed and judged model)",
            "cctbx smtbx charge flipping: read, merge, quasi-normalise, solve (a new random seed each round)", rounds, ours,
            [&peer] { return peer.run(); });
        c.clock = "CPU time";
        bench::print(c);
        std::printf("  ours: %s, %s; peak memory %ld kB (the larger of the two jobs)\n", our_verdict.c_str(),
                    our_result.c_str(), our_peak);
        std::printf("  peer, last round: %s\n", peer.last().c_str());
        bench::Comparison whole{std::string("SOLVE ") + s.folder,
                                "tormex CODE SOLVE from the instruction and reflection files (crystal data, road chosen, road)",
                                c.peer, solve_s, c.peer_s};
        whole.clock = "CPU time";
        bench::print(whole);
        std::string solve_each;
        for (const double t : solve_s) solve_each += " " + bench::time_text(t) + ";";
        std::printf("  SOLVE: %s, %s; peak memory %ld kB (the largest of its jobs); the rounds:%s\n",
                    solve_verdict.c_str(), solve_result.c_str(), solve_peak, solve_each.c_str());
        std::string each = "  the rounds (ours / peer):";
        for (std::size_t r = 0; r < c.ours_s.size(); ++r) each += " " + bench::time_text(c.ours_s[r]) + " / " + bench::time_text(c.peer_s[r]) + ";";
        std::printf("%s\n", each.c_str());
        if (failed) status = 1;
        bench::remove_work_folder(base);
    }
    benchmark::Shutdown();
    return status;
}

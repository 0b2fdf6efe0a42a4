// The heavy-atom job of a shared structure run in this process with HOLVA as its last program,
// and the published sites of the structure.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "patterson/holva.hpp"
#include "patterson/set_search.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "runtime/registers.hpp"
#include "shared_run.hpp"
#include "test_support.hpp"

namespace tormex {

namespace test::holva {

struct Site {
    std::string label, element;
    std::array<double, 3> x;
};

// The non-H sites of the published model of a structure folder, read by heavy_sites.py.
inline std::vector<Site> published_sites(const std::filesystem::path& folder) {
    std::vector<Site> sites;
    const auto out = run_python_reference(test_script("patterson/heavy_sites.py"), {folder.string()});
    if (!out) return sites;
    std::istringstream in(*out);
    std::string tag;
    while (in >> tag) {
        Site s;
        in >> s.label >> s.element >> s.x[0] >> s.x[1] >> s.x[2];
        if (tag == "SITE") sites.push_back(s);
    }
    return sites;
}

// Where the search of the job's HOLVA reports its passes (none: nowhere).
inline SearchTrace* job_search_trace = nullptr;

// The work of the job's HOLVA run, kept after the job for the tests to read.
inline std::unique_ptr<HolvaWork> job_work;

// HOLVA and then the end of the job: the programs after it do not run, and its files stay as it
// left them.
inline void holva_alone() {
    KEPROG("HOLVA");
    job_work = std::make_unique<HolvaWork>();
    holva_steps(*job_work, job_search_trace);
    KEPROX();
    WR24();
    throw RunEnd{kExitNormal};
}

// What the job left: its exit status and the console.
struct HolvaJob {
    int status = -1;
    std::string console;
};

// The heavy-atom job on the files the working directory already holds (the crystal data made
// before by the crystal-data job, or the crystal input): the job record "code HOLVA 5", run in a
// fresh process state with the dialog's question answered Y and HOLVA as its last program; the
// passes of its search go to trace when it is given.
inline HolvaJob run_holva_job_on_files(const std::string& code, SearchTrace* trace = nullptr) {
    HolvaJob job;
    job_work.reset();
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    install_main_program("HOLVA", &holva_alone);
    job_search_trace = trace;
    write_file("qmjob", code + " HOLVA 5\n");
    {
        ScriptedConsole console("Y\n");
        job.status = run_program(&TORMEX);
        job.console = console.output();
    }
    install_main_program("HOLVA", &HOLVA);
    job_search_trace = nullptr;
    return job;
}

// In the working directory: the files of the structure (code), the job record "code HOLVA 5", and
// the job run in a fresh process state with the dialog's question answered Y and HOLVA as its last
// program; the passes of its search go to trace when it is given.
inline HolvaJob run_holva_job(const std::filesystem::path& structure, const std::string& code,
                              SearchTrace* trace = nullptr) {
    if (!write_model_files(structure, code).has_value()) return HolvaJob{};
    return run_holva_job_on_files(code, trace);
}

// The heavy-atom job of a structure as run_holva_job runs it, once for all the tests that judge
// it (tests/shared_run.hpp): what it left in its folder, its status and console, the work of its
// HOLVA run, the passes of its search, and the read-out mode of its set search.
struct SharedHolvaJob : SharedRunFolder {
    bool skipped = false;  // a reference was missing, as the first test of the job noted
    HolvaJob job;
    std::string lis1;  // the main listing as the job left it, whole
    std::unique_ptr<HolvaWork> work;
    SearchTrace trace;
    double seconds = 0.0;
    int32_t ITPL = 0;
    CrysaRecord crystal;  // the crystal record as the job left it (its symmetry and metric)
};

inline const SharedHolvaJob& shared_holva_job(const std::filesystem::path& structure, const std::string& code) {
    return shared_run<SharedHolvaJob>(structure.string() + " " + code, [&](SharedHolvaJob& run) {
        const auto start = std::chrono::steady_clock::now();
        if (!write_model_files(structure, code).has_value()) {
            run.skipped = !::testing::Test::HasFailure();
            return;
        }
        run.job = run_holva_job_on_files(code, &run.trace);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.lis1 = file_bytes("lis1");
        run.work = std::move(job_work);
        // the read-out mode the run chose for its set search (none when the job stopped before)
        run.ITPL = run.work != nullptr ? run.work->settings.search_readout : 0;
        run.crystal = CRYSA;
        reset_process_state();
        Units::instance().reset();
        run.made = true;
    });
}

}  // namespace test::holva
}  // namespace tormex

// The frame of the benchmarks that measure inside a real job: the shared data, a temporary
// working folder of the run, the model files of a shared structure written there by the tests'
// model-file script, and a job run in-process through the program entry with a scripted console.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "app/program_tables.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/console.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace tormex::bench {

inline std::filesystem::path data_dir() {
    return std::filesystem::path(TORMEX_SOURCE_DIR) / ".." / "shared" / "data";
}

// Whether the shared structure `folder` is there; a note when it is not.
inline bool shared_structure_present(const char* folder) {
    if (std::filesystem::exists(data_dir() / folder)) return true;
    std::printf("the shared data folder is absent: nothing to measure\n");
    return false;
}

// A fresh temporary folder for the run of the benchmark `name`, made the current folder, with the
// program tables installed; what a failed run leaves there stays for a look.
inline std::filesystem::path enter_work_folder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("tormex-" + name + "-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    install_program_tables();
    return work;
}

// The end of a run that went well: the working folder is left and removed.
inline void remove_work_folder(const std::filesystem::path& work) {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

// The crystal data, reflections and published model of the shared structure `folder` under the
// compound code `code`, written into the current folder; false when the script failed.
inline bool write_model_files(const char* folder, const char* code) {
    const std::string cmd = std::string("/usr/bin/python3 ") + TORMEX_SOURCE_DIR +
                            "/tests/calculation/structure_model_files.py '" + (data_dir() / folder).string() +
                            "' . " + code + " > /dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The job `program` of the compound `code` run through the program entry, the console's questions
// answered from `answers` and its output dropped; the exit status of the run.
inline int run_job(const char* code, const char* program, const std::string& answers) {
    std::ofstream("qmjob") << code << " " << program << "\n";
    std::istringstream in(answers);
    std::ostream no_output(nullptr);
    Console::instance().set_streams(&in, &no_output);
    const int status = run_program(&TORMEX);
    Console::instance().reset_streams();
    return status;
}

}  // namespace tormex::bench

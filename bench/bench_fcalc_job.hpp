// A real FCALC job run in-process, for the benchmarks that time passes over its reflection store:
// the published model of a shared structure written by the tests' model-file script into the
// current folder, the job run through the program entry, the stored reflections kept.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "kernel/program_entry.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/console.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace tormex::bench {

inline std::filesystem::path data_dir() {
    return std::filesystem::path(TORMEX_SOURCE_DIR) / ".." / "shared" / "data";
}

// One stored reflection of the job: indices, sin(theta)/lambda and its square, F.
struct Stored {
    float h, k, l, stl, stl2, fo;
};

// The FCALC job of the structure `folder` (compound code `code`) in the current folder, its
// stored reflections appended to `stored`; false when the job did not end normally.
inline bool run_fcalc_job(const char* folder, const char* code, std::vector<Stored>& stored) {
    const std::string cmd = std::string("/usr/bin/python3 ") + TORMEX_SOURCE_DIR +
                            "/tests/calculation/structure_model_files.py '" + (data_dir() / folder).string() +
                            "' . " + code + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
    std::ofstream("qmjob") << code << " FCALC\n";
    std::istringstream answers("Y\nY\nN\n");  // default parameters, the atom file as it is, no expansion
    std::ostream no_output(nullptr);
    Console::instance().set_streams(&answers, &no_output);
    const int status = run_program(&TORMEX);
    Console::instance().reset_streams();
    if (status != 0) return false;
    for (const StoredReflection& r : stored_reflections()) {
        stored.push_back({r.HKL(1), r.HKL(2), r.HKL(3), r.STL, r.STL2, r.FOBS});
    }
    return true;
}

}  // namespace tormex::bench

// A VOZO job run in-process on a shared structure from its published model with some atoms taken
// out, the first cycle's bond-and-peak step replaced by the test's own, for the tests that look
// at one real cycle from inside.
#pragma once

#include <filesystem>
#include <string>

#include "app/program_tables.hpp"
#include "fourier/peak_search.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace tormex::test {

inline std::string test_script(const char* name) { return std::string(TORMEX_SOURCE_DIR) + "/tests/" + name; }

// Writes the start of the job into the working folder: the crystal data and reflections of the
// structure in `folder`, its published atoms with their anisotropic values, then some of them
// taken out (kept in `removed`). False when a step could not be done (the failure is recorded).
inline bool write_first_cycle_start(const std::filesystem::path& folder, const char* code) {
    if (!write_model_files(folder, code)) return false;
    if (!run_python_reference(test_script("fourier/vozo_crosscheck.py"), {"aniso", folder.string(), "atoms"})) {
        return false;
    }
    return run_python_reference(test_script("interpretation/cycle_crosscheck.py"),
                                {"remove", folder.string(), "atoms", "removed"})
        .has_value();
}

// Runs the VOZO job of `code` from the real entry with `step` in place of the bond-and-peak step
// (it ends the run when it has seen what it wants); gives the exit code.
inline int run_vozo_with_step(const char* code, void (*step)(int32_t, float&)) {
    install_program_tables();
    installed_interpretation_steps.TORBON = step;
    int exit_code = 0;
    {
        ScriptedConsole console("Y\nN\nN\nN\n");
        write_file("qmjob", std::string(code) + " VOZO\n");
        exit_code = run_program(&TORMEX);
    }
    Units::instance().reset();
    return exit_code;
}

}  // namespace tormex::test

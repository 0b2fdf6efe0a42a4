// A run of the orientation search's model steps in this process: the crystal data of glucose
// (which sets the unit table and opens the listings), an atmod file, then the steps under test.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "patterson/holva_test_support.hpp"
#include "test_support.hpp"

namespace tormex::test::orientation {

using Lines = std::vector<std::string>;
using ModelRun = holva::HolvaRun;

// In a fresh process state and a temporary folder; `atmod` empty: no model file.
inline ModelRun run_model_steps(const std::string& atmod, const std::function<void()>& body) {
    reset_process_state();
    TempWorkDir dir;
    return holva::run_holva_body([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
        if (!atmod.empty()) write_file("atmod", atmod);
        body();
    });
}

inline bool has(const Lines& lines, const std::string& line) { return holva::has_line(lines, line); }
inline bool holds(const Lines& lines, const std::string& text) { return holva::any_holds(lines, text); }
inline std::string joined(const Lines& lines) { return holva::joined_lines(lines); }

}  // namespace tormex::test::orientation

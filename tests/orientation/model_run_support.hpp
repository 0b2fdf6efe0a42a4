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
#include "test_support.hpp"

namespace tormex::test::orientation {

using Lines = std::vector<std::string>;

struct ModelRun {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines lis2;
};

// In a fresh process state and a temporary folder; `atmod` empty: no model file.
inline ModelRun run_model_steps(const std::string& atmod, const std::function<void()>& body) {
    reset_process_state();
    TempWorkDir dir;
    ScriptedConsole console;
    ModelRun r;
    r.status = run_program([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
        if (!atmod.empty()) write_file("atmod", atmod);
        body();
        WR24();
    });
    r.console = console.lines();
    r.lis1 = read_lines("lis1");
    r.lis2 = read_lines("lis2");
    return r;
}

inline bool has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
inline std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

}  // namespace tormex::test::orientation

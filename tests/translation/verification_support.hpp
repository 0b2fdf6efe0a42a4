// What the tests of the translation verification share: a run in a fresh process and a temporary
// folder with crystal data made by the crystal-data program, the files the verification reads
// (conda, the placed sets of attra, the map file fmap), and the lines it leaves.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "kernel/program_entry.hpp"
#include "patterson/holva_test_support.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "translation/translation_lines.hpp"

namespace tormex::test::verification {

using Lines = std::vector<std::string>;
using test::file_bytes;
using test::file_exists;
using test::read_lines;
using test::write_file;

// A crystal for the crystal-data program: cell, space group, formula and Z.
struct Crystal {
    std::string cell = "10.1 11.2 12.3 90 101.5 90";
    std::string spgr = "P 21/C";
    std::string formula = "C 6 H 12 O 6";
    std::string z = "4";
};

struct RunResult {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines lis2;
};

// `body` in a fresh process state inside a run of the program entry, after the crystal data of
// compound TEST were made and loaded (unit table set, listings open). The caller's temporary
// folder is the working folder: the files stay for the test to look at.
inline RunResult run_with_crystal(const Crystal& c, const std::function<void()>& body) {
    reset_process_state();
    ScriptedConsole console("");
    RunResult r;
    r.status = run_program([&] {
        run_crystal_data_in_process("TEST", c.cell, c.spgr, c.formula, c.z, true);
        body();
        WR24();
    });
    r.console = console.lines();
    r.lis1 = read_lines("lis1");
    r.lis2 = read_lines("lis2");
    return r;
}

// The line helpers of every translation test.
using translation::count_holding;
using translation::has;
using translation::holds;
using translation::rtrim;
// The index of the first line that holds the text, -1 when none does.
inline long position(const Lines& lines, const std::string& text, long from = 0) {
    for (std::size_t i = static_cast<std::size_t>(from); i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
}
inline std::string joined(const Lines& lines) { return holva::joined_lines(lines); }

// The map file FMAP of NX x NY x NZ points from rho (whole numbers are stored as they are),
// written by the Fourier program's map writer; ihalf -1 writes a half map.
inline void map_file(int NX, int NY, int NZ, const std::function<float(int, int, int)>& rho, int32_t ihalf = 0,
                     float scalor = 1.0f) {
    holva::holva_map_file(NX, NY, NZ, rho, kMapPattersonOrient, ihalf, -1, scalor);
}

// The stored integer of a whole-numbered map value with the packing scale 0.2: 99 (0.2 p + 25)
// to the nearest integer, cut to 0 .. 30254 (written out here, not taken from the loader).
inline int32_t expected_code(double p) {
    const double v = std::floor(99.0 * (0.2 * p + 25.0) + 0.5);
    return static_cast<int32_t>(std::clamp(v, 0.0, 30254.0));
}

inline int mod(int i, int n) { return ((i % n) + n) % n; }

// A conda file of compound TEST with the given blocks, each a PROGRAM record and its cards.
inline void conda_file(const std::vector<Lines>& blocks) {
    std::string text = "CONDA TEST\n";
    for (const Lines& b : blocks)
        for (const std::string& l : b) text += l + "\n";
    text += "FINISH\n";
    write_file("conda", text);
}

}  // namespace tormex::test::verification

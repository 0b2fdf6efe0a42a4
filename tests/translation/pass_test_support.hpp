// Helpers of the tests of a translation pass's later steps: a run in this process (the caller owns
// the temporary folder) with the crystal data of compound TEST made and loaded, the fragment in
// ATOMS, the symmetry table of the pass as the set-up fills it, and the peak list.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/holva_test_support.hpp"
#include "runtime/process_state.hpp"
#include "test_support.hpp"
#include "translation/translation_lines.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::test::translation {

using PassRun = holva::HolvaRun;


// The lines that follow the first line equal to `start` (none when it is missing).
inline Lines after(const Lines& lines, const std::string& start, std::size_t n) {
    auto at = std::find(lines.begin(), lines.end(), start);
    if (at == lines.end()) return {};
    ++at;
    const auto end = static_cast<std::size_t>(lines.end() - at) < n ? lines.end() : at + static_cast<long>(n);
    return Lines(at, end);
}

// The operator table of the pass as its set-up fills it from the crystal data: the stored
// operators, then for a centrosymmetric group their inverted copies (rotation negated,
// translation 1 - t modulo 1); and the angle factors.
inline void fill_pass_symmetry() {
    CotraRecord& T = kimbra_run().COTRA;
    const CrysaRecord& C = CRYSA;
    for (int I = 1; I <= C.NSYMM; ++I) {
        const int L = C.NSYMM + I;
        for (int r = 1; r <= 3; ++r) {
            T.TT(r, I) = C.TSYMM(r, I);
            if (C.ICENT == 2) T.TT(r, L) = std::fmod(1.0f - T.TT(r, I), 1.0f);
            for (int c = 1; c <= 3; ++c) {
                T.IRR(r, c, I) = C.IRSYMM(r, c, I);
                if (C.ICENT == 2) T.IRR(r, c, L) = -C.IRSYMM(r, c, I);
            }
        }
    }
}

// An ATOMS file with one fragment as the orientation search writes it: atoms (name, x, y, z).
struct Atom {
    const char* name;
    float x, y, z;
};
inline std::string fragment_file(const std::vector<Atom>& atoms) {
    std::string s = "ATOMS TEST < ORIENT  RUN   1 MOD=   1 OR=  1 ISIG=  500\n";
    for (const Atom& a : atoms) {
        s += "ATOM   " + std::string(a.name) + "  " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
             std::to_string(a.z) + "\n";
    }
    return s + "END\n";
}

// The peak list of the pass: height and position of each entry.
struct Peak {
    float rho, x, y, z;
};
inline void set_peaks(const std::vector<Peak>& peaks) {
    PiekRecord& P = kimbra_run().PIEK;
    P.NPK = static_cast<int32_t>(peaks.size());
    for (int i = 1; i <= P.NPK; ++i) {
        const Peak& p = peaks[static_cast<std::size_t>(i - 1)];
        P.RHO(i) = p.rho;
        P.SH(1, i) = p.x;
        P.SH(2, i) = p.y;
        P.SH(3, i) = p.z;
    }
}

// Runs body in a fresh process in the current folder after the crystal data of compound TEST
// (cell, space-group symbol, Z) are made and loaded; `atoms` (when not empty) goes to ATOMS.
inline PassRun run_pass(const std::string& cell, const std::string& spgr, const std::string& z,
                        const std::string& atoms, const std::function<void()>& body) {
    reset_process_state();
    new_kimbra_run();
    return holva::run_holva_body([&] {
        run_crystal_data_in_process("TEST", cell, spgr, "C 6", z, true);
        if (!atoms.empty()) write_file("atoms", atoms);
        fill_pass_symmetry();
        body();
    });
}

}  // namespace tormex::test::translation

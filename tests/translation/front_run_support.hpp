// A pass of the translation search's first steps in this process: the crystal data of a small
// compound in a chosen space group, the values the reflection merge leaves, the files of the pass
// (atoms, conda), then the steps under test; the console and both listings are kept.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"
#include "translation/translation_lines.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::test::translation {


struct FrontRun {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines lis2;
};

struct FrontSetup {
    std::string spgr = "P 21 21 21";
    std::string cell = "10.1 11.2 12.3 90 90 90";
    std::string formula = "C 6 H 12 O 6";
    std::string z = "4";
    float scale = 2.0f;      // merge scale
    float bov = 3.0f;        // merge B
    float stlmax = 0.6f;     // largest sin(theta)/lambda of the data
    float hklmax[3] = {12.0f, 13.0f, 14.0f};
};

// Crystal data and merge values of `s`, then the body, in a fresh process and a temporary folder.
inline FrontRun run_front(const FrontSetup& s, const std::function<void()>& body) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    ScriptedConsole console("");
    FrontRun r;
    r.status = run_program([&] {
        run_crystal_data_in_process("TEST", s.cell, s.spgr, s.formula, s.z, true);
        XDATX.SCAMER = s.scale;
        XDATX.BOVMER = s.bov;
        XDATX.STLMAX = s.stlmax;
        for (int i = 1; i <= 3; ++i) XDATX.HKLMAX(i) = s.hklmax[i - 1];
        body();
        WR24();
    });
    r.console = console.lines();
    r.lis1 = read_lines("lis1");
    r.lis2 = read_lines("lis2");
    return r;
}

// The orientation search's set header and remark for model `mod`, orientation `orn`.
inline std::string orient_header(int mod, int orn) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ATOMS TEST   < ORIENT  RUN   1 MOD=%4d OR=%3d ISIG=  250\n", mod, orn);
    return std::string(buf) + "REMARK MOD=" + std::to_string(mod) + " OR=" + std::to_string(orn) +
           " : ABC = 10.0 20.0 30.0 ISIG = 250\n";
}

}  // namespace tormex::test::translation

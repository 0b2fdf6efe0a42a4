// The input stage of the phase expansion: its control data, the hand-over files of the
// calculation chain, the fitting of the packed index, and the table of the strongest reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calculation/difference_data.hpp"
#include "calculation/difference_pass_fixtures.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/statistics.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/input.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/packed_index.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "run_fixture.hpp"
#include "test_support.hpp"

namespace tormex::input_test {
namespace {

using Records = std::vector<std::string>;

struct Item {
    float h, k, l, E1, E2, P1, P2, W1;
};

std::string e100_head(int ngn, int nsp, float e2ale, float e2cle) {
    return "E100   TEST12    " + edit_I(ngn, 6) + edit_I(nsp, 6) + " " + edit_F(e2ale, 10, 3) + " " +
           edit_F(e2cle, 10, 3);
}

std::string log_entry(int h, int k, int l, int n, const std::string& tail = "") {
    return "GELMOR NAT   3 PSQ 0.500 MHKL" + edit_I(h, 4) + edit_I(k, 4) + edit_I(l, 4) + " NREFL1" + edit_I(n, 7) +
           tail;
}

// The inputs of one run of the stage.
struct Inputs {
    std::string spgr = "P 21";
    std::string z = "2";
    Records control;                      // records of the GELMOR block
    bool block = true;                    // a GELMOR block at all
    std::string e100 = e100_head(300, 40, 12.5f, 3.25f);
    bool e100_file = true;
    std::string entry = log_entry(10, 10, 10, 300);
    std::vector<Item> items;
    // the atom file: three atoms without a centre of their own in P 1 and P 21
    Records atoms = {"ATOM C1 0.1 0.1 0.1", "ATOM C2 0.3 0.1 0.1", "ATOM C3 0.2 0.3 0.1"};
    float PSQ = 0.5f;
    float STLMAX = 2.0f;
    std::function<void()> before;         // last preparations inside the run
    bool whole_program = false;           // GELMOR's stages in place of its input stage alone
};

// What a run left.
struct Outcome {
    int status = 0;
    std::shared_ptr<GelmorRun> run = std::make_shared<GelmorRun>();  // the run DIFTIN was handed
    std::string console;
    Records lis2;
    bool wrote(const std::string& line) const { return test::count_of(lis2, line) > 0; }
    bool mentions(const std::string& text) const {
        if (console.find(text) != std::string::npos) return true;
        return std::any_of(lis2.begin(), lis2.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
};

void write_items(const std::vector<Item>& items) {
    BufbufRecord& b = BUFBUF;
    const int32_t unit = SYSTA.IFILE(unit::kBindua);
    ItemFileWriter bindua;
    bindua.open(unit, "BINDUA", 7);
    for (const Item& it : items) {
        b.HCODE() = packed_code(it.h, it.k, it.l);
        b.E1() = it.E1;
        b.E2() = it.E2;
        b.ZSCATT() = 1.0f;
        b.P1() = it.P1;
        b.P2() = it.P2;
        b.W1() = it.W1;
        bindua.put(b.FITDUA);
    }
    bindua.close();
    FILCLO(unit, Disposition::Keep);
}

std::string joined(const Records& r) {
    std::string s;
    for (const std::string& l : r) s += l + "\n";
    return s;
}

// The input stage and the hand-over as the entry makes them: the hand-over also when the input
// stops the run.
void input_stage_and_hand_over(GelmorRun& run) {
    read_process_records(run);
    try {
        read_gelmor_input(run);
    } catch (...) {
        write_hand_over(run);
        throw;
    }
    write_hand_over(run);
}

// The crystal data of the space group, then the hand-over files and DIFTIN.
Outcome run_input(const Inputs& s) {
    Outcome o;
    reset_process_state();
    test::ScriptedConsole console;
    o.status = run_program([&] {
        test::run_crystal_data_in_process("TEST12", "10 10 10 90 90 90", s.spgr, "C 6 H 12 O 6", s.z, true);
        for (int i = kFirstProgramSwitch; i <= 28; ++i) SYSTC.SWITCH(i) = 0;
        test::write_file("conda", "CONDA TEST12\n" + std::string(s.block ? "PROGRAM GELMOR\n" : "") + joined(s.control) +
                                      "PROGRAM QMMAIN\nFINISH\n");
        if (s.e100_file) {
            test::write_file("e100", s.e100 + "\nEND\n");
        } else {
            std::filesystem::remove("e100");
        }
        test::write_file("qmlog", "QMLOG TEST12  DATA FILE    DO NOT DESTROY\nQMMAIN   0  " + s.entry + "\nEND\nEND\n");
        if (!s.atoms.empty()) test::write_file("atoms", "ATOMS TEST12\n" + joined(s.atoms) + "END\n");
        write_items(s.items);
        XDATX.PSQ = s.PSQ;
        XDATX.STLMAX = s.STLMAX;
        XDATX.R2X = 0.25f;
        if (s.before) s.before();
        if (s.whole_program) {
            GelmorStages stages = gelmor_stages();
            stages.start = [] {};  // the program frame (its queue file) is not this test's
            gelmor_steps(stages);
        } else {
            input_stage_and_hand_over(*o.run);
        }
        WR24();
    });
    o.console = console.output();
    o.lis2 = test::file_records("lis2");
    return o;
}

// A few reflections of P 21 inside the default box, all kept.
std::vector<Item> few_items() {
    return {{1, 2, 3, 1.5f, 0.7f, 30.0f, 210.0f, 0.8f},
            {2, 1, 1, 2.0f, 0.5f, 100.0f, 280.0f, 0.9f},
            {3, 3, 1, 1.2f, 1.0f, 200.0f, 20.0f, 0.4f}};
}

using Row = std::array<int, 8>;

// The records of the run's table d, from base MCT to NCT.
std::vector<Row> table_records(const DiftaRecord& d) {
    std::vector<Row> rows;
    for (int32_t b = d.MCT; b <= d.input_last_base; b += d.input_record_words) {
        Row r{};
        for (int k = 0; k < 8; ++k) r[static_cast<std::size_t>(k)] = d.ITAB(b + k + 1);
        rows.push_back(r);
    }
    return rows;
}

class InputStage : public ::testing::Test {
protected:
    test::TempWorkDir dir;
};

TEST_F(InputStage, ControlRecordsSetTheCyclesLimitsAndAcceptance) {
    struct Case {
        const char* what;
        Records control;
        std::string spgr, z, entry;
        int NC;
        std::vector<float> ESTART;
        float QEET;
        int MAXT;
        std::array<int, 3> limits;
    };
    const std::string entry = log_entry(20, 15, 12, 300);
    const Case cases[] = {
        {"defaults", {}, "P 21", "2", entry, 3, {1.3f, 1.2f, 1.2f, 0, 0}, 0.8f, 60, {20, 15, 12}},
        {"fewer than 200", {}, "P 21", "2", log_entry(20, 15, 12, 150), 2, {1.3f, 1.2f, 0, 0, 0}, 0.8f, 60, {20, 15, 12}},
        {"centrosymmetric", {}, "P 21/C", "4", entry, 3, {1.5f, 1.4f, 1.4f, 0, 0}, 0.8f, 60, {20, 15, 12}},
        {"seven cycles", {"NCEST 7 0 0 0 0 0"}, "P 21", "2", entry, 5, {1.3f, 1.2f, 1.2f, 1.1f, 1.1f}, 0.8f, 60, {20, 15, 12}},
        {"own limits", {"NCEST 4 1.6 1.5 1.4 1.3 1.2"}, "P 21", "2", entry, 4, {1.6f, 1.5f, 1.4f, 1.3f, 1.2f}, 0.8f, 60,
         {20, 15, 12}},
        {"accept 0 0", {"ACCEPT 0 0"}, "P 21", "2", entry, 3, {1.3f, 1.2f, 1.2f, 0, 0}, 0.5f, 60, {20, 15, 12}},
        {"accept 9", {"ACCEPT 0.7 9"}, "P 21", "2", entry, 3, {1.3f, 1.2f, 1.2f, 0, 0}, 0.7f, 60, {20, 15, 12}},
        {"accept 10", {"ACCEPT 0.7 10"}, "P 21", "2", entry, 3, {1.3f, 1.2f, 1.2f, 0, 0}, 0.7f, 10, {20, 15, 12}},
        {"maxhkl", {"MAXHKL 0 10 0"}, "P 21", "2", entry, 3, {1.3f, 1.2f, 1.2f, 0, 0}, 0.8f, 60, {20, 10, 12}},
        {"maxhkl above", {"MAXHKL 30 30 30"}, "P 21", "2", entry, 3, {1.3f, 1.2f, 1.2f, 0, 0}, 0.8f, 60, {20, 15, 12}},
    };
    for (const Case& c : cases) {
        Inputs s;
        s.control = c.control;
        s.spgr = c.spgr;
        s.z = c.z;
        s.entry = c.entry;
        s.items = few_items();
        const Outcome o = run_input(s);
        ASSERT_EQ(o.status, 0) << c.what << o.console;
        const DiftaRecord& d = o.run->DIFTA;
        EXPECT_EQ(d.NC, c.NC) << c.what;
        for (int i = 1; i <= 5; ++i) EXPECT_NEAR(d.ESTART(i), c.ESTART[static_cast<std::size_t>(i - 1)], 1e-6) << c.what << i;
        EXPECT_FLOAT_EQ(d.QEET, c.QEET) << c.what;
        EXPECT_EQ(d.MAXT, c.MAXT) << c.what;
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(d.MAXHKL(i), c.limits[static_cast<std::size_t>(i - 1)]) << c.what;
        EXPECT_EQ(d.IDC, 0) << c.what;
        EXPECT_EQ(d.IDC3, 1) << c.what;
        EXPECT_EQ(d.IICENT, c.spgr == "P 21/C" ? 2 : 1) << c.what;
        EXPECT_EQ(SYSTA.key(KeyWord::centric_copy), d.IICENT) << c.what;
    }
}

TEST_F(InputStage, StlmaxAndPrintRecordsReachTheRecords) {
    Inputs s;
    s.control = {"STLMAX 0.45", "PRINT"};
    s.items = few_items();
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_FLOAT_EQ(XDATX.STLMAX, 0.45f);
    EXPECT_TRUE(SYSTC.on(RunSwitch::SWPRI));
    EXPECT_TRUE(o.wrote(" Start    E1min = 0.90       Tangent formula:"));
    EXPECT_TRUE(o.wrote(edit_X(29) + "minimum Er for 3 cycles :    1.30 1.20 1.20"));
    EXPECT_TRUE(o.wrote(" Input atoms resulted in R2 = 0.250"));
    EXPECT_TRUE(o.wrote(" MAXHKL:  10  10  10"));
}

TEST_F(InputStage, BadInputEndsTheRun) {
    struct Case {
        const char* what;
        std::function<void(Inputs&)> change;
        std::string report;  // text of the error stop
    };
    const Case cases[] = {
        {"NCEST", [](Inputs& s) { s.control = {"NCEST 3 1.3 1.2"}; }, "ERROR NUMBER   211"},
        {"ACCEPT", [](Inputs& s) { s.control = {"ACCEPT 0.7"}; }, "ERROR NUMBER   212"},
        {"LOCCEN", [](Inputs& s) { s.control = {"LOCCEN 0 0"}; }, "ERROR NUMBER   213"},
        {"STLMAX", [](Inputs& s) { s.control = {"STLMAX"}; }, "ERROR NUMBER   214"},
        {"MAXHKL", [](Inputs& s) { s.control = {"MAXHKL 1 2 3 4"}; }, "ERROR NUMBER   215"},
        {"no block", [](Inputs& s) { s.block = false; }, "Error reading CONDA file"},
        {"no E100", [](Inputs& s) { s.e100_file = false; }, "No E100 file found"},
        {"other code", [](Inputs& s) { s.e100 = "E100   OTHER1        50    10      1.000      0.000"; },
         "Error reading E100 file"},
        {"no GELMOR entry", [](Inputs& s) { s.entry = "MERBSC NREF 300"; }, "Error reading QMLOG file"},
        {"words out of place", [](Inputs& s) { s.entry = "GELMOR NAT 3 PSQ 0.5 NREFL1 300 MHKL 10 10 10"; },
         "Error reading QMLOG file"},
        {"zero limits", [](Inputs& s) { s.entry = log_entry(0, 0, 0, 300); }, "No MAXHKL given on QMLOG file"},
        {"zero count", [](Inputs& s) { s.entry = log_entry(10, 10, 10, 0); }, "No NREFL1 given on QMLOG file"},
        {"no counts", [](Inputs& s) { s.e100 = e100_head(0, 0, 1.0f, 1.0f); }, "No NGN or NSP given on E100 file"},
        {"PSQ", [](Inputs& s) { s.PSQ = 0.995f; }, "ERROR NUMBER   310"},
        {"nothing above E1min", [](Inputs& s) { s.items = {{1, 2, 3, 0.5f, 0.7f, 30.0f, 210.0f, 0.8f}}; },
         "No reflection above E1min for GELMOR"},
    };
    for (const Case& c : cases) {
        Inputs s;
        s.items = few_items();
        c.change(s);
        const Outcome o = run_input(s);
        EXPECT_EQ(o.status, kExitErrorStop) << c.what;
        EXPECT_NE(o.console.find(c.report), std::string::npos) << c.what << "\n" << o.console;
        EXPECT_NE(o.console.find("DIFTIN"), std::string::npos) << c.what;
    }
}

// The run's error stops give their message and prepare no report line of their own: a line that a
// dialog left in the work line before the run is not reported as theirs.
TEST_F(InputStage, AnErrorStopReportsNoLineLeftBeforeTheRun) {
    Inputs s;
    s.items = few_items();
    s.e100_file = false;
    s.whole_program = true;
    s.before = [] { SYSTB.CHOUT = " Search model found in  orbase.  Header record:"; };
    const Outcome o = run_input(s);
    EXPECT_EQ(o.status, kExitErrorStop);
    EXPECT_NE(o.console.find("No E100 file found"), std::string::npos) << o.console;
    EXPECT_EQ(o.console.find("Search model found"), std::string::npos) << o.console;
    EXPECT_EQ(test::file_bytes("qmstop").find("Search model found"), std::string::npos);
}

// Both sums 0 are what a chain that passed every reflection on writes: a note, no stop.
TEST_F(InputStage, ZeroLeftOutSumsAreNoFault) {
    Inputs s;
    s.e100 = e100_head(300, 40, 0.0f, 0.0f);
    s.items = few_items();
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_TRUE(o.wrote(" No E2ALE or E2CLE on E100 file: every reflection was passed on"));
    // the sums keep their decimals
    s.e100 = e100_head(300, 40, 0.004f, 0.375f);
    const Outcome again = run_input(s);
    ASSERT_EQ(again.status, 0);
    const DiftaRecord& DIFTA = again.run->DIFTA;
    EXPECT_FLOAT_EQ(DIFTA.E2ALE, 0.004f);
    EXPECT_FLOAT_EQ(DIFTA.E2CLE, 0.375f);
    EXPECT_EQ(DIFTA.NGN, 300);
    EXPECT_EQ(DIFTA.NSP, 40);
}

TEST_F(InputStage, TableRecordsAndTheSumsOfTheLeftOutReflections) {
    Inputs s;
    float stl_edge = 0.0f;
    // P 21: h0l reflections have restricted phases
    s.items = {
        {1, 2, 3, 1.5f, 0.7f, 359.6f, 100.0f, 0.8f},    // P1 359.6 stores 0
        {2, 0, 1, 0.9f, 1.2f, 10.0f, 12.0f, 0.25f},      // E1 = E1min is kept; P1, P2 within 5: E2 negated
        {0, 0, 4, 1.0f, 0.6f, 0.0f, 180.0f, 0.5f},       // sin(theta)/lambda = STLMAX is kept
        {1, 1, 1, 0.89f, 2.0f, 0.0f, 180.0f, 0.5f},      // below E1min
        {2, 0, 2, 0.5f, 2.0f, 0.0f, 180.0f, 0.5f},       // below E1min, restricted
        {11, 0, 1, 1.8f, 1.0f, 0.0f, 180.0f, 0.5f},      // outside the box (restricted)
        {0, 0, 6, 1.8f, 1.0f, 0.0f, 180.0f, 0.5f},       // beyond STLMAX (restricted: 00l)
        {1, 3, 2, 2.5f, 0.2f, 45.4f, 225.0f, 0.9996f},
    };
    s.before = [&] {
        float STL2 = 0.0f;
        HKLSTL(FArray<float, 3>{0.0f, 0.0f, 4.0f}, stl_edge, STL2);
        XDATX.STLMAX = stl_edge;
    };
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    const DiftaRecord& d = o.run->DIFTA;
    EXPECT_EQ(d.input_record_words, 8);
    EXPECT_EQ(SYSTA.key(KeyWord::bindua_items), 8);
    const std::vector<Row> rows = table_records(d);
    ASSERT_EQ(rows.size(), 4u);
    const int it201 = IPHFIX(FArray<float, 3>{2, 0, 1});
    const int it004 = IPHFIX(FArray<float, 3>{0, 0, 4});
    EXPECT_GT(it201, 1);
    EXPECT_GT(it004, 1);
    EXPECT_EQ(rows[0], (Row{1, 2, 3, 150, 70, 0, 800, 1}));
    EXPECT_EQ(rows[1], (Row{2, 0, 1, 90, -120, 10, 250, it201}));
    EXPECT_EQ(rows[2], (Row{0, 0, 4, 100, 60, 0, 500, it004}));
    EXPECT_EQ(rows[3], (Row{1, 3, 2, 250, 20, 45, 1000, 1}));
    // left out: expected E**2 by kind; kept: hundredths of the expected E**2 and E1**2
    auto eex = [](int it, float e1, float e2) { return E2EXP(it - 1, e1, e2); };
    const int it202 = IPHFIX(FArray<float, 3>{2, 0, 2});
    const int it1101 = IPHFIX(FArray<float, 3>{11, 0, 1});
    const int it006 = IPHFIX(FArray<float, 3>{0, 0, 6});
    EXPECT_NEAR(d.E2ALE, 12.5f + eex(1, 0.89f, 2.0f), 1e-4);
    EXPECT_NEAR(d.E2CLE, 3.25f + eex(it202, 0.5f, 2.0f) + eex(it1101, 1.8f, 1.0f) + eex(it006, 1.8f, 1.0f), 1e-4);
    auto stored = [](float v) { return static_cast<float>(NINT(100.0f * v)) / 100.0f; };
    EXPECT_NEAR(d.E2AGE_sum, stored(eex(1, 1.5f, 0.7f)) + stored(eex(1, 2.5f, 0.2f)), 1e-4);
    EXPECT_NEAR(d.E2CGE_sum, stored(eex(it201, 0.9f, 1.2f)) + stored(eex(it004, 1.0f, 0.6f)), 1e-4);
    EXPECT_NEAR(d.E2AG_sum(1), 1.5f * 1.5f + 2.5f * 2.5f, 1e-4);
    EXPECT_NEAR(d.E2CG_sum(1), 0.9f * 0.9f + 1.0f * 1.0f, 1e-4);
    EXPECT_EQ(d.KORIS, 0);
    EXPECT_TRUE(o.wrote(" Number of reflections input from file BINDUA:     8"));
}

// The packed index fitted into the address table: lattice compression once, then reductions.
TEST(StorageFitting, LimitsAndPackingConstants) {
    struct Case {
        int ILATT;
        std::array<int, 3> ref;
        std::array<int, 3> fitted;
        int MCT, MCH, MCK, MCTLAT;
        bool reduced;
    };
    const Case cases[] = {
        {1, {20, 25, 30}, {16, 20, 23}, 31795, 1927, 47, 1, true},
        {4, {21, 21, 21}, {19, 19, 19}, 29659, 1521, 39, 1, true},
        {4, {25, 25, 25}, {24, 24, 24}, 30012, 1225, 49, 4, true},
        {6, {20, 25, 30}, {20, 25, 30}, 32410, 1581, 31, 3, false},
        {6, {30, 30, 30}, {30, 30, 30}, 29310, 961, 31, 6, false},
        {7, {12, 20, 50}, {12, 20, 51}, 17937, 1435, 35, 7, false},
        {1, {10, 12, 20}, {10, 12, 20}, 10762, 1025, 41, 1, false},
    };
    for (const Case& c : cases) {
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        for (int i = 1; i <= 3; ++i) DIFTA.MAXHKL(i) = c.ref[static_cast<std::size_t>(i - 1)];
        const StorageFit fit = fit_storage(DIFTA, c.ILATT);
        const DiftaRecord& d = DIFTA;
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(d.MAXHKL(i), c.fitted[static_cast<std::size_t>(i - 1)]) << c.ILATT << " " << i;
        EXPECT_EQ(d.MCT, c.MCT) << c.ILATT;
        EXPECT_EQ(d.MCH, c.MCH) << c.ILATT;
        EXPECT_EQ(d.MCK, c.MCK) << c.ILATT;
        EXPECT_EQ(d.MCTLAT, c.MCTLAT) << c.ILATT;
        EXPECT_EQ(fit.reduced, c.reduced) << c.ILATT;
        EXPECT_LE(d.MCT, 32767);
        // the packing constants agree with one another
        int32_t ck = 1, cl = 1;
        packing_divisors(d.MCTLAT, ck, cl);
        EXPECT_EQ(d.I34, d.MAXHKL(2) / ck);
        EXPECT_EQ(d.I35, d.MAXHKL(3) / cl);
        EXPECT_EQ(d.MCK, 2 * d.MAXHKL(3) / cl + 1);
        EXPECT_EQ(d.MCH, (2 * d.MAXHKL(2) / ck + 1) * d.MCK);
        EXPECT_EQ(d.MCT, d.MCH * d.MAXHKL(1) + d.MCK * d.MAXHKL(2) / ck + d.MAXHKL(3) / cl);
    }
    // the C-centred 21 21 21: the first reduction gives 20, the second changes nothing, the third
    // (with the extra 2 %) gives 19
    reset_process_state();
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DIFTA.MAXHKL = {21, 21, 21};
    const StorageFit c21 = fit_storage(DIFTA, 4);
    EXPECT_EQ(c21.step, 4);
    EXPECT_NEAR(c21.FR, 1.0895f * 1.02f * (1.0f + (34460.0f / 32767.0f - 1.0f) / 3.0f), 1e-3);
}

TEST_F(InputStage, ReducedLimitsAreReported) {
    Inputs s;
    s.spgr = "P 1";
    s.z = "1";
    s.entry = log_entry(20, 25, 30, 300);
    s.items = few_items();
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_TRUE(o.wrote(" Storage too small; new MAXHKL:  16 20 23"));
    EXPECT_TRUE(o.wrote(" Packed indices are          1927*H +   47*K/1 + L/1"));
    EXPECT_TRUE(o.wrote(" Dimension of address table is" + edit_I(31795, 22)));
    EXPECT_TRUE(o.wrote(" Dimension of reflection table is" + edit_I(2042, 19)));
    const DiftaRecord& d = o.run->DIFTA;
    EXPECT_EQ(d.I34, 20);
    EXPECT_EQ(d.I35, 23);
    EXPECT_EQ(d.MCT, 31795);
    EXPECT_EQ(d.input_last_base, 31795 + 16);  // three records from base MCT
}

// Distinct reflections of P 1 inside the box 15 15 15 with E1 from `e1(n)`, the n-th item.
std::vector<Item> many_items(int count, const std::function<float(int)>& e1) {
    std::vector<Item> items;
    for (int n = 0; n < count; ++n) {
        const float h = static_cast<float>(n / 961 + 1);
        const float k = static_cast<float>(n / 31 % 31 - 15);
        const float l = static_cast<float>(n % 31 - 15);
        items.push_back({h, k, l, e1(n), e1(n) + 0.8f, static_cast<float>(n % 360), 90.0f, 0.5f});
    }
    return items;
}

// P 1 with the box 15 15 15 in the run log and `count` such reflections.
Inputs p1_many(int count, const std::function<float(int)>& e1) {
    Inputs s;
    s.spgr = "P 1";
    s.z = "1";
    s.entry = log_entry(15, 15, 15, count);
    s.items = many_items(count, e1);
    return s;
}

// Checks that the table holds the strongest reflections, at most 2052 and at least min_rows, and
// that every expected E**2 is still counted, kept or left out.
void expect_strongest_kept(const DiftaRecord& d, const std::vector<Item>& items, float head_sums,
                           std::size_t min_rows = 2000) {
    const std::vector<Row> rows = table_records(d);
    EXPECT_LE(rows.size(), 2052u);
    EXPECT_GE(rows.size(), min_rows);
    int weakest_kept = 99999;
    std::vector<int> kept_codes;
    for (const Row& r : rows) {
        weakest_kept = std::min(weakest_kept, r[3]);
        kept_codes.push_back((r[0] * 100 + r[1] + 50) * 100 + r[2] + 50);
    }
    std::sort(kept_codes.begin(), kept_codes.end());
    int strongest_left = -1;
    double all = head_sums;
    for (const Item& it : items) {
        all += E2EXP(0, it.E1, it.E2);
        const int code = (NINT(it.h) * 100 + NINT(it.k) + 50) * 100 + NINT(it.l) + 50;
        if (!std::binary_search(kept_codes.begin(), kept_codes.end(), code)) {
            strongest_left = std::max(strongest_left, NINT(100.0f * it.E1));
        }
    }
    EXPECT_GE(weakest_kept, strongest_left);
    const double counted = static_cast<double>(d.E2ALE) + d.E2CLE + d.E2AGE_sum + d.E2CGE_sum;
    EXPECT_NEAR(counted, all, 1e-3 * all);
}

// 6000 reflections fill the loading area without overflow; the strongest stand at the end of
// the file and must be the ones kept.
TEST_F(InputStage, StrongestReflectionsAreKeptWhateverTheirOrder) {
    const Inputs s = p1_many(6000, [](int n) { return 0.9f + 0.0005f * static_cast<float>(n); });
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_TRUE(o.mentions(" Too many refl.; new E1min ="));
    expect_strongest_kept(o.run->DIFTA, s.items, 12.5f + 3.25f);
}

// 7000 reflections above E1min overflow the loading area once during the reading.
TEST_F(InputStage, AFullLoadingAreaRaisesE1min) {
    const Inputs s = p1_many(7000, [](int n) { return 0.9f + 0.00013f * static_cast<float>((n * 7919) % 7000); });
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_GE(std::count_if(o.lis2.begin(), o.lis2.end(),
                            [](const std::string& l) { return l.rfind(" Too many refl.; new E1min =", 0) == 0; }),
              2);
    expect_strongest_kept(o.run->DIFTA, s.items, 12.5f + 3.25f);
}

// Data far above the histogram range: each reset to the top of the range leaves the loading
// area full, and E1min must rise again (three times here) before another record is stored.
TEST_F(InputStage, BadlyScaledDataNeverOverrunTheTable) {
    const Inputs s = p1_many(7000, [](int n) { return 3.7f + 0.00005f * static_cast<float>((n * 7919) % 7000); });
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_TRUE(o.mentions(" Expected scaling error: distribution of E1 values:"));
    EXPECT_GE(std::count_if(o.lis2.begin(), o.lis2.end(),
                            [](const std::string& l) { return l.rfind(" Reset: ........ new E1min =", 0) == 0; }),
              2);
    EXPECT_TRUE(o.mentions(" Too many tryals: scaling error!: see what happens."));
    // some 200 records share each hundredth of E1 here: the last cut may take one such value
    expect_strongest_kept(o.run->DIFTA, s.items, 12.5f + 3.25f, 1800);
}

TEST_F(InputStage, EnantiomorphFixationByControlRecord) {
    // at the origin: no shift, the first E limit lowered for cycle zero
    Inputs s;
    s.control = {"LOCCEN 0 0 0"};
    s.items = few_items();
    Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(o.run->DIFTA.IDC, 1);
    EXPECT_EQ(o.run->DIFTA.KORIS, 0);
    EXPECT_EQ(o.run->DIFTA.IDC3, 2);
    EXPECT_EQ(o.run->DIFTA.NC, 3);  // the default count holds with the fixation too
    EXPECT_NEAR(o.run->DIFTA.ESTART(1), 1.2f, 1e-6);
    EXPECT_NEAR(o.run->DIFTA.ESTAR1, 1.2f, 1e-6);
    EXPECT_TRUE(test::has_run(o.lis2, {"", " ***** Enantiomorph fixation *****", ""}));
    EXPECT_TRUE(o.wrote(edit_X(26) + "Min E1 for cycle zero (with symbols): 1.20"));
    EXPECT_FALSE(o.run->SAVED_TSYMM.held);

    // centrosymmetric: ignored
    s.spgr = "P 21/C";
    s.z = "4";
    o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(o.run->DIFTA.IDC, 0);
    EXPECT_TRUE(o.wrote(" Input LOCCEN ignored"));
    EXPECT_NEAR(o.run->DIFTA.ESTART(1), 1.5f, 1e-6);

    // off the origin: the operators and the phases move to the new origin
    s.spgr = "P 21";
    s.z = "2";
    s.control = {"LOCCEN 0.25 0 0"};
    s.items = {{1, 0, 2, 1.5f, 0.7f, 10.0f, 12.0f, 0.8f}, {2, 1, 1, 2.0f, 0.5f, 100.0f, 280.0f, 0.9f}};
    o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(o.run->DIFTA.IDC, 1);
    EXPECT_EQ(o.run->DIFTA.KORIS, 1);
    EXPECT_TRUE(o.wrote(" The origin is shifted over a vector ( 0.250, 0.000, 0.000,)"));
    EXPECT_TRUE(o.wrote(" All phases printed by GELMOR are in agreement with the new origin"));
    EXPECT_TRUE(o.wrote(" phases on the final output file are set back to the original origin"));
    EXPECT_TRUE(o.run->SAVED_TSYMM.held);
    // The run's operators move (-x: T - TO - TO); the crystal data of the process stay as loaded.
    EXPECT_FLOAT_EQ(o.run->crystal.TSYMM(1, 2), o.run->SAVED_TSYMM.TSYMM(1, 2) - 0.5f);
    EXPECT_EQ(CRYSA.TSYMM, o.run->SAVED_TSYMM.TSYMM);
    const std::vector<Row> rows = table_records(o.run->DIFTA);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], -70);  // tested before the shift
    EXPECT_EQ(rows[0][5], 280);  // 10 - 90
    EXPECT_EQ(rows[1][5], 280);  // 100 - 180
    // 1 0 2 is restricted by the screw axis to 0 or 180 on the old origin (code 2) and, the
    // operator's translation now -1/2 along a, to 180 or 0 shifted by half a turn (code 6).
    EXPECT_EQ(rows[0][7], 6);
}

// Without a LOCCEN record the partial structure of the atom file is searched for a centre.
TEST_F(InputStage, EnantiomorphFixationFromTheAtomFile) {
    Inputs s;
    s.items = few_items();
    s.atoms = {"ATOM C1 0.1 0.2 0.3"};  // with its screw image: centre (0, -0.05, 0)
    const Outcome o = run_input(s);
    ASSERT_EQ(o.status, 0) << o.console;
    const DiftaRecord& d = o.run->DIFTA;
    EXPECT_EQ(d.IDC, 1);
    EXPECT_EQ(d.KORIS, 1);
    EXPECT_NEAR(d.TO(2), -0.05f, 1e-5);
    EXPECT_TRUE(o.wrote(" The origin is shifted over a vector ( 0.000,-0.050, 0.000,)"));
}

// The data say whether they were expanded to P1; a TORP1 record that disagrees is named.
TEST_F(InputStage, P1TreatmentFollowsTheData) {
    struct Case {
        bool expanded, torp1;
        const char* note;
    };
    const Case cases[] = {
        {true, true, nullptr},
        {false, false, nullptr},
        {true, false, " Data of BINDUA are expanded to P1: treated as P1 without TORP1"},
        {false, true, " TORP1 ignored: the data of BINDUA are not expanded to P1"},
    };
    for (const Case& c : cases) {
        Inputs s;
        s.items = {{2, 0, 1, 1.5f, 0.7f, 10.0f, 190.0f, 0.8f}, {1, 2, 3, 1.5f, 0.7f, 10.0f, 190.0f, 0.8f},
                   {1, 2, 2, 0.5f, 0.7f, 10.0f, 190.0f, 0.8f}, {2, 0, 2, 0.5f, 0.7f, 10.0f, 190.0f, 0.8f}};
        s.entry = log_entry(10, 10, 10, 300, c.expanded ? " P1" : "");
        if (c.torp1) s.control = {"TORP1"};
        const Outcome o = run_input(s);
        ASSERT_EQ(o.status, 0) << o.console;
        const DiftaRecord& d = o.run->DIFTA;
        EXPECT_EQ(SYSTC.on(RunSwitch::EXPAND), c.expanded);
        EXPECT_EQ(d.IICENT, 1);
        const std::vector<Row> rows = table_records(d);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][7], c.expanded ? 1 : IPHFIX(FArray<float, 3>{2, 0, 1}));
        // every left-out reflection counts as general when the data are P1
        const float e2 = E2EXP(0, 0.5f, 0.7f);
        const float e2r = E2EXP(IPHFIX(FArray<float, 3>{2, 0, 2}) - 1, 0.5f, 0.7f);
        if (c.expanded) {
            EXPECT_NEAR(d.E2ALE, 12.5f + 2 * e2, 1e-4);
        } else {
            EXPECT_NEAR(d.E2ALE, 12.5f + e2, 1e-4);
            EXPECT_NEAR(d.E2CLE, 3.25f + e2r, 1e-4);
        }
        for (const char* note : {" Data of BINDUA are expanded to P1: treated as P1 without TORP1",
                                 " TORP1 ignored: the data of BINDUA are not expanded to P1"}) {
            EXPECT_EQ(o.wrote(note), c.note != nullptr && std::string(note) == c.note) << note;
        }
    }
}

// The hand-over as the calculation chain writes it: an option-1 difference pass over n
// reflections (and two below its E1 limit) writes BINDUA, the head of E100 and the run-log
// entry; then the start of the next main program clears its switches and the input stage reads
// them.
struct ChainRun {
    int status = 0;
    std::shared_ptr<GelmorRun> run = std::make_shared<GelmorRun>();  // the run DIFTIN was handed
    std::string console;
    Records lis2;
};

ChainRun chain_then_input(int n, bool expand) {
    ChainRun r;
    reset_process_state();
    test::ScriptedConsole console;
    r.status = run_program([&] {
        test::run_crystal_data_in_process("TEST12", "10 10 10 90 90 90", "P 1", "C 6 H 12 O 6", "1", true);
        SYSTB.PROGNM = "QMMAIN";
        BUFBUF.NITDUA = 7;
        for (int is = 1; is <= 500; ++is) {
            FCALX.SUMF2(is) = 100.0f;
            FCALX.SUMF2P(is) = 50.0f;
        }
        XDATX.SCALE = 1.0f;
        XDATX.KEYT = 3;
        XDATX.PSQ = XDATX.P1SQ = 0.5f;
        XDATX.STLMAX = 0.6f;
        XDATX.NREFL = n + 2;
        XDATX.BR = 0.0f;
        SYSTA.kstat(StatusWord::KEYD) = 1;
        SYSTC.set(RunSwitch::EXPAND, expand);
        BUFBUF.bindua.open(SYSTA.IFILE(unit::kBindua), "BINDUA", 7);
        DIDUAL(-1);
        DIFDIF.NR = 0;
        test::pass_block(
            n, [](int i) { return static_cast<float>(7 * i % 360); }, [](int) { return 0; });
        DIDUAL(1);
        WR24();
        for (int i = kFirstProgramSwitch; i <= 28; ++i) SYSTC.SWITCH(i) = 0;
        test::write_file("conda", "CONDA TEST12\nPROGRAM GELMOR\nPROGRAM QMMAIN\nFINISH\n");
        test::write_file("atoms", "ATOMS TEST12\nATOM C1 0.1 0.1 0.1\nATOM C2 0.3 0.1 0.1\nATOM C3 0.2 0.3 0.1\nEND\n");
        input_stage_and_hand_over(*r.run);
        WR24();
    });
    r.console = console.output();
    r.lis2 = test::file_records("lis2");
    return r;
}

TEST_F(InputStage, ReadsTheHandOverTheChainWrote) {
    for (const bool expand : {false, true}) {
        const ChainRun r = chain_then_input(120, expand);
        ASSERT_EQ(r.status, 0) << r.console;
        const DiftaRecord& d = r.run->DIFTA;
        const DidualState& chain = didual_state;
        EXPECT_EQ(d.NREFL1, 120);
        EXPECT_EQ(d.NREFL1, chain.NR1);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(d.MAXHKL(i), 5) << i;
        EXPECT_EQ(d.NGN, chain.NGN);
        EXPECT_EQ(d.NSP, chain.NSP);
        // the two left out by the chain: their sums arrive with their decimals
        EXPECT_GT(chain.E2ALE, 0.0f);
        EXPECT_NEAR(d.E2ALE, chain.E2ALE, 5e-4);
        EXPECT_NEAR(d.E2CLE, chain.E2CLE, 5e-4);
        EXPECT_EQ(SYSTA.key(KeyWord::bindua_items), 120);
        EXPECT_EQ(SYSTC.on(RunSwitch::EXPAND), expand);
        const std::vector<Row> rows = table_records(d);
        ASSERT_EQ(rows.size(), 120u);
        for (int i = 0; i < 120; ++i) {
            const Row& row = rows[static_cast<std::size_t>(i)];
            EXPECT_EQ(row[0], i % 5 + 1);
            EXPECT_EQ(row[1], i / 5 % 5 + 1);
            EXPECT_EQ(row[2], i / 25 + 1);
            EXPECT_EQ(row[3], NINT(100.0f * 15.0f / std::sqrt(50.0f)));
            EXPECT_EQ(row[5], 7 * i % 360);  // the known part's phase carried as P1
        }
    }
}

}  // namespace
}  // namespace tormex::input_test

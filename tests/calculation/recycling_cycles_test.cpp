// Three cycles of the Fourier recycling through the driver's steps after the structure-factor
// pass (model output, history, stop decision, copy-back, closing data). The Fourier program and
// its peak interpretation are replaced by a double that writes a prepared atom set, appends it to
// ATTEM under the header of a Fourier cycle and writes the next cycle's control data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calculation/next_cycle_control.hpp"
#include "calculation/qmmain.hpp"
#include "calculation/r2_history.hpp"
#include "calculation/recycling_control.hpp"
#include "calculation/recycling_history.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::recycling_cycles_test {
namespace {

constexpr int32_t kRun = 5;

std::string vozo_header(int cy, float r2) {
    return "ATOMS ABC12  < VOZO 0 " + run_field(kRun) + " CY=" + edit_I(cy, 3) + " R2X=" + edit_F(r2, 6, 3) +
           "  SC=" + edit_F(1.0, 12, 8);
}

std::string atom_line(const std::string& name, float x) {
    return "ATOM   " + name + " " + edit_F(x, 8, 4) + "  0.2100  0.3200  1.000  3.000";
}

std::string prepared_set(const std::string& header, const std::string& prefix) {
    std::string s = header + "\n";
    for (int i = 1; i <= 4; ++i) s += atom_line(prefix + std::to_string(i), 0.1f * static_cast<float>(i)) + "\n";
    return s + "END\n";
}

// The Fourier step of a cycle: VOZO's map and the peak interpretation reduced to what the chain
// sees of them.
void fourier_double(int cy) {
    Units& u = Units::instance();
    int32_t KINQ = 0;
    FILINQ(2, "ATOMS", Form::Formatted, Access::Output, KINQ);
    u.write_record(2, vozo_header(cy, XDATX.R2X));
    for (int i = 1; i <= 4; ++i) u.write_record(2, atom_line("C" + std::to_string(10 * cy + i), 0.1f * i));
    u.write_record(2, "END");
    SYSTB.PROGNM = "VOZO";
    COPY80(2, "ATOMS", unit::kSlot10, "ATTEM");
    FILCLO(2, Disposition::Keep);
    NNRECY(99, road_at_start());
    if (RECYXX.NRECYR > 3 && !SYSTC.on(RunSwitch::NORECY)) NNRECY(5, road_at_start());
    XCONDA(4, 2, CRYSA.ICENT, SYSTC.on(RunSwitch::NORECY) ? 0 : 2, road_at_start());
}

void set_model(int32_t nat) {
    XDATX.NAT = nat;
    XDATX.KEYT = 2;
    const AtomSites sites(ATOMX.ATXYZ);
    for (int i = 1; i <= nat; ++i) {
        ATNAMA.ATNAME(i) = "C" + std::to_string(i);
        ATOMX.IZAT(i) = 6;
        sites.set_position(i, Fractional(0.1f * static_cast<float>(i), 0.21f, 0.32f));
        sites.occupancy(i) = 1.0f;
        sites.b(i) = 3.0f;
        sites.set_isotropic(i);
    }
}

std::vector<std::string> headers_of(const std::vector<std::string>& lines) {
    std::vector<std::string> h;
    for (const std::string& l : lines) {
        if (l.rfind("ATOMS ", 0) == 0) h.push_back(l);
    }
    return h;
}

TEST(RecyclingCycles, ThreeCyclesStopAndCopyBackTheBestModel) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::load_p21c();
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    SYSTA.kstat(StatusWord::IRUN) = kRun;
    SYSTA.kstat(StatusWord::KEYD) = 3;  // option 3, a Fourier cycle
    // The history of cycles 1 to 4: the set of cycle 2, then the set QMMAIN rewrote in cycle 3
    // after rejecting atoms, then the Fourier sets of cycles 3 and 4.
    const std::string rewritten3 = "ATOMS ABC12  < QMMAIN 0 " + run_field(kRun) + " CY=  3  R2= 0.250  SC=  1.000000";
    test::write_file("attem", "ATTEM  ABC12 file created at RUN   5\n \n" + prepared_set(vozo_header(1, 0.40f), "N") +
                                  prepared_set(vozo_header(2, 0.30f), "O") + prepared_set(rewritten3, "S") +
                                  prepared_set(vozo_header(3, 0.25f), "H") + prepared_set(vozo_header(4, 0.26f), "F") +
                                  "FINISH\n");
    test::write_file("atoms", prepared_set(vozo_header(4, 0.26f), "F"));
    test::write_file("qmsyst", "QMMAIN\nVOZO\nQMMAIN\nZEBO\nSTOP\n");
    RECYXX.NRECY = 1;
    RECYXX.NRECYR = 4;
    RECYXX.NRECYS = 8;
    RECYXX.NRECYT = 1;
    nnrecy_state.LAST = 1;
    nnrecy_state.NCALL = 12;
    nnrecy_state.NCALL1 = 1;
    SYSTC.set(RunSwitch::SWRECY, true);

    const float pass_r2[] = {0.28f, 0.30f, 0.31f};
    std::vector<bool> goes_on;
    for (int k = 0; k < 3; ++k) {
        const int cy = 5 + k;
        // QMMAIN: cycle opened, model read and classified, the pass's R2 ...
        SYSTB.PROGNM = "QMMAIN";
        SYSTA.key(KeyWord::IDOKA) = 0;
        NNRECY(0, road_at_start());
        SYSTA.kstat(StatusWord::recycling_closed) = 0;
        set_model(4);
        qmmain_state.NATINP = 4;
        NNRECY(-1, road_at_start());
        XDATX.R2X = pass_r2[k];
        XDATX.R2EX = 0.2f;
        XDATX.R1X = 0.3f;
        XDATX.SCALE = 1.25f;
        if (cy == 6) XDATX.NAT = 3;  // the pass of cycle 6 rejects an atom
        ASSERT_EQ(RECYXX.NRECYR, cy);
        // ... then the driver's own steps after the pass.
        QmmainRun run;
        ASSERT_EQ(cycle_model_output(run, false), AfterOutput::Decide);
        const bool on = recycling_decision(run);
        goes_on.push_back(on);
        if (!on) break;
        fourier_double(cy);
        EXPECT_EQ(test::read_lines("qmsyst"), (std::vector<std::string>{"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}));
    }
    EXPECT_EQ(goes_on, (std::vector<bool>{true, true, false}));

    // The stages: 8 -> 10 -> 12 -> 14 by the three recorded cycles.
    EXPECT_EQ(RECYXX.NRECYS, 14);
    // The history read back, with the current pass last.
    const float r2[] = {0.40f, 0.30f, 0.25f, 0.26f, 0.28f, 0.30f, 0.31f};
    for (int n = 1; n <= 7; ++n) EXPECT_FLOAT_EQ(RECYXX.R2CYC(n), r2[n - 1]) << n;
    EXPECT_NEAR(RECYXX.R2CYCA(3), 0.3167f, 5e-5);
    EXPECT_NEAR(RECYXX.R2CYCA(7), 0.2875f, 5e-5);
    EXPECT_EQ(nnrecy_state.R2MUL(1, 5), 0.28f);
    EXPECT_EQ(nnrecy_state.MUL2NA(6), 3);

    // ATTEM: the Fourier sets of cycles 5 and 6 and QMMAIN's set of cycle 6 were appended.
    const auto attem = test::read_lines("attem");
    const auto headers = headers_of(attem);
    ASSERT_EQ(headers.size(), 8u);
    EXPECT_EQ(headers[5], vozo_header(5, 0.28f));
    EXPECT_EQ(headers[6].substr(0, 54), "ATOMS ABC12  < QMMAIN 0  RUN   5 CY=  6  R2= 0.300  SC");
    EXPECT_EQ(headers[7], vozo_header(6, 0.30f));
    EXPECT_EQ(attem.back(), "FINISH");

    // The model of cycle 2 went back to ATOMS in the form QMMAIN rewrote in cycle 3.
    const auto atoms = test::read_lines("atoms");
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_EQ(atoms[0], rewritten3);
    EXPECT_EQ(atoms[1], atom_line("S1", 0.1f));
    EXPECT_EQ(atoms[5], "END");

    // Case C closes the run: one more Fourier cycle, the final structure factors, the export.
    EXPECT_EQ(test::read_lines("qmsyst"), (std::vector<std::string>{"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}));
    EXPECT_EQ(test::read_lines("conda"),
              (std::vector<std::string>{"CONDA ABC12 ", "PROGRAM QMMAIN", "OPTION 3 VOZO ", "PROGRAM VOZO ",
                                        "PROGRAM QMMAIN", "OPTION 0 FCALC", "PROGRAM ZEBO  AT2X", "FINISH"}));
    EXPECT_EQ(SYSTA.kstat(StatusWord::recycling_closed), 17);
    EXPECT_EQ(SYSTA.key(KeyWord::IDOKA), 17);
    EXPECT_TRUE(SYSTC.on(RunSwitch::NORECY));
    WR24();
    const std::string shown = console.output();
    EXPECT_NE(shown.find("\n  The R2 value increases, the refinement is not stable\n"), std::string::npos);
    EXPECT_NE(shown.find("\n The atoms set with the lowest R2 value retrieved\n"), std::string::npos);
}

}  // namespace
}  // namespace tormex::recycling_cycles_test

namespace tormex::recycling_cycles_test {
namespace {

// The model output of one cycle by the model's temperature mode, its rejections and the cycle.
TEST(CycleModelOutput, WrittenOnlyWhenItChanged) {
    struct Case {
        const char* what;
        int32_t keyt, nat, cycle;
        bool atoms_rewritten;
        const char* remark;
        bool attem_after;  // ATTEM still there afterwards
    } cases[] = {
        {"individual B, nothing rejected", 2, 4, 3, false, nullptr, true},
        {"individual B, one rejected", 2, 3, 3, true, "REMARK QMMAIN,  1 atoms rejected in CYCLE  3", true},
        {"overall B, nothing rejected", 1, 4, 3, true, "REMARK QMMAIN,  0 atoms rejected in CYCLE  3", true},
        {"cycle 1 starts ATTEM afresh", 2, 3, 1, true, "REMARK QMMAIN, input atoms, CYCLE 1", false},
        {"more than 799 atoms are never written back", 2, 800, 3, false, nullptr, true},
    };
    for (const Case& c : cases) {
        reset_process_state();
        Units::instance().reset();
        test::TempWorkDir dir;
        test::load_p21c();
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        SYSTA.kstat(StatusWord::IRUN) = kRun;
        SYSTA.kstat(StatusWord::KEYD) = 3;
        SYSTB.PROGNM = "QMMAIN";
        const std::string input = prepared_set("ATOMS ABC12", "C");
        test::write_file("atoms", input);
        const std::string attem = "ATTEM  ABC12 file created at RUN   5\n \n" + prepared_set(vozo_header(1, 0.4f), "N") +
                                  "FINISH\n";
        test::write_file("attem", attem);
        RECYXX.NRECY = 1;
        RECYXX.NRECYR = c.cycle;
        RECYXX.NRECYS = 3;
        SYSTC.set(RunSwitch::SWRECY, true);
        set_model(4);
        XDATX.KEYT = c.keyt;
        XDATX.BP = 2.5f;
        qmmain_state.NATINP = 4;
        XDATX.NAT = c.nat;
        XDATX.R2X = 0.312f;
        XDATX.SCALE = 1.234567f;
        ASSERT_EQ(cycle_model_output(QmmainRun{}, false), AfterOutput::Decide) << c.what;
        Units::instance().sync_all();
        const auto atoms = test::read_lines("atoms");
        if (!c.atoms_rewritten) {
            EXPECT_EQ(atoms.front(), "ATOMS ABC12") << c.what;
            EXPECT_EQ(test::read_lines("attem").size(), 9u) << c.what;
            continue;
        }
        ASSERT_GE(atoms.size(), 3u) << c.what;
        // The header is composed in the 72-column work line and written whole.
        const std::string header = "ATOMS ABC12  < QMMAIN 0  RUN   5 CY=" + edit_I(c.cycle, 3) + "  R2= 0.312  SC=  1.234567";
        EXPECT_EQ(atoms[0], header + std::string(72 - header.size(), ' ')) << c.what;
        EXPECT_EQ(atoms[c.cycle == 1 ? 2 : 1], c.remark) << c.what;
        EXPECT_EQ(atoms.back(), "END") << c.what;
        EXPECT_EQ(test::file_exists("attem"), c.attem_after) << c.what;
        if (c.attem_after) {
            const auto h = headers_of(test::read_lines("attem"));
            ASSERT_EQ(h.size(), 2u) << c.what;
            EXPECT_EQ(h[1], header) << c.what;
        }
        if (c.keyt == 1) {
            EXPECT_EQ(XDATX.KEYT, 2);
            EXPECT_FLOAT_EQ(ConstAtomSites(ATOMX.ATXYZ).b(1), 2.5f);
        }
    }
}

// The hand-over of a phase-expansion cycle whose known part is already too strong: GELMOR leaves
// the queue and the run goes on as a Fourier cycle (data expanded to P1, so p^2 of P1 counts).
TEST(HandOver, RerouteOfAPhaseExpansionCycle) {
    struct Case {
        float p1sq;
        const char* queue;
        bool norecy;
        std::vector<std::string> after;
        int32_t keyd;
        bool message;
    } cases[] = {
        {0.765f, "QMMAIN\nGELMOR\nQMMAIN\nVOZO\nSTOP\n", true, {"VOZO", "ZEBO", "STOP"}, 3, true},
        {0.765f, "QMMAIN\nGELMOR\nQMMAIN\nVOZO\nSTOP\n", false, {"VOZO", "ZEBO", "STOP"}, 3, false},
        {0.765f, "GELMOR\nSTOP\n", true, {"STOP"}, 3, false},  // no VOZO queued: the run ends
        {0.755f, "GELMOR\nSTOP\n", true, {"GELMOR", "STOP"}, 1, false},
    };
    for (const Case& c : cases) {
        reset_process_state();
        Units::instance().reset();
        test::TempWorkDir dir;
        test::load_p21c();
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        BUFBUF.NITFC2 = 2 * CRYSA.NSYMM + 3;
        BUFBUF.NITDUA = 7;
        BUFBUF.NITFFT = 5;
        ItemFileWriter binfc2;
        binfc2.open(12, "BINFC2", BUFBUF.NITFC2);
        binfc2.close();
        FILCLO(12, Disposition::Keep);
        test::write_file("qmsyst", c.queue);
        SYSTC.set(RunSwitch::EXPAND, true);
        SYSTC.set(RunSwitch::NORECY, c.norecy);
        SYSTA.kstat(StatusWord::KEYD) = 1;
        SYSTA.kstat(StatusWord::KEYDS) = 0;
        XDATX.NAT = 10;
        XDATX.P1SQ = c.p1sq;
        XDATX.PSQ = 0.1f;
        WR24();
        int32_t KINQ = 0;
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        hand_over_to_difference_stage();
        Units::instance().sync_all();
        EXPECT_EQ(test::read_lines("qmsyst"), c.after) << c.p1sq << " " << c.queue;
        EXPECT_EQ(SYSTA.kstat(StatusWord::KEYD), c.keyd);
        WR24();
        Units::instance().sync_all();
        bool said = false;
        for (const std::string& l : test::read_lines("lis1")) {
            said = said || l.find("The scattering power is too large therefore program GELMOR is not") != std::string::npos;
        }
        EXPECT_EQ(said, c.message) << c.p1sq << " " << c.norecy;
        if (c.keyd == 3) {
            EXPECT_EQ(SYSTA.kstat(StatusWord::IMAP), 3);
            EXPECT_EQ(SYSTA.kstat(StatusWord::KEXPA), 1);
            EXPECT_TRUE(Units::instance().connected(16));
        } else {
            // E(000) of the cell contents not in the model, and BINDUA open for the difference data.
            EXPECT_GT(XDATX.E000R, 0.0f);
            EXPECT_TRUE(Units::instance().connected(14));
        }
    }
}
}  // namespace
}  // namespace tormex::recycling_cycles_test

#include "phase_expansion/gelmor.hpp"

#include <memory>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/enantiomorph.hpp"
#include "phase_expansion/input.hpp"
#include "phase_expansion/origin_fixation.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/symbolic_driver.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/tangent_refinement.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

void start_gelmor() { KEPROG("GELMOR"); }

void banner() {
    listing(" ");
    listing("      GELMOR: phase expansion from a known partial structure");
    listing("      The phases of the missing part are refined by the tangent");
    listing("      formula, kept within what the partial structure allows");
    listing(" ");
}

}  // namespace

namespace {

// The words of the process the run starts afresh, before it reads the process: the figure-of-merit
// state word (0: no figure of merit yet), and the work line of the error reports, blank because the
// run's error stops give their message with key 0 and prepare no report line of their own (a line
// some dialog left there before the run is not theirs).
void start_process_words() {
    SYSTA.kstat(StatusWord::figure_of_merit_state) = 0;
    SYSTB.CHOUT.blank();
}

}  // namespace

void read_process_records(GelmorRun& run) {
    GelmorSettings& s = run.settings;
    GelmorUnits& u = s.units;
    u.crystal_data = SYSTA.IFILE(unit::kCrystalData);
    u.control_data = SYSTA.IFILE(unit::kControlData);
    u.run_log = SYSTA.IFILE(unit::kRunLog);
    u.atoms = SYSTA.IFILE(unit::kAtoms);
    u.e100 = SYSTA.IFILE(unit::kE100);
    u.bindua = SYSTA.IFILE(unit::kBindua);
    u.bindop = SYSTA.IFILE(unit::kSlot13);
    u.bindif = SYSTA.IFILE(unit::kBindif);
    s.CCODE = SYSTB.CCODE;
    s.extended_print = SYSTC.on(RunSwitch::SWPRI);
    s.treat_as_p1 = SYSTC.on(RunSwitch::EXPAND);
    s.STLMAX = XDATX.STLMAX;
    s.E000R = XDATX.E000R;
    s.PSQ = XDATX.PSQ;
    s.R2X = XDATX.R2X;
    read_atom_list(run.atoms);
}

void write_hand_over(const GelmorRun& run) {
    const GelmorSettings& s = run.settings;
    SYSTC.set(RunSwitch::EXPAND, s.treat_as_p1);
    XDATX.STLMAX = s.STLMAX;
    hand_over_atom_list(run.atoms);
    SYSTA.key(KeyWord::centric_copy) = run.input_counts.centric;
    SYSTA.key(KeyWord::bindua_items) = run.input_counts.bindua_items;
    SYSTA.kstat(StatusWord::figure_of_merit_state) = run.DAFOMS_STATE.state;
}

void read_gelmor_input(GelmorRun& run) {
    InputResults input{run.settings, run.crystal,     run.atoms, run.input_counts,
                       run.DIFTA,    run.SAVED_TSYMM, run.clamps};
    DIFTIN_start(input);
    // The crystal data of the process as the run's own: the stages read this copy, and only the
    // run's origin shift moves its operators.
    RDCRYS(run.settings.units.crystal_data);
    run.crystal = CRYSA;
    run.input_counts.centric = run.crystal.ICENT;
    const InputControl control = DIFTIN_control(input);
    // The control data name the compound when the process has none yet.
    run.settings.CCODE = SYSTB.CCODE;
    DIFTIN(input, control);
    // The atom file may have switched extended print on.
    run.settings.extended_print = SYSTC.on(RunSwitch::SWPRI);
}

void gelmor_steps(const GelmorStages& stages) {
    GelmorState& G = GELMOR_STATE;
    G.NCALL += 1;
    // Made afresh for every run (on the heap: its tables are large): what one run learns, such as
    // whether the PSI0 figure was possible, never reaches the next phase-expansion cycle.
    const auto work = std::make_unique<GelmorRun>();
    GelmorRun& run = *work;
    DiftaRecord& DIFTA = run.DIFTA;
    stages.start();
    start_process_words();
    read_process_records(run);
    if (G.NCALL == 1) banner();
    try {
        stages.DIFTIN(run);
        DIFTA.IPSQ = 0;
        stages.QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
        if (DIFTA.IDC >= 1) stages.DACOP(run.DIFTA, run.DIFTB);
        if (DIFTA.IDC >= 2) stages.DAMAIN(symbol_choice(run));
        if (DIFTA.IDC == 1) stages.DCMAIN(symbol_choice(run));
        if (DIFTA.IDC >= 1) stages.DACEND(run);
        stages.QMTAN(run.settings, run.DIFTA, run.clamps, run.crystal, run.SAVED_TSYMM, run.input_counts);
    } catch (...) {
        write_hand_over(run);
        throw;
    }
    write_hand_over(run);
    stages.end();
}

GelmorStages gelmor_stages() {
    return GelmorStages{&start_gelmor, &read_gelmor_input, &QMOP, &DACOP, &DAMAIN, &DCMAIN, &DACEND, &QMTAN, &KEPROX};
}

void GELMOR() { gelmor_steps(gelmor_stages()); }

}  // namespace tormex

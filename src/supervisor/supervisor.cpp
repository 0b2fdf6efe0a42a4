#include "runtime/unit_roles.hpp"
#include "supervisor/supervisor.hpp"

#include <string>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/option_dialogs.hpp"
#include "supervisor/program_queue.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/start_dialog.hpp"

namespace tormex {

namespace {

enum class Dispatch { Dialog, UtilityRecord, Refused, None };

Dispatch dispatch_kind(int32_t index) {
    switch (index) {
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 12: case 27:
            return Dispatch::Dialog;
        case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 22: case 24: case 25: case 28:
            return Dispatch::UtilityRecord;
        case 33: case 34: case 35:
            return Dispatch::None;
        default:
            return Dispatch::Refused;  // 11, 20, 21, 23, 26, 29..32, and anything out of range
    }
}

[[noreturn]] void cannot() { KERROR("Can not .. ", 30, "QMSTART"); }

// The control-data line that makes the utility program run one option; for the utility
// program's own name the option is left blank, so that it asks at the console.
void write_utility_record(int32_t index) {
    SupervisorState& s = supervisor_state;
    s.word8 = LITA(index);
    if (index == kOptionZebo) s.word8.blank();
    put_line(SYSTA.IFILE(unit::kControlData), "PROGRAM ZEBO " + s.word8.str());
}

// Whether to use the default control parameters. The answer changes nothing here: the run
// preparation has set them already for every option that reaches this question, and no dialog of
// this version asks for further control data.
void ask_default_parameters() {
    for (;;) {
        screen(" Do you wish to run this job using default control parameters? (Y / N)");
        int32_t KEND = 0;
        KETERM(0, 1, KEND);
        if (KEND < 0) continue;
        const FStr<6>& answer = SYSTB.LIT(1);
        if (answer == "Y") {
            SYSTC.set(RunSwitch::SEMAUT, true);
            return;
        }
        if (answer == "N") {
            screen(" This version always runs with the default control parameters.");
            return;
        }
        screen(" Just: Y or N , please;");
        screen(" For a first run, say: Y , when in doubt, try: N .");
        question_asked_again();
    }
}

void run_dialog(int32_t& KPROG) {
    OptionDialogEntry* dialog = find_option_dialog(KPROG);
    if (dialog->run == nullptr) {
        SYSTB.CHOUT = " The run needs a dialog that is not built yet.";
        KERROR("Dialog " + std::string(dialog->name) + " of option " + LITA(KPROG).trimmed() +
                   " is not part of this version",
               0, "QMSTART");
    }
    dialog->run(KPROG);
}

// The run state that every supervisor run starts from. A road under way keeps its status words,
// and before its final expansion announces the set of the run.
void reset_run_state() {
    SYSTB.CHIN.blank();
    SYSTB.CHOUT.blank();
    SYSTB.TITLE.blank();
    RECYXX.NRECY = 0;
    RECYXX.NRECYR = 0;
    RECYXX.NRECYS = 0;
    RECYXX.NRECYT = 0;
    XDATX.NATS = 0;
    XDATX.NATL = 0;
    for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;

    if (road().stage() == RoadStage::none) {
        KERNZI(0, SYSTA.KSTAT, 20);
    } else if (road().before_final_expansion()) {
        for (int i = 0; i < 3; ++i) screen("");
        screen(" " + std::string(49, '-'));
        screen(" Start structure expansion for atoms set AtSET=" + edit_I(road().set_under_expansion(), 3) + "    for " +
               SYSTB.CCODE.str());
        screen("");
    }

    KERNZI(0, SYSTA.KEYS, 28);
    KERNZI(0, SYSTA.ITIME, 4);
    KERNZI(0, SYSTC.SWITCH, 28);
}

// Crystal data that the start dialog left missing are made and loaded here.
void make_sure_of_crystal_data() {
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kCrystalData), "CRYSDA", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) {
        const bool pending = job_pending();
        if (pending) job_missing("no crystal-data file written");
        CRYSDA();
        RDCRYS(SYSTA.IFILE(unit::kCrystalData));
        if (pending) job_missing("no program or option was run");
        run_preparation_state.crystal_data_loaded = true;
    }
    FILCLO(SYSTA.IFILE(unit::kCrystalData), Disposition::Keep);
}

// The dialogs, from the chosen option on, each naming the one to run next, until the control data
// are complete; a utility option writes its one record instead.
void run_dialogs(SupervisorState& s) {
    for (;;) {
        s.KPROG2 = s.KPROG;
        const Dispatch kind = dispatch_kind(s.KPROG);
        if (kind == Dispatch::Refused) cannot();
        if (kind == Dispatch::UtilityRecord) {
            write_utility_record(s.KPROG);
            return;
        }
        if (kind == Dispatch::Dialog) run_dialog(s.KPROG);
        WR24();
        if (s.KPROG == 0) return;
        if (s.KPROG == s.KPROG2) {
            write_utility_record(s.KPROG);
            return;
        }
        if (s.KPROG < 0) cannot();
    }
}

}  // namespace

void QMSTAR() {
    SupervisorState& s = supervisor_state;
    ++s.NCALL;
    if (s.NCALL == 1) SYSTB.CCODE.blank();
    reset_run_state();

    SYSTB.PROGNM = "QMSTART ";
    SYSTB.PROSNM = "QMSTIN";
    WR24();
    QMSTIN(LITA, kOptionCount, s.KPROG);
    SYSTB.PROSNM.blank();
    make_sure_of_crystal_data();

    if (s.KPROG < 1 || s.KPROG > kOptionCount) cannot();
    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    put_line(conda, "REMARK PROGRAM OR OPTION CALLED: " + LITA(s.KPROG).str());
    SYSTA.kstat(StatusWord::KPROG) = s.KPROG;

    if (s.KPROG < 11) {
        if (s.KPROG == kOptionHolva) SYSTC.set(RunSwitch::FULAUT, true);
        if (!SYSTC.on(RunSwitch::FULAUT)) ask_default_parameters();
    }
    run_dialogs(s);

    put_line(conda, "FINISH");
    QMSTYX();
    KERASE("QMHELP");
    job_done();  // the control data and the queue of the job's programs are written
}

}  // namespace tormex

#include "runtime/unit_roles.hpp"
#include "supervisor/structure_factor_dialog.hpp"

#include <string>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/console_atom_input.hpp"
#include "supervisor/script_interpreter.hpp"

namespace tormex {

namespace {

constexpr int32_t kConsoleListLimit = 50;  // above it the atoms are not listed at the console

[[noreturn]] void stop(const char* message) {
    SYSTB.CHOUT = message;  // key 0 reports the prepared line
    KERROR(message, 0, "QMFCAL");
}

// One script question of the atom-file range; the answer word.
FStr<6> ask(float label) {
    int32_t KEND = 0;
    QMHELP(label, 205.0f, 205.5f, STRUCTURE_FACTOR_KEYWORDS, 7, KEND);
    return SYSTB.LIT(1);
}

void list_atoms() {
    screen(" List atoms-file");
    const ConstAtomSites sites(ATOMX.ATXYZ);
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        screen(" " + edit_A(ATNAMA.ATNAME(i).view(), 6) + edit_F(sites.x(i), 10, 5) +
               edit_F(sites.y(i), 10, 5) + edit_F(sites.z(i), 10, 5));
    }
}

void read_atoms() {
    ATOMIN(SYSTA.IFILE(unit::kAtoms), ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
}

// The user types the atoms; the new file is read back. Ends the run on the user's quit.
void atoms_from_console(bool file_was_missing) {
    if (file_was_missing) ask(205.4f);
    for (;;) {
        const FStr<6> answer = ask(205.41f);
        if (answer == "N" || answer == "Q") KEPROZ();
        if (answer == "Y") break;
    }
    int32_t NAT = 0;
    ATTERM(SYSTA.IFILE(unit::kAtoms), "ATOMS", NAT);
    read_atoms();
    screen(" File atoms with " + edit_I(XDATX.NAT, 4) + " atoms has been created");
    structure_factor_dialog_state.NATQ = XDATX.NAT;
    for (;;) {
        const FStr<6> answer = ask(205.34f);
        if (answer == "Y") return;
        if (answer == "N" || answer == "Q") KEPROZ();
        if (answer == "H") list_atoms();
        // the list (or a word no answer) leaves the question open
        question_asked_again();
    }
}

// The atom file of the first call: read, backed up, peaks discounted, or typed anew.
void prepare_atom_file() {
    StructureFactorDialogState& s = structure_factor_dialog_state;
    const int32_t unit = SYSTA.IFILE(unit::kAtoms);
    const bool automatic = SYSTC.on(RunSwitch::FULAUT);
    // an existence test that never creates the file
    int32_t KINQ = 0;
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) {
        if (automatic) stop(" No atoms file ");
        atoms_from_console(true);
    } else {
        read_atoms();
        if (SYSTB.LIT(4) == "PAT.R2") {
            // a heavy-atom candidate set, already kept elsewhere
            listing(" Input atoms file head: " + std::string(SYSTB.CHIN.sub(1, 72)));
            listing("");
        } else {
            COPY80(unit, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
        }
        s.NATQ = XDATX.NAT;
        for (int32_t i = 1; i <= s.NATQ; ++i) {
            if (ATNAMA.ATNAME(i)(1) == 'Q') --XDATX.NAT;
        }
        if (!automatic) {
            screen(" File atoms with " + edit_I(XDATX.NAT, 4) + " atoms is available");
            for (bool decided = false; !decided;) {
                const FStr<6> answer = ask(205.3f);
                if (answer == "Y") {
                    decided = true;
                } else if (answer == "N") {
                    atoms_from_console(false);
                    decided = true;
                } else if (answer == "Q") {
                    KEPROZ();
                } else if (answer == "H") {
                    if (XDATX.NAT > kConsoleListLimit) {
                        ask(205.32f);
                    } else {
                        list_atoms();
                    }
                    // the list leaves the question open: asked for again and again, it ends the
                    // run as answers the question refuses do
                    question_asked_again();
                }
            }
        }
    }
    FILCLO(unit, Disposition::Keep);
    if (XDATX.NAT != s.NATQ) {
        screen(edit_I(s.NATQ - XDATX.NAT, 7) + " Q-atoms (peaks) ignored");
        if (XDATX.NAT == 0) stop(" Only Q-atoms ");
    }
}

}  // namespace

void QMFCAL(int32_t& KPROG) {
    StructureFactorDialogState& s = structure_factor_dialog_state;
    ++s.NPROG;
    const int32_t start = SYSTA.kstat(StatusWord::KPROG);
    if (s.NPROG == 1) {
        if (start != 1) {  // an ORIENT start makes its atom file by the orientation search
            prepare_atom_file();
            SYSTB.CHOUT = "RUN " + edit_I(SYSTA.kstat(StatusWord::IRUN), 3) + " ATOMS NAT= " + edit_I(XDATX.NAT, 4) + " KPROG " +
                          edit_I(start, 3);
            LOGWR(SYSTA.IFILE(unit::kRunLog));
            FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
        }
        if (start == 4 || start == 5) {
            int32_t KEND = 0;
            QMHELP(205.0f, 205.0f, 206.0f, STRUCTURE_FACTOR_KEYWORDS, 7, KEND);
            if (KEND == 7) SYSTC.set(RunSwitch::EXPAND, true);
        }
    }
    if (start == 10) SYSTC.set(RunSwitch::EXPAND, true);
    if (s.NPROG > 1 || CRYSA.IPOLA == 7) SYSTC.set(RunSwitch::EXPAND, false);

    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    if (start == 5) {
        put_line(conda, "PROGRAM QMMAIN");
        put_line(conda, "OPTION 0 FCALC");
    }
    if (SYSTC.on(RunSwitch::EXPAND)) put_line(conda, "EXPAND");
    if (KPROG == 5) {
        // The utility option PRIFC would end the whole process without its end of run, so it
        // is not offered: the answer is N.
        screen(" FCALC is not followed by ZEBO PRIFC (that option is not available)");
    }
    KPROG = 0;
}

}  // namespace tormex

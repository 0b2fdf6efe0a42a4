/*
 * Turns the way the run was started into the OPTION record that QMMAIN reads. The three short
 * entries at the end only return 4 in KPROG, and QMMAIX tells the starts apart by the status word
 * KPROG, not by its argument. It settles the option first, then the sub-option, and writes the
 * records before the structure-factor dialog runs.
 */
#include "runtime/unit_roles.hpp"
#include "supervisor/calculation_dialog.hpp"

#include <string>

#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/script_interpreter.hpp"
#include "supervisor/structure_factor_dialog.hpp"

namespace tormex {

namespace {

constexpr FArray<FStr<6>, 1> kOptionKeyword = {"OPTION"};

// Refuses 5 and 6 at the console, since the switch in QMMAIX would write them as option 7.
bool option_exists(int32_t option) { return option >= 0 && option <= 7 && option != 5 && option != 6; }

// Asks a sub-option question until the answer is a word of the list; its position.
int32_t ask_sub_option(float label, FSpan<const FStr<6>> list, int32_t count) {
    int32_t KEND = 0;
    // Callers index their word and code tables with this position, so one outside 1 to count is
    // asked again.
    do {
        QMHELP(label, 204.0f, 205.0f, list, count, KEND);
    } while (KEND < 1 || KEND > count);
    return KEND;
}

void announce(const FStr<6>& word) { screen(std::string(48, ' ') + "option specified: " + word.str()); }

}  // namespace

void QMMAIX(int32_t& KPROG) {
    CalculationDialogState& s = calculation_dialog_state;
    const int32_t start = SYSTA.kstat(StatusWord::KPROG);
    // A start with none of these four numbers keeps the option already in the saved state.
    if (start == 8) s.IOPT1 = 4;
    if (start == 9) s.IOPT1 = 3;
    if (start == 27) s.IOPT1 = 7;
    if (start == 4) {
        do {
            QMHELP(204.0f, 204.0f, 205.0f, kOptionKeyword, 1, s.KEND);
            s.IOPT1 = NINT(SYSTA.FNUM(1));
        } while (!option_exists(s.IOPT1));
    }
    std::string word;
    if (s.IOPT1 == 3) {
        s.KEND = 1;  // WFOUR
        if (!SYSTC.on(RunSwitch::FULAUT)) s.KEND = ask_sub_option(204.02f, LITF, 6);
        // Position and code differ: AFOUR is word 3 with code 4, which gives "OPTION 3 VOZO  4
        // AFOUR".
        s.IOPT2 = LITFN(s.KEND);
        announce(LITF(s.KEND));
        word = LITF(s.KEND).str();
    } else if (s.IOPT1 == 4) {
        s.KEND = ask_sub_option(204.05f, LITP, 4);  // asked whatever the switches say
        s.IOPT2 = LITPN(s.KEND);
        announce(LITP(s.KEND));
        word = LITP(s.KEND).str();
    }

    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    put_line(conda, "PROGRAM QMMAIN");
    switch (s.IOPT1) {
        case 0: put_line(conda, "OPTION 0 FCALC"); break;
        case 1: put_line(conda, "OPTION 1 GELMOR"); break;
        case 2: put_line(conda, "OPTION 2 VOZO(GELMOR)"); break;
        case 3: put_line(conda, "OPTION 3 VOZO" + edit_I(s.IOPT2, 3) + " " + word); break;
        case 4: put_line(conda, "OPTION 4 PATT" + edit_I(s.IOPT2, 3) + " " + word); break;
        default: put_line(conda, "OPTION 7    "); break;
    }
    if (s.IOPT1 == 3 || s.IOPT1 == 1 || s.IOPT1 == 0) QMFCAL(KPROG);
    // Set last, so that it replaces any value KPROG had after QMFCAL.
    KPROG = (start == 9 || start == 8) ? 6 : 0;
}

void QMPATR(int32_t& KPROG) { KPROG = 4; }
void QMFOUR(int32_t& KPROG) { KPROG = 4; }
void QMR2(int32_t& KPROG) { KPROG = 4; }

}  // namespace tormex

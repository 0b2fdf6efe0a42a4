/*
 * Runs one utility option on the model, or several in turn from the console menu. ZEBO settles an
 * option number N and its word LL, and run_option switches on N after putting LL in SYSTB.PROGNM,
 * which the headings print. The word is sought first in the job record, then in the control data,
 * and last at the menu. ICONT stays 0 for the first two, so one option is run, and becomes 1 at
 * the menu, so the loop asks again. The shared records SYSTB, SYSTA and QMJOBX carry the words and
 * status flags between the steps.
 */
#include "runtime/unit_roles.hpp"
#include "utilities/zebo.hpp"

#include <string>

#include "kernel/control_data.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/console.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "utilities/atom_set_options.hpp"
#include "utilities/invert_structure.hpp"
#include "utilities/ridorer.hpp"
#include "utilities/shelx_input.hpp"
#include "utilities/shelx_reflections.hpp"
#include "utilities/shelx_result_file.hpp"

namespace tormex {

namespace {

// These numbers are positions in ZEBO_OPTIONS, so a change in the order of that table must be
// followed here and in the case labels of run_option.
constexpr int32_t kOptionRidorer = 6;
constexpr int32_t kOptionInvert = 9;
constexpr int32_t kOptionShelin = 12;
// The comparison with the reference set on its own, from the job word COMPAT ("ccode ZEBO
// COMPAT") or a control-data block "PROGRAM ZEBO COMPAT"; not an entry of the menu.
constexpr int32_t kOptionCompat = kZeboOptions + 1;

void show_menu() {
    screen(" Select one of the following options (or R or H or Q):");
    std::string line;
    // Entry 1, ZEBO itself, is left out. The break after 11 gives a first line of ten names (2 to
    // 11) and a second of five (12 to 16).
    for (int32_t i = 2; i <= LMAXP; ++i) {
        line += " " + edit_A(ZEBO_OPTIONS(i).view(), 6);
        if (i == 11 || i == LMAXP) {
            screen(line);
            line.clear();
        }
    }
}

void option_box() {
    listing("");
    listing(" " + std::string(46, '*'));
    listing(" ****" + std::string(38, ' ') + "****");
    listing(" ****" + std::string(16, ' ') + edit_A(SYSTB.PROGNM.view(), 8) + std::string(14, ' ') + "****");
    listing(" ****" + std::string(38, ' ') + "****");
    listing(" " + std::string(46, '*'));
    listing(" ");
}

// The console menu: the chosen option number, or 0 for the end step (the answer Q, or the
// console input has ended).
int32_t menu_choice(int32_t& ICONT, FStr<6>& LL) {
    for (;;) {
        // Set before the first question, this tells the loop in ZEBO to come back to the menu
        // after the option.
        ICONT = 1;
        show_menu();
        int32_t KEND = 0;
        KETERM(0, 1, KEND);
        if (KEND < 0) {
            // A negative KEND ends the menu only when the console input is exhausted; otherwise
            // the menu is shown again.
            if (console_input_ended()) return 0;
            continue;
        }
        // LL belongs to the caller: run_option later takes the program name from this answer.
        LL = SYSTB.LIT(1);
        if (LL == "Q") return 0;
        // R and H are entries 18 and 19 of the table, so they must be dealt with before the
        // lookup, which would return them as options.
        if (LL == "R" || LL == "H") {
            if (LL == "H") {
                for (int32_t i = 1; i <= 4; ++i) screen(FMHELP(i).trimmed());
            }
            question_asked_again();
            continue;
        }
        int32_t N = 0;
        KEREQ6(LL, ZEBO_OPTIONS, kZeboOptions, N);
        // The limit is 2, not 1, so that the answer ZEBO (entry 1) is refused along with a word
        // not found.
        if (N < 2) {
            screen(" Answer not understood: please, try again:");
            question_asked_again();
            continue;
        }
        return N;
    }
}

// Runs option N; false when ZEBO must return at once without its end step.
bool run_option(int32_t N, const FStr<6>& LL) {
    // Six characters and two blanks fill the eight of PROGNM; the comparison with "RIDORE  " below
    // relies on this padding.
    SYSTB.PROGNM = LL.str() + "  ";
    WR24();
    screen(" ");
    screen(" ============ Program " + edit_A(SYSTB.PROGNM.view(), 8));
    // The seven-letter name does not fit a table entry of six, so it is restored here, in time for
    // the box in the listing.
    if (SYSTB.PROGNM == "RIDORE  ") SYSTB.PROGNM = "RIDORER ";
    option_box();

    const FStr<6> job = QMJOBX.LITJ(2);
    switch (N) {
        case 1:
        case 2:
            AT2X();
            // The comparison follows only when the job's second word is neither of these: "ccode
            // ZEBO AT2X" stops after AT2X.
            if (!(job == "AT2X") && !(job == "ZEBO")) COMPAT();
            break;
        case 3: X2AT(); break;
        case 4: FR2HKL(); break;
        case 5:
        case 10:
        case 11:
        case 17: stop_code(501);
        case kOptionRidorer: RIDORE(); break;
        case 7: SHAT(); break;
        case 8: EULER(); break;
        case kOptionInvert: INVERT(); break;
        case kOptionShelin:
            screen(" Various output files with atomic parameters.");
            screen(" Note: " + shown_file_name("RES") + " = control data + atomic params for SHELXL !");
            screen("       and " + shown_file_name("MERCUR") + " is a copy of  " + shown_file_name("RES") + "  .");
            AT2X();
            break;
        // PRIFC does not return, so control cannot run on into case 15; the same holds for FCALG
        // and the COMPAT case.
        case 13: SELECT(); break;
        case 14: PRIFC();
        case 15: AT2X(); break;
        case 16: FCALG();
        case kOptionCompat: COMPAT(); break;
        default: break;
    }
    // On false ZEBO skips its closing steps: CONDA is not erased, PROGNM keeps the option's name
    // and KEPROX is not called.
    if (N == kOptionRidorer && SYSTA.key(KeyWord::IDOKA) == 17) return false;
    if (N == kOptionInvert && SYSTA.kstat(StatusWord::step_queued_by_program) == 1) return false;
    return true;
}

}  // namespace

void PRIFC() {
    Console::instance().write_line(" PRIFC temp out of order... sorry");
    stop_code(510);
}

void ZEBO() {
    int32_t ICONT = 0;
    KEPROG("ZEBO");

    FStr<6> LL = QMJOBX.LITJ(2);
    if (LL == "ZEBO") LL = QMJOBX.LITJ(3);
    int32_t N = -1;
    // With LMAXP = 16 the lookup stops before R, H and Q, which have a meaning only at the menu.
    if (!LL.is_blank()) KEREQ6(LL, ZEBO_OPTIONS, LMAXP, N);
    if (N < 1 && LL == "COMPAT") N = kOptionCompat;
    if (N < 1) {
        const FArray<FStr<6>, 1> table = {FStr<6>("ZEBO")};
        int32_t KEND = 0;
        RDCOND(SYSTA.IFILE(unit::kControlData), table, 1, KEND);
        if (KEND == 1) {
            // The option word is copied out of the shared record before the second RDCOND reads
            // on.
            LL = SYSTB.LIT(3);
            int32_t KEND2 = 0;
            RDCOND(SYSTA.IFILE(unit::kControlData), table, 1, KEND2);
            if (!LL.is_blank()) KEREQ6(LL, ZEBO_OPTIONS, LMAXP, N);
            if (N < 1 && LL == "COMPAT") N = kOptionCompat;
        }
        FILCLO(SYSTA.IFILE(unit::kControlData), Disposition::Keep);
    }
    if (N < 1) {
        N = menu_choice(ICONT, LL);
        // the console input ended before an option was chosen: the job has not done its work (a
        // Q is the user's choice to stop)
        if (N == 0 && console_input_ended()) {
            job_expected(SYSTB.CCODE.trimmed() + " ZEBO", "no option was chosen at the menu");
        }
    }

    while (N >= 1) {
        if (!run_option(N, LL)) return;
        // An option from the job record or the control data is run once, without a menu
        // afterwards.
        if (ICONT == 0) break;
        screen(" DONE");
        screen(" ");
        screen(" Do you wish to run more options? Say Q or:");
        N = menu_choice(ICONT, LL);
    }

    listing("");
    listing(" End of program " + edit_A(SYSTB.PROGNM.view(), 8));
    // CONDA is kept when the program itself has queued a further step.
    if (SYSTA.kstat(StatusWord::step_queued_by_program) != 1) KERASE("CONDA");
    // The name is put back only after the closing line above, which names the last option run.
    SYSTB.PROGNM = "ZEBO";
    KEPROX();
}

}  // namespace tormex

#include "supervisor/start_dialog.hpp"

#include <string>

#include "kernel/conversions.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/registers.hpp"
#include "kernel/run_end.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/spool.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/script_interpreter.hpp"

namespace tormex {

namespace {

constexpr int32_t kAuxListing = 8;
constexpr int32_t kScreen = 9;
constexpr int32_t kMaxSolutions = 55;

enum class Step { D1, D2, D3, D5, D6, D7, D8, D9, D9a, D9b, D10, D11a, D11b, D12, D13, D13b, D14 };

FStr<6>& word(int n) { return QMJOBX.LITJ(n); }

// A page of the help and dialog script, asked with the reserved words as the answer list.
void help(float label, float first, float end) {
    int32_t KEND = 0;
    QMHELP(label, first, end, kReservedWords.data(), 1, KEND);
}

// One console answer: true with the answer in the parser registers, false when the line was empty
// or did not hold the expected items. At the end of the console input the answer is Q, which
// every prompt of the start dialog accepts.
bool ask(int32_t KNUM, int32_t KLIT, bool& quit) {
    quit = false;
    if (console_input_ended()) {  // met by an earlier read, a help page's for example
        quit = true;
        return false;
    }
    int32_t KEND = 0;
    KETERM(KNUM, KLIT, KEND);
    if (KEND < 0) {
        quit = console_input_ended();
        return false;
    }
    quit = SYSTB.LIT(1) == "Q";
    return true;
}

Step after_second_word() {
    const StartDialogState& s = start_dialog_state;
    if (s.LQMJOB > 0) return Step::D9;
    if (s.KQMJOB > 0) return Step::D14;
    put_line(kScreen, " input " + word(2).str() + " incorrect: invoke help:");
    return Step::D9;
}

}  // namespace

void settle_job_words(const FStr<6>* LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    Step step = Step::D1;
    for (;;) {
        switch (step) {
            case Step::D1:
                step = s.IXXX == -1 ? Step::D6 : s.IXXX == 2 ? Step::D8 : s.IXXX == 3 ? Step::D12 : Step::D2;
                break;

            case Step::D2: {
                cross_check_codes();
                if (s.NCALL != 1) {
                    step = Step::D3;
                    break;
                }
                FStr<6>& code = SYSTB.CCODE;
                if (!s.CCLOG.is_blank()) code = s.CCLOG;
                if (!s.CCCRY.is_blank()) code = s.CCCRY;
                if (!s.CCJOB.is_blank()) code = s.CCJOB;
                if (!s.CCCRY.is_blank() && !s.CCLOG.is_blank()) {
                    put_line(kScreen, " Continue structure solution for compound  " + code.str());
                } else if (!s.CCLOG.is_blank()) {
                    put_line(kScreen, " Continue structure solution for compound  " + code.str());
                    put_line(kScreen, " WARNING: file CRYSIN missing! ");
                } else if (!code.is_blank()) {
                    put_line(kScreen, " Start  structure solution  for  compound  " + code.str());
                }
                if (code.is_blank()) {
                    if (s.KQMJOB > 0) {
                        step = Step::D5;
                    } else {
                        if (s.KIQMJ != -1) put_line(kScreen, " your input not understood: invoke help:");
                        step = Step::D9;
                    }
                    break;
                }
                if (code == "ERROR") {
                    put_line(kScreen, " ERROR is not acceptable: wrong directory ??");
                    put_line(kScreen, " Please, call again!      --------------- ??");
                    put_line(kScreen, " STOP 102 ");
                    quit_stop(kExitErrorStop);
                }
                step = Step::D3;
                break;
            }

            case Step::D3:
                if (!s.CCJOB.is_blank()) SYSTB.CCODE = s.CCJOB;
                if (s.KIQMJ != 0 && SYSTB.CCODE.is_blank()) {
                    step = Step::D9;
                } else if (s.LQMJOB > 0) {
                    step = Step::D9;
                } else {
                    step = SYSTB.CCODE.is_blank() ? Step::D5 : Step::D7;
                }
                break;

            case Step::D5: {
                put_line(kScreen, " enter: CCODE (true compound code) or H or Q");
                bool quit = false;
                if (!ask(0, 1, quit)) {
                    if (quit) quit_stop();
                    break;
                }
                if (quit) quit_stop();
                if (SYSTB.LIT(1) == "H") {
                    step = Step::D9b;
                    break;
                }
                s.IXXX = -1;
                s.XXX = SYSTB.LIT(1);
                s.KXXX = s.KQMJOB;
                s.KQMJOB = 0;
                check_word(LITA, LITAM);
                step = Step::D1;
                break;
            }

            case Step::D6:
                if (s.CCJOB.is_blank()) {
                    put_line(kScreen, " input " + s.XXX.str() + " incorrect: invoke help:");
                    s.KQMJOB = 0;
                    step = Step::D9;
                } else {
                    s.KQMJOB = s.KXXX;
                    SYSTB.CCODE = s.CCJOB;
                    step = Step::D7;
                }
                break;

            case Step::D7:
                KERASE("QMSTOP");
                KERASE("QMSYST");
                read_file_codes();
                if (word(1).is_blank() || s.LQMJOB > 0) {
                    step = Step::D9;
                } else if (s.KQMJOB > 0) {
                    step = Step::D14;
                } else if (!(word(1) == SYSTB.CCODE)) {
                    put_line(kScreen, " input " + word(1).str() + " incorrect: invoke help:");
                    step = Step::D9;
                } else if (word(2).is_blank()) {
                    step = Step::D9;
                } else {
                    s.IXXX = 2;
                    s.XXX = word(2);
                    check_word(LITA, LITAM);
                    step = Step::D1;
                }
                break;

            case Step::D8:
                step = after_second_word();
                break;

            case Step::D9:
                help(101.0f, 101.0f, 103.0f);
                if (s.KIQMJ != 0) {
                    step = Step::D10;
                } else if (s.help_topic || s.LQMJOB == 2) {
                    step = Step::D9a;
                } else if (s.LQMJOB == 5) {
                    help(105.0f, 105.0f, 107.0f);
                    step = Step::D9a;
                } else if (s.LQMJOB == 6) {
                    help(106.0f, 106.0f, 107.0f);
                    step = Step::D9a;
                } else {
                    help(104.0f, 102.0f, 105.0f);
                    step = Step::D9a;
                }
                break;

            case Step::D9a:
                if (!word(2).is_blank()) help(102.0f, 102.0f, 105.0f);
                step = Step::D9b;
                break;

            case Step::D9b:
                help(103.0f, 102.0f, 105.0f);
                step = Step::D10;
                break;

            case Step::D10:
                put_line(kScreen, " Enter:  Q     to quit now, or else:");
                step = SYSTB.CCODE.is_blank() ? Step::D11a : Step::D11b;
                break;

            case Step::D11a: {
                put_line(kScreen, " enter:  CCODE  ( true compound code )");
                bool quit = false;
                const bool answered = ask(0, 1, quit);
                if (quit) quit_stop();
                if (!answered) {
                    step = Step::D10;
                } else if (SYSTB.LIT(1) == "H") {
                    step = Step::D9b;
                } else {
                    s.IXXX = 3;
                    s.XXX = SYSTB.LIT(1);
                    s.CCJOB.blank();
                    check_word(LITA, LITAM);
                    step = Step::D1;
                }
                break;
            }

            case Step::D11b: {
                put_line(kScreen, " enter: program/option (+params)");
                bool quit = false;
                const bool answered = ask(0, -1, quit);
                if (quit) quit_stop();
                if (!answered) {
                    step = Step::D10;
                } else if (SYSTB.LIT(1) == "H") {
                    step = Step::D9b;
                } else if (SYSTB.LIT(1) == SYSTB.CCODE) {
                    put_line(kScreen, " NOT AGAIN CCODE...");
                } else {
                    step = Step::D13b;
                }
                break;
            }

            case Step::D12:
                if (s.CCJOB.is_blank()) {
                    put_line(kScreen, " NOT ACCEPTED: " + s.XXX.str() + " is not a valid compound code");
                    step = Step::D10;
                } else {
                    SYSTB.CCODE = s.XXX;
                    put_line(kScreen, " Start structure solution for compound " + SYSTB.CCODE.str());
                    step = Step::D13;
                }
                break;

            case Step::D13: {
                put_line(kScreen, " Enter: program/option (+params) or H or Q :");
                bool quit = false;
                const bool answered = ask(0, -1, quit);
                if (quit) KEPROZ();
                if (!answered) break;
                if (SYSTB.LIT(1) == "H") {
                    step = Step::D9b;
                } else if (SYSTB.LIT(1) == SYSTB.CCODE) {
                    put_line(kScreen, " NOT AGAIN <CCODE> ...");
                } else {
                    step = Step::D13b;
                }
                break;
            }

            case Step::D13b: {
                if (SYSTB.LIT(1) == "NORECY") {
                    SYSTB.LIT(2) = "NORECY";
                    SYSTB.LIT(1) = "VOZO";
                }
                KEREQ6(SYSTB.LIT(1), FSpan<const FStr<6>>(LITA, LITAM), LITAM, SYSTA.KEYS(21));
                if (SYSTA.KEYS(21) <= 0) {
                    put_line(kScreen, " NOT ACCEPTED: " + SYSTB.LIT(1).str() + " is not a valid program/option");
                    step = Step::D13;
                    break;
                }
                if (SYSTB.LIT(1) == "HOLVA") XDATX.MPAT = kMaxSolutions;
                if (SYSTB.LIT(1) == "ORIENT") XDATX.MORIE = kMaxSolutions;
                for (int n = 1; n <= 5; ++n) word(n) = SYSTB.LIT(n);
                s.KQMJOB = 0;
                step = Step::D14;
                break;
            }

            case Step::D14:
                if (!(word(1) == SYSTB.CCODE)) {
                    for (int n = 5; n >= 2; --n) word(n) = word(n - 1);
                    word(1) = SYSTB.CCODE;
                }
                return;
        }
    }
}

void QMSTIN(const FStr<6>* LITA, int32_t LITAM, int32_t& KPROG) {
    StartDialogState& s = start_dialog_state;
    put_line(kAuxListing, "");
    put_line(kAuxListing, " ***** subroutine QMSTIN");
    put_line(kAuxListing, "");
    ++s.NCALL;
    KERNZ6(FStr<6>(), SYSTB.LIT, 32);
    KERNZ6(FStr<6>(), QMJOBX.LITJ, 5);
    KPROG = 0;
    if (s.NCALL == 1) XHELP();
    KERASE("MERCUR");
    KERASE("QMSTOP");
    KERASE("ATTEM");

    read_job_record(LITA, LITAM);
    settle_job_words(LITA, LITAM);
    prepare_run(LITA, LITAM, KPROG);
}

}  // namespace tormex

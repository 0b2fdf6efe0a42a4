#include "supervisor/start_dialog.hpp"

#include <string>

#include "kernel/end_of_run.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/script_interpreter.hpp"

namespace tormex {

namespace {

// The steps of the dialog that settles the job words. Each step does its work and names the
// step that follows; the dialog ends when the compound code is put in front of the words.
enum class Step {
    RouteWordUnderTest,      // by what the word just checked was
    CheckAndAdoptCode,       // cross-check the codes; on the first call adopt and announce one
    TakeJobCode,             // the job's code becomes the compound code; what is still missing
    FirstCodePrompt,         // an option word came without a code: ask for the code
    TakeFirstTypedCode,      // the answer of the first code prompt
    CheckJobWords,           // the job record's words against the compound code
    CheckSecondJobWord,      // the verdict on the second job word
    ShowHelp,                // how the program is started, and the help on a reserved word
    HelpOnSecondWord,        // a second job word is ignored after a help word
    HelpMenu,                // the menu of help topics
    OfferQuit,               // the way out, before the next prompt
    CodePromptAfterHelp,     // no code known yet: ask for it
    ProgramPromptAfterHelp,  // the code is known: ask for the program or option
    TakeSecondTypedCode,     // the answer of the code prompt after help
    ProgramPromptAfterCode,  // the code was just typed: ask for the program or option
    CheckTypedOption,        // a typed program or option must be one of the table
    PutCodeFirst,            // the words are settled once the code stands first
};

// A page of the help and dialog script, asked with the reserved words as the answer list.
void help(float label, float first, float end) {
    int32_t KEND = 0;
    QMHELP(label, first, end, kReservedWords, 1, KEND);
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

Step route_word_under_test() {
    switch (start_dialog_state.IXXX) {
        case -1: return Step::TakeFirstTypedCode;
        case 2: return Step::CheckSecondJobWord;
        case 3: return Step::TakeSecondTypedCode;
        default: return Step::CheckAndAdoptCode;  // none, or the first job word
    }
}

// The first call adopts the code of the run log, then of the crystal input, then of the job: the
// last one known stands (the cross-check has made sure they agree). Says whether the structure
// solution continues or starts.
void adopt_code() {
    const StartDialogState& s = start_dialog_state;
    FStr<6>& code = SYSTB.CCODE;
    if (!s.CCLOG.is_blank()) code = s.CCLOG;
    if (!s.CCCRY.is_blank()) code = s.CCCRY;
    if (!s.CCJOB.is_blank()) code = s.CCJOB;
    if (!s.CCCRY.is_blank() && !s.CCLOG.is_blank()) {
        screen(" Continue structure solution for compound  " + code.str());
    } else if (!s.CCLOG.is_blank()) {
        screen(" Continue structure solution for compound  " + code.str());
        // A crystal input is missing only where one was made: the crystal-data file is written with
        // it, and both go when the job fails (a first run left unanswered wrote neither).
        int32_t KINQ = 0;
        FILTES("CRYSDA", KINQ);
        if (KINQ != -1) screen(" WARNING: file crysin missing! ");
    } else if (!code.is_blank()) {
        screen(" Start  structure solution  for  compound  " + code.str());
    }
}

Step check_and_adopt_code() {
    const StartDialogState& s = start_dialog_state;
    cross_check_codes();
    if (s.NCALL != 1) return Step::TakeJobCode;
    adopt_code();
    const FStr<6>& code = SYSTB.CCODE;
    if (code.is_blank()) {
        if (s.KQMJOB > 0) return Step::FirstCodePrompt;
        if (s.KIQMJ != -1) screen(" your input not understood: invoke help:");
        return Step::ShowHelp;
    }
    if (code == "ERROR") {
        screen(" ERROR is not acceptable: wrong directory ??");
        screen(" Please, call again!      --------------- ??");
        screen(" STOP 102 ");
        quit_stop(kExitErrorStop);
    }
    return Step::TakeJobCode;
}

Step take_job_code() {
    const StartDialogState& s = start_dialog_state;
    if (!s.CCJOB.is_blank()) SYSTB.CCODE = s.CCJOB;
    if (s.KIQMJ != 0 && SYSTB.CCODE.is_blank()) return Step::ShowHelp;
    if (s.LQMJOB > 0) return Step::ShowHelp;
    return SYSTB.CCODE.is_blank() ? Step::FirstCodePrompt : Step::CheckJobWords;
}

Step first_code_prompt(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    screen(" enter: CCODE (true compound code) or H or Q");
    bool quit = false;
    const bool answered = ask(0, 1, quit);
    if (quit) quit_stop();
    if (!answered) return Step::FirstCodePrompt;
    if (SYSTB.LIT(1) == "H") return Step::HelpMenu;
    s.IXXX = -1;
    s.XXX = SYSTB.LIT(1);
    s.word_given = word_as_given(1);
    s.KXXX = s.KQMJOB;
    s.KQMJOB = 0;
    check_word(LITA, LITAM);
    return Step::RouteWordUnderTest;
}

Step take_first_typed_code() {
    StartDialogState& s = start_dialog_state;
    if (s.CCJOB.is_blank()) {
        screen(" input " + s.XXX.str() + " incorrect: invoke help:");
        question_asked_again();
        s.KQMJOB = 0;
        return Step::ShowHelp;
    }
    s.KQMJOB = s.KXXX;  // the option of the first job word, if any, survives
    SYSTB.CCODE = s.CCJOB;
    return Step::CheckJobWords;
}

Step check_job_words(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    KERASE("QMSTOP");
    KERASE("QMSYST");
    read_file_codes();
    if (job_word(1).is_blank() || s.LQMJOB > 0) return Step::ShowHelp;
    if (s.KQMJOB > 0) return Step::PutCodeFirst;
    if (!(job_word(1) == SYSTB.CCODE)) {
        screen(" input " + job_word(1).str() + " incorrect: invoke help:");
        return Step::ShowHelp;
    }
    if (job_word(2).is_blank()) return Step::ShowHelp;
    s.IXXX = 2;
    s.XXX = job_word(2);
    s.word_given = s.second_word_given;
    check_word(LITA, LITAM);
    return Step::RouteWordUnderTest;
}

Step check_second_job_word() {
    const StartDialogState& s = start_dialog_state;
    if (s.LQMJOB > 0) return Step::ShowHelp;
    if (s.KQMJOB > 0) return Step::PutCodeFirst;
    screen(" input " + job_word(2).str() + " incorrect: invoke help:");
    return Step::ShowHelp;
}

Step show_help() {
    const StartDialogState& s = start_dialog_state;
    help(101.0f, 101.0f, 103.0f);
    if (s.KIQMJ != 0) return Step::OfferQuit;  // no job record to explain
    if (s.help_topic || s.LQMJOB == 2) return Step::HelpOnSecondWord;
    if (s.LQMJOB == 5) {
        help(105.0f, 105.0f, 107.0f);  // CCODE is no compound code
    } else if (s.LQMJOB == 6) {
        help(106.0f, 106.0f, 107.0f);  // BATCH is no compound code
    } else {
        help(104.0f, 102.0f, 105.0f);  // ?, HELP and END mean H
    }
    return Step::HelpOnSecondWord;
}

Step help_on_second_word() {
    if (!job_word(2).is_blank()) help(102.0f, 102.0f, 105.0f);
    return Step::HelpMenu;
}

Step help_menu() {
    help(103.0f, 102.0f, 105.0f);
    return Step::OfferQuit;
}

Step offer_quit() {
    screen(" Enter:  Q     to quit now, or else:");
    return SYSTB.CCODE.is_blank() ? Step::CodePromptAfterHelp : Step::ProgramPromptAfterHelp;
}

Step code_prompt_after_help(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    screen(" enter:  CCODE  ( true compound code )");
    bool quit = false;
    const bool answered = ask(0, 1, quit);
    if (quit) quit_stop();
    if (!answered) return Step::OfferQuit;
    if (SYSTB.LIT(1) == "H") return Step::HelpMenu;
    s.IXXX = 3;
    s.XXX = SYSTB.LIT(1);
    s.word_given = word_as_given(1);
    s.CCJOB.blank();
    check_word(LITA, LITAM);
    return Step::RouteWordUnderTest;
}

Step program_prompt_after_help() {
    screen(" enter: program/option (+params)");
    bool quit = false;
    const bool answered = ask(0, -1, quit);
    if (quit) quit_stop();
    if (!answered) return Step::OfferQuit;
    if (SYSTB.LIT(1) == "H") return Step::HelpMenu;
    if (SYSTB.LIT(1) == SYSTB.CCODE) {
        screen(" NOT AGAIN CCODE...");
        question_asked_again();
        return Step::ProgramPromptAfterHelp;
    }
    return Step::CheckTypedOption;
}

Step take_second_typed_code() {
    const StartDialogState& s = start_dialog_state;
    if (s.CCJOB.is_blank()) {
        screen(" NOT ACCEPTED: " + s.XXX.str() + " is not a valid compound code");
        if (!s.code_fault.is_blank()) screen(" (" + s.code_fault.trimmed() + ")");
        question_asked_again();
        return Step::OfferQuit;
    }
    SYSTB.CCODE = s.XXX;
    screen(" Start structure solution for compound " + SYSTB.CCODE.str());
    return Step::ProgramPromptAfterCode;
}

Step program_prompt_after_code() {
    screen(" Enter: program/option (+params) or H or Q :");
    bool quit = false;
    const bool answered = ask(0, -1, quit);
    if (quit) KEPROZ();
    if (!answered) return Step::ProgramPromptAfterCode;
    if (SYSTB.LIT(1) == "H") return Step::HelpMenu;
    if (SYSTB.LIT(1) == SYSTB.CCODE) {
        screen(" NOT AGAIN <CCODE> ...");
        question_asked_again();
        return Step::ProgramPromptAfterCode;
    }
    return Step::CheckTypedOption;
}

Step check_typed_option(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    if (SYSTB.LIT(1) == "NORECY") {
        SYSTB.LIT(2) = "NORECY";
        SYSTB.LIT(1) = "VOZO";
    }
    KEREQ6(SYSTB.LIT(1), LITA, LITAM, SYSTA.key(KeyWord::KP2));
    if (SYSTA.key(KeyWord::KP2) <= 0) {
        screen(" NOT ACCEPTED: " + SYSTB.LIT(1).str() + " is not a valid program/option");
        question_asked_again();
        return Step::ProgramPromptAfterCode;
    }
    // a road typed without its number of solutions takes as many as the chain takes
    const FStr<6>& program = SYSTB.LIT(kKeywordWord);
    if (program == "HOLVA") road_state.start_road(RoadKind::heavy_atom, kMaxSolutions);
    if (program == "ORIENT") road_state.start_road(RoadKind::fragment, kMaxSolutions);
    for (int32_t n = 1; n <= 5; ++n) job_word(n) = SYSTB.LIT(n);
    start_dialog_state.KQMJOB = 0;
    return Step::PutCodeFirst;
}

// The words move one place up (the fifth is lost) so that the compound code stands first.
void put_code_first() {
    if (job_word(1) == SYSTB.CCODE) return;
    for (int32_t n = 5; n >= 2; --n) job_word(n) = job_word(n - 1);
    job_word(1) = SYSTB.CCODE;
}

Step run_step(Step step, FSpan<const FStr<6>> LITA, int32_t LITAM) {
    switch (step) {
        case Step::RouteWordUnderTest: return route_word_under_test();
        case Step::CheckAndAdoptCode: return check_and_adopt_code();
        case Step::TakeJobCode: return take_job_code();
        case Step::FirstCodePrompt: return first_code_prompt(LITA, LITAM);
        case Step::TakeFirstTypedCode: return take_first_typed_code();
        case Step::CheckJobWords: return check_job_words(LITA, LITAM);
        case Step::CheckSecondJobWord: return check_second_job_word();
        case Step::ShowHelp: return show_help();
        case Step::HelpOnSecondWord: return help_on_second_word();
        case Step::HelpMenu: return help_menu();
        case Step::OfferQuit: return offer_quit();
        case Step::CodePromptAfterHelp: return code_prompt_after_help(LITA, LITAM);
        case Step::ProgramPromptAfterHelp: return program_prompt_after_help();
        case Step::TakeSecondTypedCode: return take_second_typed_code();
        case Step::ProgramPromptAfterCode: return program_prompt_after_code();
        case Step::CheckTypedOption: return check_typed_option(LITA, LITAM);
        case Step::PutCodeFirst: break;
    }
    return Step::PutCodeFirst;
}

}  // namespace

void settle_job_words(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    Step step = Step::RouteWordUnderTest;
    while (step != Step::PutCodeFirst) step = run_step(step, LITA, LITAM);
    put_code_first();
}

void QMSTIN(FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KPROG) {
    StartDialogState& s = start_dialog_state;
    aux("");
    aux(" ***** subroutine QMSTIN");
    aux("");
    ++s.NCALL;
    KERNZ6(FStr<6>(), SYSTB.LIT, 32);
    KERNZ6(FStr<6>(), QMJOBX.LITJ, 5);
    QMJOBX.NUMJ = 0;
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

/*
 * Runs the closing dialog of an edit: CFEXIT strips the hydrogens, puts the acceptance question
 * into the screen rows and loops on console answers until one settles it. A refusal leads to a
 * second question, whose answer either ends the edit or returns to it. The result travels back
 * through KEY and outcome together, and outcome is written only when the edit ends. The removal
 * comes before the first question, so a user who goes on editing does so without the hydrogens.
 */
#include "model_editor/exit_dialog.hpp"

#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Shows rows 17 and 18 as they stand, so remove_hydrogens_and_ask must have filled them first.
void question_lines(const EditScreen& scr) {
    screen(scr.AL(17).view());
    screen(scr.AL(18).view());
}

// The hydrogens taken out of the list (the other atoms keep their order), the echo, and the
// question on the screen: with the picture again when atoms went.
void remove_hydrogens_and_ask(const EditCommand& cmd, EditFragment& frag, EditScreen& scr) {
    EditScreen& t = scr;
    int32_t L = 0;
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        if (frag.IZAT(I) == kHydrogen) continue;
        L = L + 1;
        // L never exceeds I, so a move cannot overwrite an atom still to be examined. With C, H, O
        // the O goes from 3 to 2, while C stays put.
        if (L != I) move_atom(frag, I, L);
    }
    edit_echo(cmd.line.CHIN);
    t.AL(15).blank();
    t.AL(16).blank();
    t.AL(17) = " Is this final result acceptable?  Answer Y or N (or H)!";
    t.AL(18) = " ( If the answer is Y , the model is going to be used !)";
    t.AL(19).blank();
    if (L < frag.NAT) {
        screen(" Hydrogen atoms removed");
        // NAT must drop before SCFRAG, or the leftover entries above L would still count as atoms.
        frag.NAT = L;
        SCFRAG(frag, scr);
        XFLUSH(scr);
    } else {
        question_lines(scr);
    }
}

enum class Acceptance { yes, no, ended };

// The answer to the question whether the result is acceptable: Y (with two atoms at least), N,
// or the end of the console input; H and a blank line repaint the fragment.
Acceptance ask_acceptance(const EditFragment& frag, const EditScreen& scr, ParsedRecord& answer) {
    for (;;) {
        if (!read_console_line(answer)) return Acceptance::ended;
        // Only the first letter counts, so YES passes as Y; an answer without a word becomes a
        // blank and repaints.
        const FStr<1> ANSWER = answer.NLIT > 0 ? answer.keyword().sub(1, 1) : " ";
        if (ANSWER == "Y") {
            // Removing the hydrogens can itself leave fewer than two atoms; then only N or the end
            // of input leaves this loop.
            if (frag.NAT >= 2) return Acceptance::yes;
            screen(" At least two atoms are needed for a search model");
            question_asked_again();
            question_lines(scr);
            continue;
        }
        if (ANSWER == "N") return Acceptance::no;
        if (ANSWER == "H") {
            screen(" H: Repaint present fragment:");
            XFLUSH(scr);
        } else if (ANSWER == " ") {
            XFLUSH(scr);
        } else {
            screen(" Illegal answer, please enter Y or N (or H to repaint fragment)");
            question_lines(scr);
        }
        question_asked_again();
    }
}

// A refused result: go on editing (KEY 1), give up the model, or take another one.
void ask_what_next(ParsedRecord& answer, int32_t& KEY, EditOutcome& outcome) {
    for (;;) {
        screen(" VAZE  simple  fragment editor : Exit/Quit ?  enter A B C :");
        screen(" C : Continue .... we forgot something : let us go on .....");
        screen(" B : Bad results .... bad model .... let us stop completely");
        screen(" A : Another model ? let us try (another) entry from ORBASE");
        if (!read_console_line(answer)) {
            outcome = end_edit_at_end_of_input();
            return;
        }
        const FStr<6>& word = answer.keyword();
        // Here the whole word must match and stand alone: CONT or C B is asked again.
        if (answer.NLIT == 1 && word == "C") {
            listing(" $$$-edit: Q=NOTOK CONTINUE");
            KEY = 1;
            screen(" Okay, continue...");
            return;
        }
        if (answer.NLIT == 1 && word == "B") {
            listing(" $$$-edit: Q=NOTOK BADMODEL STOP");
            screen(" finished with this fragment");
            outcome = EditOutcome::bad_model;
            return;
        }
        if (answer.NLIT == 1 && word == "A") {
            listing(" $$$-edit: Q=NOTOK ANOTHER MODEL");
            screen(" finished with this fragment");
            outcome = EditOutcome::another_model;
            return;
        }
        screen(" Illegal answer, you must answer A B or C :");
        question_asked_again();
    }
}

}  // namespace

EditOutcome end_edit_at_end_of_input() {
    screen(" Console input ended: no ATMOD file created");
    listing(" $$$-edit: Q=NOTOK BADMODEL STOP");
    return EditOutcome::bad_model;
}

void CFEXIT(const EditCommand& cmd, EditFragment& frag, EditScreen& scr, int32_t& KEY, EditOutcome& outcome) {
    // Tested before anything else because the hydrogen removal below is not undone.
    if (cmd.line.NFNUM != 0 || !cmd.AT2.is_blank()) {
        screen(" ? option E or Q does not take any parameters");
        question_asked_again();
        KEY = 2;
        return;
    }
    // Set ahead of the questions, so every way out below means an ended edit unless ask_what_next
    // raises it to 1.
    KEY = 0;
    remove_hydrogens_and_ask(cmd, frag, scr);
    ParsedRecord answer;
    const Acceptance accepted = ask_acceptance(frag, scr, answer);
    if (accepted == Acceptance::ended) {
        outcome = end_edit_at_end_of_input();
        return;
    }
    if (accepted == Acceptance::yes) {
        listing(" $$$-edit: Q OK");
        outcome = EditOutcome::accepted;
        return;
    }
    ask_what_next(answer, KEY, outcome);
}

}  // namespace tormex

/*
 * Builds an atom file from console answers, one question at a time, and holds it back until it is
 * finished. ATTERM starts the replacement file, has its head written by ATOMWA and then loops:
 * each answer is parsed into the shared registers, tested for the end of the list, for decimal
 * commas, for three numbers and for a usable name, and only then written as a record. A refused
 * answer leaves the counter alone, so the same atom is asked for again. Quitting after at least
 * one atom, or reaching kMaxAtoms, writes END and commits the file.
 */
#include "supervisor/console_atom_input.hpp"

#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/search_model_selection.hpp"

namespace tormex {

namespace {

void instructions() {
    screen(" Supply : atom-name   x     y     z");
    screen("  ( eg. :    C12     0.13  0.14  0.15 )     or type Q to quit");
}

void not_acceptable() {
    screen(" Answer not acceptable");
    screen(" ");
}

}  // namespace

// NLET is the length of the element symbol, so the character tested is the one right after it: for
// C12 NLET is 1 and the "1" is tested. Characters after that one are not looked at. The starting
// values of -1 refuse the name if a call leaves them as they are.
bool typed_atom_name_valid(const FStr<6>& name) {
    if (name(1) == 'Q') return false;  // Q names the peaks of a map
    int32_t NLET = 0;
    int32_t IZ = -1;
    ATOMIZ(FStr<2>(name.sub(1, 2)), NLET, IZ);
    if (IZ < 1 || IZ > 100) return false;
    int32_t cls = -1;
    KERC2I(name(NLET + 1), cls);
    // a digit, a blank, "+", "-", "'" or "("
    return (cls >= 0 && cls <= 10) || cls == 37 || cls == 38 || cls == 45 || cls == 46;
}

void ATTERM(int32_t IATOMS, std::string_view FATOMX, int32_t& NAT) {
    const FStr<6> FATOMS = FATOMX;
    begin_file_replacement(IATOMS);
    const bool search_model = FATOMS == "ATMOD";
    SYSTC.set(RunSwitch::search_model_atoms, search_model);
    if (search_model) SYSTB.CHOUT = "This is a scratch file: not correct !!";
    ATOMWA(IATOMS);

    screen(" Please give atom parameters as follows");
    int32_t counter = 1;
    bool show_instructions = true;
    for (;;) {
        // an atom list holds no more: the file is complete with the last one that fits
        const bool full = counter > kMaxAtoms;
        bool quit = full;
        int32_t KEND = 0;
        if (full) {
            screen(" At most" + edit_I(kMaxAtoms, 5) + " atoms: the list is complete");
        } else {
            if (show_instructions) instructions();
            // Only an accepted atom turns the instructions off, and only for the next question.
            show_instructions = true;
            screen(" Enter atom number" + edit_I(counter, 4) + " :");
            KETERM(-1, 1, KEND);
            const bool ended = KEND < 0 && console_input_ended();
            const ParsedRecord a = parsed_registers();
            // Q ends the list only when no number comes with it; "Q 0.1 0.2 0.3" goes on to the
            // name check and is refused there.
            quit = ended || (KEND >= 0 && a.LIT(kKeywordWord) == "Q" && a.NFNUM == 0);
        }
        if (quit) {
            if (counter == 1) {
                // nothing to keep yet; at the end of the input the next read ends the run
                screen(" * No atoms input so far; Q not acceptable * ");
                screen(" ");
                question_asked_again();
                continue;
            }
            // counter is the number of the atom being asked for, so one less have been written.
            NAT = counter - 1;
            put_line(IATOMS, "END");
            screen(" The " + edit_A(FATOMS.view(), 7) + " file has been created");
            commit_file_replacement(IATOMS, FATOMS.view(), "ATTERM");
            return;
        }
        // "C3 1,5 0.2" parses as three numbers, x = 1 and y = 5: a decimal comma is asked again.
        const std::string comma = KEND < 0 ? std::string() : item_with_decimal_comma(SYSTB.CHIN.view());
        if (!comma.empty()) {
            screen(" A comma between digits in " + comma + ": write a decimal point");
            not_acceptable();
            continue;
        }
        if (KEND < 0 || SYSTA.NFNUM != 3) {
            not_acceptable();
            question_asked_again();
            continue;
        }
        const FStr<6> name = SYSTB.LIT(1);
        if (!typed_atom_name_valid(name)) {
            screen(" The atomic name is invalid. Please try again.");
            screen(" Valid names are eg. : C12  C12A  PT  CA2+ ");
            screen(" ");
            question_asked_again();
            continue;
        }
        // x, y and z take columns 14-23, 24-33 and 34-43; 0.13 is written as 0.13000.
        put_line(IATOMS, "ATOM  " + edit_A(name.view(), 6) + " " + edit_F(SYSTA.FNUM(1), 10, 5) +
                             edit_F(SYSTA.FNUM(2), 10, 5) + edit_F(SYSTA.FNUM(3), 10, 5));
        ++counter;
        show_instructions = false;
    }
}

}  // namespace tormex

/*
 * Appends a copy of one record file to another, working through numbered units and the program
 * state in SYSTA and SYSTB. COPY80 opens the input, then the output, and the outcome of the second
 * opening picks the path: a new file goes to header_of_new_file, an existing one to
 * continue_existing, which finds the place to write. Both leave the output ready for the record
 * loop, which stops at the first FINISH. The ATPATX set counter is shared between the new-file
 * header and set_lines, so the header must run first.
 */
#include "kernel/text_copy.hpp"

#include <string>

#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

bool bad_unit(int32_t u) { return u < 1 || u > 29 || u == unit::kConsoleIn || u == unit::kConsoleOut; }

// The type-word table compares the word as the caller gave it: a leading blank or lower case
// matches no row.
bool is(std::string_view FOUT, std::string_view word) { return blank_padded_equal(FOUT, word); }

std::string run_number() { return edit_I(SYSTA.kstat(StatusWord::IRUN), 4); }

void header_of_new_file(int32_t IOUT, std::string_view FOUT) {
    const std::string code = SYSTB.CCODE.str();
    const std::string program = edit_A(SYSTB.PROGNM.view(), 8);
    const std::string word = FStr<6>(FOUT).str();
    // These types begin directly with the copied records, so a new file of them gets no line of
    // its own.
    if (is(FOUT, "ATVEC") || is(FOUT, "ATORI") || is(FOUT, "ATPAT") || is(FOUT, "ATOMS") || is(FOUT, "ATRES") ||
        is(FOUT, "ATTRA")) {
        return;
    }
    if (is(FOUT, "ATOLD")) {
        for (const std::string& line :
             {"ATOLD " + code + " back-up file (= ATOMS OLD) ", std::string(" "),
              std::string("    Note: for proper reuse of old atomic parameters:"),
              "    select wanted header record (ATOMS " + code + "), and",
              std::string("    copy it with following records up to (incl.) END"), std::string("    to the atoms file"),
              std::string(" "), "First set appended by program " + program + " RUN" + run_number(), std::string(" ")}) {
            put_line(IOUT, line);
        }
        return;
    }
    if (is(FOUT, "ATTEM")) {
        put_line(IOUT, "ATTEM " + code + " file ( TEMPRY ATOMS ) created at RUN" + run_number());
        put_line(IOUT, "   Note: these parameters are recycling intermediates");
        put_line(IOUT, " ");
        return;
    }
    if (is(FOUT, "ATPATX")) {
        put_line(IOUT, word + " " + code + " HOLVA sets expanded");
        // Numbering starts afresh with a new file. COPY80 calls set_lines right after this, which
        // counts up before it writes, so the first set carries number 1.
        text_copy_state.IPATX = 0;
        return;
    }
    put_line(IOUT, word + " " + code + " file created at RUN" + run_number());
    put_line(IOUT, " ");
}

void set_lines(int32_t IOUT) {
    ++text_copy_state.IPATX;
    put_line(IOUT, "");
    put_line(IOUT, "HOLVA set expanded: RUN=" + run_number() + " IPAT=" + edit_I(text_copy_state.IPATX, 3));
    put_line(IOUT, " ");
}

void append_lines(int32_t IOUT) {
    put_line(IOUT, "");
    put_line(IOUT, "Next file appended by program " + edit_A(SYSTB.PROGNM.view(), 8) + " RUN" + run_number());
    put_line(IOUT, " ");
}

// Positions an existing output behind its last record, or on its first FINISH record, so that
// the next write continues there; an END record closes a last set that has none.
void continue_existing(int32_t IOUT, std::string_view FOUT) {
    // Reads forward and remembers the first six columns of the latest record, until a FINISH
    // record or the end of the file. LAST is not updated for FINISH, so the END test below sees
    // the record before it.
    Units& u = Units::instance();
    FStr<6> LAST;
    std::string rec;
    int32_t count = 0;
    for (;;) {
        if (!u.read_record(IOUT, rec)) {
            // Rereading exactly the counted records puts the position behind the last one with the
            // end-of-file condition cleared, so the next write adds to the file and drops nothing.
            u.rewind(IOUT);
            for (int32_t i = 1; i <= count; ++i) u.read_record(IOUT, rec);
            break;
        }
        ++count;
        const FStr<6> first = rec;
        if (first == "FINISH") {
            // Stepping back puts the position on FINISH itself. The next write then replaces it
            // and cuts off whatever followed.
            u.backspace(IOUT);
            break;
        }
        LAST = first;
    }
    if (!(LAST == "END")) put_line(IOUT, "END");
    // Sets of ATTRA follow one another with no separating lines, just as a new ATTRA file has no
    // header.
    if (is(FOUT, "ATTRA")) return;
    if (is(FOUT, "ATPATX")) {
        set_lines(IOUT);
        return;
    }
    append_lines(IOUT);
}

}  // namespace

void COPY80(int32_t IIN, std::string_view FIN, int32_t IOUT, std::string_view FOUT) {
    const FStr<7> fin = FIN;
    const FStr<7> fout = FOUT;
    // the same unit for both would close the input under the copy
    if (fin.is_blank() || fout.is_blank() || bad_unit(IIN) || bad_unit(IOUT) || IIN == IOUT) stop_code(62);

    // Either unit may still be connected from earlier work, so both are closed, keeping their
    // files, before they are connected anew.
    FILCLO(IIN, Disposition::Keep);
    FILCLO(IOUT, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(IIN, fin.view(), Form::Formatted, Access::Input, KINQ);
    // The input is tried first, so a missing one ends the copy before the output is opened.
    if (KINQ == -1) return;
    FILINQ(IOUT, fout.view(), Form::Formatted, Access::Output, KINQ);
    if (KINQ == -1) {
        header_of_new_file(IOUT, FOUT);
        // Only the new-file path needs this call, since continue_existing writes the set lines
        // itself.
        if (is(FOUT, "ATPATX")) set_lines(IOUT);
    } else {
        continue_existing(IOUT, FOUT);
    }

    Units& u = Units::instance();
    std::string rec;
    bool finished = false;
    while (u.read_record(IIN, rec)) {
        SYSTB.CHIN = rec;  // the first 80 columns
        put_line(IOUT, SYSTB.CHIN.view());
        // The test follows the write, so the FINISH of the input also closes the output. Input
        // records behind it are not copied.
        if (SYSTB.CHIN.sub(1, 6) == "FINISH") {
            finished = true;
            break;
        }
    }
    if (!finished) put_line(IOUT, "FINISH");
    u.rewind(IIN);
    FILCLO(IOUT, Disposition::Keep);
}

void keep_atoms_in_atold(int32_t IATOMS) {
    int32_t KINQ = 0;
    // Tested here because COPY80 returns without a sign when its input is missing, and the listing
    // line below would then report a copy that was not made.
    FILTES("ATOMS", KINQ);
    if (KINQ == -1) return;
    COPY80(IATOMS, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
    put_line(unit::kListingSpool, " The model in atoms is kept in atold; " + SYSTB.PROGNM.trimmed() +
                                      " writes a new atoms file.");
}

}  // namespace tormex

#include "kernel/control_data.hpp"

#include <string>

#include "kernel/control_data_buffer.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kBufferRecords = 1399;  // XCH80; the write-back keeps at most 1398

const FStr<6> kOpen("$DUMMY");

// An error stop whose report line is the message itself.
[[noreturn]] void stop(std::string_view message, int32_t key) {
    SYSTB.CHOUT = message;
    const std::string text = SYSTB.CHOUT.str();
    KERROR(text, key, "RDCOND");
}

bool first_word_is(std::string_view word) { return SYSTB.LIT(kKeywordWord) == word; }

// Opens conda, checks its header and finds the block of L(1).
void search(int32_t IRDX, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& KEND) {
    ControlDataState& s = control_data_state;
    int32_t KINQ = 0;
    FILINQ(IRDX, "CONDA", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) {
        put_line(unit::kLis2, " Control data file: " + SYSTB.CCODE.str() + " conda not present");
        return;
    }

    int32_t LEND = 0;
    KERINA(IRDX, kNoKeywords, 1, LEND);
    if (LEND == -1 || !first_word_is("CONDA") || SYSTB.LIT(kNameWord).is_blank()) {
        stop("ERROR on first record of conda file", 0);
    }
    const FStr<6> code = SYSTB.LIT(kNameWord);
    if (SYSTB.CCODE.is_blank()) SYSTB.CCODE = code;
    put_line(unit::kLis2, " ");
    put_line(unit::kLis2, " Input control data file  conda");
    if (!(code == SYSTB.CCODE)) {
        stop("ERROR: CCODE = " + SYSTB.CCODE.str() + " but on conda file it is " + code.str(), 0);
    }
    s.NCH = 1;
    s.NCHA = 1;
    XCH80.CH80(1) = SYSTB.CHIN;

    KERINA(IRDX, kNoKeywords, 1, LEND);
    if (LEND == 5 || LEND == 6 || LEND == -1) {
        put_line(unit::kScreenSpool, " Empty conda file ...... ");
        FILCLO(IRDX, Disposition::Delete);
        return;
    }
    s.PROLD = kOpen;
    if (!first_word_is("TITLE")) Units::instance().backspace(IRDX);

    for (;;) {
        KERINA(IRDX, L, LMAX, LEND);
        if (LEND == 5 || LEND == 6 || LEND == -1) {
            ++s.N295;
            if (s.N295 <= 2) {
                put_line(unit::kListingSpool, " Requested record: PROGRAM " + L(1).str());
                put_line(unit::kListingSpool, " not found in conda file ");
            }
            s.PROLD.blank();
            KEND = -1;
            FILCLO(IRDX, Disposition::Keep);
            return;
        }
        if (first_word_is("PROGRA") && SYSTB.LIT(kNameWord) == L(1)) {
            s.KDAT = 0;
            KEND = 1;
            return;
        }
    }
}

// Keeps the records from the one in CHIN on, up to and including the first FINISH or STOP, for
// the write-back.
void keep_rest(int32_t IRDX) {
    ControlDataState& s = control_data_state;
    int32_t LEND = 0;
    for (;;) {
        ++s.NCH;
        const bool closing = first_word_is("FINISH") || first_word_is("STOP");
        if (closing) ++s.NCHA;
        if (s.NCH >= kBufferRecords) stop("CONDA too big", 801);
        XCH80.CH80(s.NCH) = SYSTB.CHIN;
        if (closing) return;
        KERINA(IRDX, kNoKeywords, 1, LEND);
        if (LEND == -1) return;
    }
}

// Writes the kept records over the file, which then ends behind them; deletes the file when
// only its header and closing records are left.
void write_back(int32_t IRDX) {
    ControlDataState& s = control_data_state;
    Units& u = Units::instance();
    u.rewind(IRDX);
    for (int32_t i = 1; i <= s.NCH; ++i) put_line(IRDX, XCH80.CH80(i).view());
    u.endfile(IRDX);  // a shorter file must not keep the old tail
    u.rewind(IRDX);
    if (s.NCHA >= s.NCH) {
        FILCLO(IRDX, Disposition::Delete);
    } else {
        u.sync(IRDX);
    }
    s.PROLD.blank();
}

}  // namespace

void RDCOND(int32_t IRDX, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& KEND) {
    ControlDataState& s = control_data_state;
    KEND = -2;
    // A block left open by a program that has ended: its unit was closed at that program's end,
    // and its records are still in the file, so the block is given up and the search starts
    // afresh.
    if (!s.PROLD.is_blank() && !Units::instance().connected(IRDX)) {
        put_line(unit::kLis2, " Control data block left unread; conda searched again");
        s.PROLD.blank();
    }
    if (s.PROLD.is_blank()) {
        search(IRDX, L, LMAX, KEND);
        return;
    }

    KEND = 0;
    int32_t LEND = 0;
    KERIFF(IRDX, L, LMAX, LEND);
    if (LEND == -1) {
        write_back(IRDX);
        return;
    }
    if (LEND == 0 && !first_word_is("PROGRA")) {
        if (s.KDAT == 0) {
            put_line(unit::kLis2, " Input from control data file conda for compound " + SYSTB.CCODE.str());
            s.KDAT = 1;
        }
        put_line(unit::kLis2, " Input: " + std::string(SYSTB.CHIN.sub(1, 65)));
        if (SYSTA.NLUSER(1) < 1) stop(" Unidentified control card", 0);
        KEND = SYSTA.NLUSER(1);
        return;
    }
    if (LEND == 3 || LEND == 4) {
        // TITLE or END ends the block and is dropped
        KERINA(IRDX, kNoKeywords, 1, LEND);
        if (LEND == -1) {
            write_back(IRDX);
            return;
        }
    }
    keep_rest(IRDX);
    write_back(IRDX);
}

ParsedRecord read_control_record(int32_t IRDX, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& KEND) {
    RDCOND(IRDX, L, LMAX, KEND);
    return parsed_registers();
}

}  // namespace tormex

#include "kernel/record_reader.hpp"

#include <string>

#include "kernel/keyword_parser.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// The class table of KERINC; position 8 is never found because position 1 is blank too.
constexpr FArray<FStr<6>, 9> kClassWords = {"", "REMARK", "TITLE", "END", "FINISH", "STOP", "BATCH", "", "PRINT"};

void echo_record(int32_t unit) {
    put_line(unit, " " + std::string(SYSTB.CHIN.sub(1, 72)));
}

// A file record that cannot be read: the message names the first keyword of the caller's list,
// which tells what kind of record was being read.
[[noreturn]] void read_failure(FSpan<const FStr<6>> L) {
    SYSTB.CHOUT = " QUEST: " + L(1).str() + " ? ";
    const std::string message = SYSTB.CHOUT.str();
    KERROR(message, 199, "KERINA");
}

// The end code of a record by its first word.
int32_t end_code(const FStr<6>& first) {
    if (first == "END") return 4;
    if (first == "FINISH") return 5;
    if (first == "STOP") return 6;
    return 0;
}


// Puts the parser registers back as they stood when it was made, also when the parse ends the run.
class KeptRegisters {
public:
    KeptRegisters() : kept_(parsed_registers()) {}
    ~KeptRegisters() {
        SystaRecord& A = SYSTA;
        SystbRecord& B = SYSTB;
        B.CHIN = kept_.CHIN;
        A.NFNUM = kept_.NFNUM;
        A.NLIT = kept_.NLIT;
        A.FNUM = kept_.FNUM;
        A.NFDOT = kept_.NFDOT;
        A.NCOLN = kept_.NCOLN;
        B.LIT = kept_.LIT;
        A.NLUSER = kept_.NLUSER;
        A.NCOLL = kept_.NCOLL;
        A.NFDOL = kept_.NFDOL;
    }
    KeptRegisters(const KeptRegisters&) = delete;
    KeptRegisters& operator=(const KeptRegisters&) = delete;

private:
    ParsedRecord kept_;
};

}  // namespace

ParsedRecord parsed_registers() {
    const SystaRecord& A = SYSTA;
    const SystbRecord& B = SYSTB;
    ParsedRecord r;
    r.CHIN = B.CHIN;
    r.NFNUM = A.NFNUM;
    r.NLIT = A.NLIT;
    r.FNUM = A.FNUM;
    r.NFDOT = A.NFDOT;
    r.NCOLN = A.NCOLN;
    r.LIT = B.LIT;
    r.NLUSER = A.NLUSER;
    r.NCOLL = A.NCOLL;
    r.NFDOL = A.NFDOL;
    r.LEND = end_code(B.LIT(kKeywordWord));
    return r;
}

void KERINA(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND) {
    LEND = 0;
    if (IRD <= 0) stop_code(27);
    if (IRD == unit::kConsoleIn) {
        WININP(SYSTB.CHIN);
        if (SYSTB.CHIN.is_blank()) LEND = -1;
    } else {
        SYSTB.CHIN.blank();
        Units& units = Units::instance();
        // Reading an unconnected or unformatted unit as text is a read failure, not end of data.
        if (!units.connected(IRD) || units.form_of(IRD) != Form::Formatted) read_failure(L);
        std::string record;
        if (units.read_record(IRD, record)) {
            SYSTB.CHIN = record;  // its first 80 characters, blank-padded
        } else {
            LEND = -1;
        }
    }
    KERINB(L, LMAX);  // also at the end of data, so the registers are cleared
    if (LEND == -1) return;
    LEND = end_code(SYSTB.LIT(kKeywordWord));
}

ParsedRecord parse_record(std::string_view record, FSpan<const FStr<6>> L, int32_t LMAX) {
    const KeptRegisters kept;
    SYSTB.CHIN = record;
    KERINB(L, LMAX);
    return parsed_registers();
}

void keep_as_last_record(std::string_view record) { SYSTB.CHIN = record; }

ParsedRecord read_record(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX) {
    int32_t LEND = 0;
    KERINA(IRD, L, LMAX, LEND);
    ParsedRecord r = parsed_registers();
    r.LEND = LEND;
    return r;
}

ParsedRecord read_next_record(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND) {
    KERIFF(IRD, L, LMAX, LEND);
    return parsed_registers();
}

ParsedRecord read_answer(int32_t KNUM, int32_t KLIT, int32_t& KEND) {
    KETERM(KNUM, KLIT, KEND);
    return parsed_registers();
}

ParsedRecord parse_console_line() {
    KERINB(SYSTB.LIT, 1);
    return parsed_registers();
}

void KERINC(int32_t IPRX, int32_t& LEND) {
    int32_t position = 0;
    KEREQ6(SYSTB.LIT(kKeywordWord), kClassWords, 9, position);
    switch (position) {
        case 1:  // no word in the record
            LEND = SYSTA.NFNUM > 0 ? 0 : 1;
            return;
        case 2:
            if (IPRX > 0) echo_record(IPRX);
            LEND = 2;
            return;
        case 7:
            if (SYSTC.on(RunSwitch::SWPRI)) echo_record(unit::kLis2);
            LEND = 7;
            return;
        case 9:
            SYSTC.set(RunSwitch::SWPRI, true);
            echo_record(unit::kLis2);
            LEND = 9;
            return;
        case 3:
        case 4:
        case 5:
        case 6:
            LEND = position;
            return;
        default:
            LEND = 0;
            return;
    }
}

void KERIFF(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND) {
    // Fixed on entry: a REMARK after a PRINT read in this same call is not echoed.
    const int32_t IPRX = SYSTC.on(RunSwitch::SWPRI) ? unit::kLis2 : 0;
    for (;;) {
        KERINA(IRD, L, LMAX, LEND);
        if (LEND == -1) return;
        KERINC(IPRX, LEND);
        if (LEND == 1 || LEND == 2 || LEND == 9) continue;
        return;
    }
}

void KETERM(int32_t KNUM, int32_t KLIT, int32_t& KEND) {
    if (KNUM == 0 && KLIT == 0) KERROR("Console answer requested with no item expected", -4, "KETERM");
    WININP(SYSTB.CHIN);  // flushes the spools first
    const FStr<80>& chin = SYSTB.CHIN;
    if (chin.is_blank()) {
        put_line(unit::kScreenSpool, " Your input line is empty");
        KEND = -1;
        question_asked_again();
        return;
    }
    KERINB(SYSTB.LIT, 1);
    const SystaRecord& A = SYSTA;
    const bool counts_ok = (KLIT < 0 || A.NLIT == KLIT) && (KNUM < 0 || A.NFNUM == KNUM);
    if (!counts_ok) {
        put_line(unit::kScreenSpool, " Program requested" + edit_I(KLIT, 3) + " literal(s) and" +
                                   edit_I(KNUM, 3) + " number(s)");
        put_line(unit::kScreenSpool, " but you supplied:" + edit_I(A.NLIT, 3) + " literal(s) and" +
                                   edit_I(A.NFNUM, 3) + " number(s). Please, try again");
        put_line(unit::kScreenSpool, " ");
        KEND = -3;
        question_asked_again();
        return;
    }
    KEND = 99;
    // A single item of one character answers with that character's class.
    if (A.NFDOL(1) != 0 && A.NFDOL(2) == 0) {
        const int32_t col = A.NFDOL(1) < 0 ? A.NCOLL(1) : A.NCOLN(1);
        if (col >= 1 && col <= 80 && is_blank(chin.sub(col + 1, 80))) {
            int32_t cls = -1;
            KERC2I(chin(col), cls);
            if (cls >= 0) KEND = cls;
        }
    }
}

}  // namespace tormex

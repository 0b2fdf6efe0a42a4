#include "supervisor/job_record.hpp"

#include <string>

#include "kernel/conversions.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/registers.hpp"
#include "kernel/run_end.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/spool.hpp"

namespace tormex {

const std::array<FStr<6>, 6> kReservedWords = {"END", "H", "?", "HELP", "CCODE", "BATCH"};
const std::array<FStr<6>, 6> LHELP = {"CONDA", "TORMEX", "PROG", "FILES", "START", "AUTO"};

namespace {

constexpr int32_t kJobUnit = 2;
constexpr int32_t kScreen = 9;
constexpr int32_t kListing = 24;
constexpr int kNoRecycling = 8;   // SWITCH(8)
constexpr int kNoFreeAtoms = 9;   // SWITCH(9)
constexpr int32_t kMaxSolutions = 55;

const FStr<6> kNoKeywords[1] = {""};

FStr<6>& word(int n) { return QMJOBX.LITJ(n); }

bool any_of_words(const char* w, std::initializer_list<int> positions) {
    for (int n : positions) {
        if (word(n) == w) return true;
    }
    return false;
}

// The maximum number of solutions of a HOLVA or ORIENT job: 0 or none means as many as the
// chain takes. A number outside 1..55 is taken as 55 with a note: a negative one would otherwise
// pass for the count of a running chain over candidate sets.
int32_t max_solutions(const char* program, int32_t given) {
    if (given == 0) return kMaxSolutions;
    const bool usable = given >= 1 && given <= kMaxSolutions;
    const int32_t value = usable ? given : kMaxSolutions;
    std::string line = " " + std::string(program) + ", max nr of solutions:" + edit_I(value, 3);
    if (!usable) line += "  (" + std::to_string(given) + " is outside 1..55)";
    put_line(kScreen, " ");
    put_line(kScreen, line);
    put_line(kScreen, " ");
    return value;
}

void replace_word(const char* from, const char* to, std::initializer_list<int> positions) {
    for (int n : positions) {
        if (word(n) == from) word(n) = to;
    }
}

// The job words that change the job, in this order.
void apply_special_words() {
    int32_t first_number = 0;
    if (SYSTA.NFNUM > 0) KERF2I(SYSTA.FNUM, FSpan<int32_t>(&first_number, 1), 1);

    if (any_of_words("HOLVA", {2, 1})) XDATX.MPAT = max_solutions("HOLVA", first_number);
    if (any_of_words("ORIENT", {2, 1})) XDATX.MORIE = max_solutions("ORIENT", first_number);
    if (any_of_words("DUNSEL", {2, 1})) {
        put_line(kScreen, " You supplied DUNSEL, which is neither acceptable as CCODE ");
        put_line(kScreen, " nor as parameter: calling KIMBRA assumed ! ");
        replace_word("DUNSEL", "KIMBRA", {1, 2});
    }
    if (any_of_words("MERBIN", {2, 1})) {
        put_line(kScreen, " ");
        put_line(kScreen, " Wrong call ");
        put_line(kScreen, " You supplied MERBIN, which is obsolete  ");
        put_line(kScreen, " Please, call again! ");
        quit_stop(kExitErrorStop);
    }
    if (any_of_words("ORBASE", {2, 1})) {
        put_line(kScreen, " ");
        put_line(kScreen, " You supplied ORBASE, which is obsolete - next time call ATMOD  ");
        put_line(kScreen, " ");
        replace_word("ORBASE", "ATMOD", {1, 2});
    }
    if (any_of_words("NOFREE", {4, 3, 2, 1})) {
        put_line(kScreen, " NOFREE is interpreted as: ccode VOZO NOFREE NORECY");
        SYSTC.set(kNoFreeAtoms, true);
        SYSTC.set(kNoRecycling, true);
        word(4).blank();
        word(5).blank();
        if (word(1) == "NOFREE") {
            word(1) = "VOZO";
            word(2) = "NOFREE";
            word(3).blank();
        } else {
            word(2) = "VOZO";
            word(3) = "NOFREE";
        }
    }
    if (any_of_words("NORECY", {3, 2, 1})) {
        SYSTC.set(kNoRecycling, true);
        word(4).blank();
        word(5).blank();
        if (word(1) == "NORECY") {
            word(1) = "VOZO";
            word(2) = "NORECY";
            word(3).blank();
        } else {
            word(2) = "VOZO";
            word(3) = "NORECY";
        }
    }
}

std::string five_words() {
    std::string s;
    for (int n = 1; n <= 5; ++n) s += " " + word(n).str();
    return s;
}

// A code from a file becomes part of file names; one that cannot ends the run here.
void require_usable_file_code(const FStr<6>& code, const char* file) {
    if (code.is_blank() || is_usable_compound_code(code.view())) return;
    put_line(kScreen, " The compound code " + code.trimmed() + " on the " + file + " file is not usable");
    put_line(kScreen, " (a compound code holds only letters, digits, _ and -)");
    quit_stop(kExitErrorStop);
}

[[noreturn]] void code_mismatch(const char* file1, const FStr<6>& code1, const char* file2, const FStr<6>& code2) {
    put_line(kScreen, " Error: CCODE on the " + FStr<6>(file1).str() + " file    is " + code1.str());
    put_line(kScreen, "        but   on the " + FStr<6>(file2).str() + " file it is " + code2.str());
    put_line(kScreen, " File errors or wrong directory? Sorry, we must quit! ");
    put_line(kScreen, "                ---------------?             Bye bye.");
    quit_stop(kExitErrorStop);
}

void compare(const char* file1, const FStr<6>& code1, const char* file2, const FStr<6>& code2) {
    if (!code1.is_blank() && !code2.is_blank() && !(code1 == code2)) code_mismatch(file1, code1, file2, code2);
}

}  // namespace

bool read_job_record(const FStr<6>* LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    FILINQ(kJobUnit, "QMJOB", "FORMATTED", "INPUT", s.KIQMJ);
    if (s.KIQMJ == -1) return false;

    int32_t LEND = 0;
    KERINA(kJobUnit, SYSTB.LIT, 1, LEND);
    const bool blank_record = SYSTB.CHIN.is_blank();
    for (int n = 1; n <= 5; ++n) word(n) = SYSTB.LIT(n);
    if (s.NCALL != 1) {
        put_line(kListing, " ");
        put_line(kListing, " ");
        put_line(kListing, " QMJOB = " + five_words());
    }
    FILCLO(kJobUnit, "DELETE");

    apply_special_words();

    if (word(1).is_blank()) {
        put_line(kScreen, blank_record ? " Ignore empty QMJOB file " : " Wrong params; HELP invoked ");
        s.KIQMJ = -1;
        for (int n = 1; n <= 5; ++n) word(n).blank();
        return false;
    }
    s.IXXX = 1;
    s.XXX = word(1);
    check_word(LITA, LITAM);
    return true;
}

void check_word(const FStr<6>* LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    KEREQ6(s.XXX, FSpan<const FStr<6>>(kReservedWords.data(), 6), 6, s.LQMJOB);
    s.help_topic = false;
    if (s.LQMJOB > 0) return;
    KEREQ6(s.XXX, FSpan<const FStr<6>>(LHELP.data(), 6), 6, s.LQMJOB);
    if (s.LQMJOB > 0) {
        s.help_topic = true;
        return;
    }
    KEREQ6(s.XXX, FSpan<const FStr<6>>(LITA, LITAM), LITAM, s.KQMJOB);
    if (s.KQMJOB > 0) return;
    // Any other word is a compound code, provided it can become part of file names.
    if (!is_usable_compound_code(s.XXX.view())) {
        if (s.IXXX == 1 || s.IXXX == -1) {
            put_line(kScreen, " NOT ACCEPTED: " + s.XXX.str() + " is not a valid compound code");
        }
        return;
    }
    s.CCJOB = s.XXX;
}

void read_file_codes() {
    StartDialogState& s = start_dialog_state;
    int32_t KLOG = 0;
    LOGRD(SYSTA.IFILE(1), FStr<6>("QMLOG"), KLOG);
    if (KLOG > 0) s.CCLOG = SYSTB.LIT(2);
    if (KLOG >= 0) FILCLO(SYSTA.IFILE(1), "KEEP");
    require_usable_file_code(s.CCLOG, "QMLOG");

    const int32_t crysin = SYSTA.IFILE(4);
    int32_t KINQ = 0;
    FILINQ(crysin, "CRYSIN", "FORMATTED", "INPUT", KINQ);
    if (KINQ == -1) return;
    int32_t LEND = 0;
    KERINA(crysin, FSpan<const FStr<6>>(kNoKeywords, 1), 1, LEND);
    if (!(SYSTB.LIT(1) == "CRYSIN")) {
        SYSTB.CHOUT = "ERROR on first record of CRYSIN file";
        KERROR("ERROR on first record of CRYSIN file", 0, "RDCRIN");
    }
    s.CCCRY = SYSTB.LIT(2);
    FILCLO(crysin, "KEEP");
    require_usable_file_code(s.CCCRY, "CRYSIN");
}

void cross_check_codes() {
    const StartDialogState& s = start_dialog_state;
    read_file_codes();
    compare("QMLOG", s.CCLOG, "CRYSIN", s.CCCRY);
    compare("QMJOB", s.CCJOB, "CRYSIN", s.CCCRY);
    compare("QMJOB", s.CCJOB, "QMLOG", s.CCLOG);
    if (SYSTB.CCODE.is_blank()) return;
    compare("QMLOG", s.CCLOG, "CCODE", SYSTB.CCODE);
    compare("CRYSIN", s.CCCRY, "CCODE", SYSTB.CCODE);
    compare("QMJOB", s.CCJOB, "CCODE", SYSTB.CCODE);
}

}  // namespace tormex

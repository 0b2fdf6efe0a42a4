#include "supervisor/job_record.hpp"

#include <string>

#include "kernel/end_of_run.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex {

namespace {

bool any_of_words(const char* w, std::initializer_list<int> positions) {
    for (int n : positions) {
        if (job_word(n) == w) return true;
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
    screen(" ");
    screen(line);
    screen(" ");
    return value;
}

// The starts of a FLIP job: none given (0) leaves the program's own number; one outside its range
// is refused, one within it shown. FLIP takes them from the job record (flip_starts_of_job).
void check_flip_starts(int32_t given) {
    if (given == 0) return;
    if (given < 1 || given > kMostFlipStarts) {
        screen(" ");
        screen(" FLIP " + std::to_string(given) + ": the number of starts is 1 to " + std::to_string(kMostFlipStarts));
        quit_stop(kExitErrorStop);
    }
    screen(" ");
    screen(" FLIP, independent starts:" + edit_I(given, 3));
    screen(" ");
}

void replace_word(const char* from, const char* to, std::initializer_list<int> positions) {
    for (int n : positions) {
        if (job_word(n) == from) job_word(n) = to;
    }
}

// "HOLVA X": the item after the program word is a word where the number of solutions (of starts,
// for FLIP) stands. It is refused, not taken as no number; the words that change the job (NORECY,
// NOFREE) pass.
void refuse_word_for_number(const char* program, const char* number, const std::string& range) {
    const std::string given = item_as_given(3);
    const bool word = !given.empty() && given == word_as_given(3);  // the third item is the third word
    if (!(job_word(2) == program) || !word) return;
    if (job_word(3) == "NORECY" || job_word(3) == "NOFREE") return;
    const std::string shown = given.size() > 20 ? given.substr(0, 20) + "..." : given;
    screen(" ");
    screen(" " + std::string(program) + " " + shown + ": " + shown + " is not a number of " + number);
    screen(" Give the " + range + ", or none");
    quit_stop(kExitErrorStop);
}

void refuse_word_for_solutions(const char* program) {
    refuse_word_for_number(program, "solutions", "maximum number of solutions, 1 to 55");
}

// The job words that change the job, in this order.
void apply_special_words() {
    const int32_t first_number = QMJOBX.NUMJ;
    refuse_word_for_solutions("HOLVA");
    refuse_word_for_solutions("ORIENT");
    refuse_word_for_number("FLIP", "starts", "number of starts, 1 to " + std::to_string(kMostFlipStarts));

    if (any_of_words("HOLVA", {2, 1})) {
        road_state.start_road(RoadKind::heavy_atom, max_solutions("HOLVA", first_number));
        road_state.begin_job();
    }
    if (any_of_words("ORIENT", {2, 1})) {
        road_state.start_road(RoadKind::fragment, max_solutions("ORIENT", first_number));
        road_state.begin_job();
    }
    if (any_of_words("FLIP", {2, 1})) {
        check_flip_starts(first_number);
        road_state.start_road(RoadKind::data_alone, 0);
        road_state.begin_job();
    }
    if (any_of_words("DUNSEL", {2, 1})) {
        screen(" You supplied DUNSEL, which is neither acceptable as CCODE ");
        screen(" nor as parameter: calling KIMBRA assumed ! ");
        replace_word("DUNSEL", "KIMBRA", {1, 2});
    }
    if (any_of_words("MERBIN", {2, 1})) {
        screen(" ");
        screen(" Wrong call ");
        screen(" You supplied MERBIN, which is obsolete  ");
        screen(" Please, call again! ");
        quit_stop(kExitErrorStop);
    }
    if (any_of_words("ORBASE", {2, 1})) {
        screen(" ");
        screen(" You supplied ORBASE, which is obsolete - next time call ATMOD  ");
        screen(" ");
        replace_word("ORBASE", "ATMOD", {1, 2});
    }
    if (any_of_words("NOFREE", {4, 3, 2, 1})) {
        screen(" NOFREE is interpreted as: ccode VOZO NOFREE NORECY");
        SYSTC.set(RunSwitch::NOFREE, true);
        SYSTC.set(RunSwitch::NORECY, true);
        job_word(4).blank();
        job_word(5).blank();
        if (job_word(1) == "NOFREE") {
            job_word(1) = "VOZO";
            job_word(2) = "NOFREE";
            job_word(3).blank();
        } else {
            job_word(2) = "VOZO";
            job_word(3) = "NOFREE";
        }
    }
    if (any_of_words("NORECY", {3, 2, 1})) {
        SYSTC.set(RunSwitch::NORECY, true);
        job_word(4).blank();
        job_word(5).blank();
        if (job_word(1) == "NORECY") {
            job_word(1) = "VOZO";
            job_word(2) = "NORECY";
            job_word(3).blank();
        } else {
            job_word(2) = "VOZO";
            job_word(3) = "NORECY";
        }
    }
}

const char* const kCodeRule = " A compound code has 1 to 6 letters, digits, _ or -, the first a letter.";

// A code from a file (given: the word in full) becomes part of file names; one that cannot ends
// the run here.
void require_usable_file_code(const std::string& given, const FStr<6>& code, const char* file) {
    if (code.is_blank()) return;
    const std::string fault = compound_code_fault(given.empty() ? std::string(code.view()) : given);
    if (fault.empty()) return;
    screen(" The compound code " + (given.empty() ? code.trimmed() : given) + " on the " + file + " file is not usable");
    screen(" (" + fault + ")");
    screen(kCodeRule);
    quit_stop(kExitErrorStop);
}

// The words of the record joined by one blank: how the job is named in messages.
std::string job_name() {
    std::string name;
    for (int32_t n = 1; n <= 5; ++n) {
        if (job_word(n).is_blank()) continue;
        if (!name.empty()) name += " ";
        name += job_word(n).trimmed();
    }
    return name;
}

// A job record that names a job (no help request) makes the job owe its work.
void expect_the_job() {
    const StartDialogState& s = start_dialog_state;
    const bool help_request = s.help_topic || (s.LQMJOB >= 1 && s.LQMJOB <= 4);
    if (help_request || s.NCALL != 1) return;
    bool crystal_data_job = false;
    for (int32_t n = 1; n <= 5; ++n) crystal_data_job = crystal_data_job || job_word(n) == "CRYSDA";
    job_expected(job_name(), crystal_data_job ? "no crystal-data file written" : "no program or option was run");
}

// A first word of the job record that is refused as a compound code ends the run: what else it
// could be is unknown, and its first six characters may well be another compound's code.
[[noreturn]] void refuse_job_code(const std::string& given, const std::string& fault) {
    screen(" NOT ACCEPTED: " + given + " is not a valid compound code");
    screen(" (" + fault + ")");
    screen(kCodeRule);
    quit_stop(kExitErrorStop);
}

// Whether a word given in full is the word kept in the six-character register.
bool same_word(const std::string& given, const FStr<6>& kept) {
    FStr<6> head = given;
    KERC2U(char_view(head), char_view(head), 6);
    return !given.empty() && head == kept;
}

[[noreturn]] void code_mismatch(const char* file1, const FStr<6>& code1, const char* file2, const FStr<6>& code2) {
    screen(" Error: CCODE on the " + FStr<6>(file1).str() + " file    is " + code1.str());
    screen("        but   on the " + FStr<6>(file2).str() + " file it is " + code2.str());
    screen(" File errors or wrong directory? Sorry, we must quit! ");
    screen("                ---------------?             Bye bye.");
    quit_stop(kExitErrorStop);
}

void compare(const char* file1, const FStr<6>& code1, const char* file2, const FStr<6>& code2) {
    if (!code1.is_blank() && !code2.is_blank() && !(code1 == code2)) code_mismatch(file1, code1, file2, code2);
}

}  // namespace

std::string five_job_words() {
    std::string s;
    for (int32_t n = 1; n <= 5; ++n) s += " " + job_word(n).str();
    return s;
}

int32_t flip_starts_of_job() {
    const int32_t given = QMJOBX.NUMJ;
    if (!any_of_words("FLIP", {2, 1}) || given < 1 || given > kMostFlipStarts) return 0;
    return given;
}

bool read_job_record(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    FILINQ(unit::kJobRecord, "QMJOB", Form::Formatted, Access::Input, s.KIQMJ);
    if (s.KIQMJ == -1) return false;

    int32_t LEND = 0;
    KERINA(unit::kJobRecord, SYSTB.LIT, 1, LEND);
    const bool blank_record = SYSTB.CHIN.is_blank();
    for (int n = 1; n <= 5; ++n) job_word(n) = SYSTB.LIT(n);
    QMJOBX.NUMJ = SYSTA.NFNUM > 0 ? NINT(SYSTA.FNUM(1)) : 0;
    const std::string first_given = first_item_as_given();
    const bool number_first = SYSTA.NFDOL(1) > 0;
    s.word_given = word_as_given(1);
    s.second_word_given = word_as_given(2);
    s.third_item_given = item_as_given(3);
    if (s.NCALL != 1) {
        listing(" ");
        listing(" ");
        listing(" qmjob = " + five_job_words());
    }
    FILCLO(unit::kJobRecord, Disposition::Delete);

    if (number_first) {
        // "123 CRYSDA" would run the option for whatever compound the directory holds
        refuse_job_code(first_given, "the first character is not a letter");
    }
    apply_special_words();

    if (job_word(1).is_blank()) {
        screen(blank_record ? " Ignore empty qmjob file " : " Wrong params; HELP invoked ");
        s.KIQMJ = -1;
        for (int n = 1; n <= 5; ++n) job_word(n).blank();
        return false;
    }
    s.IXXX = 1;
    s.XXX = job_word(1);
    if (!same_word(s.word_given.trimmed(), s.XXX)) s.word_given = s.XXX;  // moved by a special word
    check_word(LITA, LITAM);
    expect_the_job();
    if (!s.code_fault.is_blank()) refuse_job_code(s.word_given.trimmed(), s.code_fault.trimmed());
    return true;
}

void check_word(FSpan<const FStr<6>> LITA, int32_t LITAM) {
    StartDialogState& s = start_dialog_state;
    s.code_fault.blank();
    KEREQ6(s.XXX, kReservedWords, 6, s.LQMJOB);
    s.help_topic = false;
    if (s.LQMJOB > 0) return;
    KEREQ6(s.XXX, LHELP, 6, s.LQMJOB);
    if (s.LQMJOB > 0) {
        s.help_topic = true;
        return;
    }
    KEREQ6(s.XXX, LITA, LITAM, s.KQMJOB);
    if (s.KQMJOB > 0) return;
    // Any other word is a compound code, provided it can become part of file names as given:
    // a longer word cut to six characters could be another compound's code.
    const std::string given = same_word(s.word_given.trimmed(), s.XXX) ? s.word_given.trimmed() : s.XXX.trimmed();
    const std::string fault = compound_code_fault(given);
    if (!fault.empty()) {
        s.code_fault = fault;
        if (s.IXXX == -1) {
            screen(" NOT ACCEPTED: " + given + " is not a valid compound code");
            screen(" (" + fault + ")");
        }
        return;
    }
    s.CCJOB = s.XXX;
}

void read_file_codes() {
    StartDialogState& s = start_dialog_state;
    int32_t KLOG = 0;
    LOGRD(SYSTA.IFILE(unit::kRunLog), FStr<6>("QMLOG"), KLOG);
    std::string log_code_given;
    if (KLOG > 0) {
        s.CCLOG = SYSTB.LIT(2);
        log_code_given = word_as_given(2);
    }
    if (KLOG >= 0) FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
    require_usable_file_code(log_code_given, s.CCLOG, "QMLOG");

    const int32_t crysin = SYSTA.IFILE(unit::kCrystalInput);
    int32_t KINQ = 0;
    FILINQ(crysin, "CRYSIN", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) return;
    int32_t LEND = 0;
    KERINA(crysin, kNoKeywords, 1, LEND);
    if (!(SYSTB.LIT(1) == "CRYSIN")) {
        SYSTB.CHOUT = "ERROR on first record of crysin file";
        KERROR("ERROR on first record of crysin file", 0, "RDCRIN");
    }
    s.CCCRY = SYSTB.LIT(2);
    const std::string crysin_code_given = word_as_given(2);
    FILCLO(crysin, Disposition::Keep);
    require_usable_file_code(crysin_code_given, s.CCCRY, "CRYSIN");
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

#include "runtime/spool.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/console.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

// Spooler state, kept for the whole process and across re-entries of the dispatcher.
struct SpoolerState {
    int32_t NCALL = 0;      // 0 until the first call, then 1
    int32_t NBL = 0;        // blank screen lines met in a row, across flushes
    int32_t eof_reads = 0;  // console reads in a row that met the end of the input
    int32_t asked_again = 0;       // answers in a row that did not answer their question
    bool answer_counted = false;   // the last answer is counted in asked_again
    FStr<80> last_answer;          // the last console line taken, and how often in a row
    int32_t same_in_a_row = 0;
    FStr<72> last_shown;    // the last non-blank screen line
    FStr<72> ended_at;      // the last screen line before the console input ended
    std::set<std::pair<int32_t, std::string>> written_once;  // the lines of put_line_once, by unit
};

// Error-stop state of the process.
struct ErrorStopState {
    bool active = false;               // an error stop has begun
    bool qmstop_head_written = false;  // KERROR of this process wrote records 1-4 of qmstop
    std::string message;               // KERROR's message; empty for KERNER
};

TORMEX_SAVED_LOCAL(SpoolerState, spooler_state);

TORMEX_SAVED_LOCAL(ErrorStopState, error_stop_state);

namespace {

using unit::kErrorStop;
using unit::kLis1;
using unit::kLis2;
using unit::kLis3;
using unit::kListingSpool;
using unit::kScreenSpool;

bool is_spool_unit(int32_t u) {
    return u == kLis1 || u == kLis2 || u == kScreenSpool || u == kListingSpool || u == kLis3;
}

// Hands every record written to a spool since the last flush, as a 72-character line, to put,
// and empties the spool. The spool holds exactly those records, so whatever a line holds
// passes through unchanged.
template <typename Put>
void drain_spool(int32_t spool_unit, Put put) {
    Units& u = Units::instance();
    const int count = u.record_count(spool_unit);
    u.rewind(spool_unit);
    std::string rec;
    FStr<72> CH;
    for (int i = 0; i < count && u.read_record(spool_unit, rec); ++i) {
        CH = rec;
        put(CH);
    }
    u.rewind(spool_unit);
    u.endfile(spool_unit);
}

// The listings reach the disk at every flush, so a long run can be followed and a killed run
// leaves them; only the records since the last flush are appended. A failed write is kept by
// the units layer and fails the run at its end.
void write_listings_through() {
    Units& u = Units::instance();
    for (int32_t listing_unit : {kLis1, kLis2, kLis3}) u.sync(listing_unit);
}

void first_call() {
    spooler_state.NCALL = 1;
    install_unit_failure_handler();
    std::error_code ec;
    Units::remove_stale_work_copies(std::filesystem::current_path(ec).string());
    Units& u = Units::instance();
    for (int32_t s : {kScreenSpool, kListingSpool, kLis1, kLis2}) u.open_scratch(s, Form::Formatted);
    for (int32_t s : {kScreenSpool, kListingSpool, kLis1, kLis2}) put_line(s, " ");
    WINOUT("");
    WINOUT(" ========== TORMEX ==========     " + edit_A(SYSTB.DATUM.view(), 36));
    WINOUT("");
    KERASE("LIS3");
    int32_t KINQ = 0;
    FILINQ(kLis3, "LIS3", Form::Formatted, Access::Output, KINQ);
    for (const char* line : {"", " File lis3 = selected TORMEX testresults", "",
                             " This file will be overwritten at each TORMEX call", "", ""}) {
        put_line(kLis3, line);
    }
}

// The number line of an error key: 5 columns for the keys with a standard text, else 6.
std::string number_line(int32_t KEY, int width) { return " ERROR NUMBER" + edit_I(KEY, width); }

// A report line: built in CHOUT (72 characters), then written to the screen spool and qmstop.
void report(std::string_view line) {
    SYSTB.CHOUT = line;
    put_line(kScreenSpool, SYSTB.CHOUT.view());
    put_line(kErrorStop, SYSTB.CHOUT.view());
}

void report_fixed(std::string_view line) {
    put_line(kScreenSpool, line);
    put_line(kErrorStop, line);
}

std::string qmstop_header() {
    return "QMSTOP  error stop in RUN" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4) + "  for CCODE = " +
           edit_A(SYSTB.CCODE.view(), 6);
}

// A second error while the error stop runs: one line on the standard error stream, status 1.
[[noreturn]] void error_inside_error_stop(std::string_view what, std::string_view name) {
    what = rtrim_view(what);
    name = rtrim_view(name);
    std::fprintf(stderr, " ERROR during the error stop: %.*s (%.*s)\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(name.size()), name.data());
    std::fflush(stderr);
    throw RunEnd{kExitErrorStop, 0};
}

// Opens qmstop for the report lines. The first four records that KERROR of this process wrote
// are kept; otherwise qmstop begins with its own header (a qmstop left from an earlier run is
// never continued). A qmstop that cannot be made is done without: the console and the listings
// carry the report.
void open_qmstop_for_report() {
    int32_t KINQ = 0;
    open_output_or_discard(kErrorStop, "QMSTOP", KINQ);
    if (KINQ == -1 || !error_stop_state.qmstop_head_written) {
        put_line(kErrorStop, qmstop_header());
        put_line(kErrorStop, "ERROR MESSAGE:");
        return;
    }
    Units& u = Units::instance();
    std::string skip;
    for (int i = 0; i < 4; ++i) {
        if (!u.read_record(kErrorStop, skip)) break;
    }
}

// The report lines of an error key.
void report_key(int32_t KEY) {
    switch (KEY) {
        case 0:
            report(SYSTB.CHOUT.view());
            break;
        case -1:
            report(number_line(KEY, 5));
            report(" ERROR : INPUT DATA INCORRECT");
            break;
        case -2:
            report(number_line(KEY, 5));
            report(" ERROR : INPUT DATA FILE(S) INCORRECT");
            break;
        case -3:
            report(number_line(KEY, 5));
            report(" ERROR : SORRY, DATA IS INCONSISTENT");
            break;
        case -5:
            report(number_line(KEY, 5));
            report(" ERROR ... SEE MANUAL FOR DETAILS....");
            break;
        case -6:
            report(number_line(KEY, 5));
            report_fixed(" ERROR : INPUT DATA INCORRECT");
            report_fixed(" ERROR : LAST INPUT RECORD WAS:");
            report(SYSTB.CHIN.sub(1, 72));
            break;
        case -99:
            report(number_line(KEY, 6) + "?? impossible error ??");
            break;
        default:
            report(number_line(KEY, 6));
            break;
    }
}

constexpr const char* kExplanation[9] = {
    "",
    " ERROR ! ",
    " ERROR ! This error stop comes from an internal test of the program.",
    " ERROR ! It may point to an error in the input data or in the program.",
    " ERROR ! If the message above does not make the cause clear, please",
    " ERROR ! report it together with the input files of the run.",
    " ERROR ! Thank you for your help.",
    " ERROR ! How to report a problem: see README.md of the TORMEX sources.",
    "",
};

// The wiring of the program, not state of a run.
ErrorStopNote installed_error_stop_note = nullptr;

[[noreturn]] void kerner_body(int32_t KEY, std::string_view NAME) {
    const FStr<8> name8 = NAME;
    const FStr<6> label = SYSTB.PROSNM.is_blank() ? FStr<6>() : FStr<6>("SUBPGM");
    WR24();
    open_qmstop_for_report();
    report_fixed(" ERROR STOP IN " + edit_A(SYSTB.PROGNM.view(), 8) + edit_X(3) + edit_A(label.view(), 6) +
                 " " + edit_A(SYSTB.PROSNM.view(), 6) + " MODULE " + edit_A(name8.view(), 8));
    report_key(KEY);
    for (const char* line : kExplanation) {
        put_line(kListingSpool, line);
        put_line(kErrorStop, line);
    }
    WR24();
    if (installed_error_stop_note != nullptr) installed_error_stop_note(error_stop_state.message);

    put_line(kErrorStop, "STOP");
    FILCLO(kErrorStop, Disposition::Keep);
    KERASE("MERCUR");
    for (int32_t listing_unit : {kLis1, kLis2}) {
        put_line(listing_unit, "");
        put_line(listing_unit, "$FINISH");
    }
    end_run_orderly();
}

[[noreturn]] void unit_failure(int unit, const char* what) {
    KERROR(std::string(what) + edit_I(unit, 3), -4, "UNITS");
}

void write_failure(const std::string& path, const std::string& why) {
    if (!error_stop_state.active) stop_for_failed_write(path, why);
}

}  // namespace

// The file layer reports and stops through the spool.
[[maybe_unused]] const bool file_layer_hooks_installed =
    install_file_layer_hooks({&put_line, &KERROR, &error_stop_active, &stop_for_failed_write});

void stop_for_failed_write(const std::string& path, const std::string& why) {
    SYSTB.CHOUT = " File " + Units::shown_name(path) + " could not be written: " + why;
    KERROR(SYSTB.CHOUT.view(), 0, "UNITS");
}

void install_unit_failure_handler() {
    Units::instance().set_failure_handler(&unit_failure);
    Units::instance().set_write_failure_handler(&write_failure);
}

bool error_stop_active() { return error_stop_state.active; }

bool install_error_stop_note(ErrorStopNote note) {
    installed_error_stop_note = note;
    return true;
}

void put_line(int32_t unit, std::string_view text) {
    if (spooler_state.NCALL == 0 && is_spool_unit(unit)) WR24();
    Units::instance().write_record(unit, rtrim_view(text));
}

void put_line_once(int32_t unit, std::string_view text) {
    if (!spooler_state.written_once.emplace(unit, std::string(rtrim_view(text))).second) return;
    put_line(unit, text);
}

void WINOUT(std::string_view CH) { Console::instance().write_line(rtrim_view(CH)); }

void WR24() {
    if (spooler_state.NCALL == 0) {
        first_call();
        return;
    }
    drain_spool(kListingSpool, [](const FStr<72>& CH) {
        put_line(kLis1, CH.view());
        put_line(kLis2, CH.view());
    });
    drain_spool(kScreenSpool, [](const FStr<72>& CH) {
        if (CH.is_blank()) {
            if (++spooler_state.NBL >= 2) return;
        } else {
            spooler_state.NBL = 0;
            spooler_state.last_shown = CH;
        }
        WINOUT(CH.view());
        put_line(kLis1, "! " + CH.str());
        put_line(kLis2, "! " + CH.str());
    });
    write_listings_through();
}

void too_many_answers_not_understood() {
    KERROR(" Too many answers not understood (" + std::to_string(kMaxAnswersNotUnderstood) +
               " in a row to one question)",
           -1, "WININP");
}

void question_asked_again() {
    SpoolerState& s = spooler_state;
    if (s.answer_counted) return;  // one answer is one count, however many say so
    s.answer_counted = true;
    if (++s.asked_again >= kMaxAnswersNotUnderstood) too_many_answers_not_understood();
}

void WININP(FStr<80>& CH) {
    SpoolerState& s = spooler_state;
    // an answer that was taken ends the count of its question
    if (!s.answer_counted) s.asked_again = 0;
    s.answer_counted = false;
    for (;;) {
        WR24();
        CH.blank();
        ConsoleLine line;
        if (!Console::instance().read_line(line)) break;
        s.eof_reads = 0;
        // refused as a text file refuses it; the question waits for the next line
        if (line.holds_nul) {
            put_line(kScreenSpool, " Your input line holds a NUL byte: not taken; type it again");
        } else if (line.overlong) {
            put_line(kScreenSpool, " Your input line runs over " + std::to_string(Console::kMaxLength) +
                                       " characters: not taken; type it again");
        } else {
            CH = line.text;  // its first 80 characters
            // no one types one line a hundred times in a row: an input that repeats itself
            // without end (a command taken every time) stops here
            s.same_in_a_row = s.same_in_a_row > 0 && CH == s.last_answer ? s.same_in_a_row + 1 : 1;
            s.last_answer = CH;
            if (s.same_in_a_row >= kMaxSameAnswer) {
                KERROR(" The same answer " + std::to_string(kMaxSameAnswer) + " times in a row: an input without end",
                       -1, "WININP");
            }
            return;
        }
        question_asked_again();
        s.answer_counted = false;
    }
    // the end of the input answers once with a blank line; asking again would never end
    if (++spooler_state.eof_reads == 1) spooler_state.ended_at = spooler_state.last_shown;
    if (spooler_state.eof_reads >= 2) KERROR(" End of console input", -1, "WININP");
}

bool console_input_ended() { return spooler_state.eof_reads > 0; }

std::string console_input_ended_at() { return std::string(rtrim_view(spooler_state.ended_at.view())); }

void KERROR(std::string_view MESGE, int32_t KEY, std::string_view NAME) {
    if (error_stop_state.active) error_inside_error_stop(MESGE, NAME);
    error_stop_state.active = true;
    const FStr<70> message = MESGE;
    error_stop_state.message = message.trimmed();
    WR24();
    put_line(kScreenSpool, " ");
    put_line(kScreenSpool, " ERROR : " + message.str());

    int32_t KINQ = 0;
    open_output_or_discard(kErrorStop, "QMSTOP", KINQ);
    put_line(kErrorStop, qmstop_header());
    put_line(kErrorStop, "ERROR MESSAGE:");
    put_line(kErrorStop, " ");
    put_line(kErrorStop, " ERROR : " + message.str());
    put_line(kErrorStop, "END");
    error_stop_state.qmstop_head_written = true;
    kerner_body(KEY, NAME);
}

int internal_error_stop(const char* what) {
    try {
        KERROR(std::string(" Internal error: ") + what, -99, "INTERN");
    } catch (const RunEnd& end) {
        std::fprintf(stderr, " Internal error: %s\n", what);
        return end.status;
    } catch (const std::exception& again) {
        std::fprintf(stderr, " Internal error: %s\n ERROR during the error stop: %s\n", what, again.what());
    }
    return kExitErrorStop;
}

void KERNER(int32_t KEY, std::string_view NAME) {
    if (error_stop_state.active) error_inside_error_stop("KERNER", NAME);
    error_stop_state.active = true;
    kerner_body(KEY, NAME);
}

}  // namespace tormex

/*
 * Collects output lines in two scratch spools and hands them on at each flush: unit 24 goes to
 * both listings, unit 9 to the console and, marked with "! ", to both listings. put_line sets the
 * units up on first use through WR24, and WININP flushes before it reads. The error stops KERROR
 * and KERNER write their report to the screen spool and to qmstop, flush, close the listings and
 * leave through QMEXIT. The flag in stop_state keeps a failure during that work from starting a
 * second error stop.
 */
#include "kernel/spool.hpp"

#include <cstdio>
#include <string>

#include "kernel/console.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/registers.hpp"
#include "kernel/run_end.hpp"
#include "kernel/process_state.hpp"
#include "kernel/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kLis1 = 7;
constexpr int32_t kLis2 = 8;
constexpr int32_t kScreenSpool = 9;
constexpr int32_t kStopUnit = 20;
constexpr int32_t kListingSpool = 24;

// Spooler state, kept for the whole process and across re-entries of the dispatcher.
struct SpoolState {
    int32_t NCALL = 0;   // 0 until the first call, then 1
    int32_t NBL = 0;     // blank screen lines met in a row, across flushes
    int32_t LIS3 = 25;   // unit of lis3
    int32_t eof_reads = 0;  // console reads in a row that met the end of the input
};

// Error-stop state of the process.
struct ErrorStopState {
    bool active = false;           // an error stop has begun
    bool qmstop_head_written = false;  // KERROR of this process wrote records 1-4 of qmstop
};

}  // namespace

TORMEX_SAVED_LOCAL(SpoolState, spool);
TORMEX_SAVED_LOCAL(ErrorStopState, stop_state);

namespace {

// A first write to one of these triggers the set-up in WR24. The stop unit is not among them,
// since the error stop opens it itself.
bool is_spool_unit(int32_t unit) {
    return unit == kLis1 || unit == kLis2 || unit == kScreenSpool || unit == kListingSpool ||
           unit == spool.LIS3;
}

// Reads the next record of a spool into a 72-character line; false at the marker (or at the end
// of the file, which only a damaged spool reaches).
bool next_spooled(int32_t unit, FStr<72>& CH) {
    std::string rec;
    CH.blank();
    if (!Units::instance().read_record(unit, rec)) return false;
    CH = rec;
    // Only the first five columns count, so no ordinary line may begin with this text: the flush
    // would end there.
    return CH.sub(1, 5) != "$QXR$";
}

void first_call() {
    // Set before the first put_line below, which would otherwise call WR24 and come back here
    // without end.
    spool.NCALL = 1;
    install_unit_failure_handler();
    Units& u = Units::instance();
    for (int32_t unit : {kScreenSpool, kListingSpool, kLis1, kLis2}) u.open_scratch(unit, Form::Formatted);
    for (int32_t unit : {kScreenSpool, kListingSpool, kLis1, kLis2}) put_line(unit, " ");
    WINOUT("");
    WINOUT(" ========== TORMEX ==========     " + edit_A(SYSTB.DATUM.view(), 36));
    WINOUT("");
    KERASE("LIS3");
    int32_t KINQ = 0;
    FILINQ(spool.LIS3, "LIS3", "FORMATTED", "OUTPUT", KINQ);
    for (const char* line : {"", " File LIS3 = selected TORMEX testresults", "",
                             " This file will be overwritten at each TORMEX call", "", ""}) {
        put_line(spool.LIS3, line);
    }
}

// The number line of an error key: 5 columns for the keys with a standard text, else 6.
std::string number_line(int32_t KEY, int width) { return " ERROR NUMBER" + edit_I(KEY, width); }

// A report line: built in CHOUT (72 characters), then written to the screen spool and qmstop.
void report(std::string_view line) {
    SYSTB.CHOUT = line;
    put_line(kScreenSpool, SYSTB.CHOUT.view());
    put_line(kStopUnit, SYSTB.CHOUT.view());
}

// Leaves CHOUT alone, unlike report. The heading of the error stop depends on this: with KEY 0 the
// caller's text is still waiting in CHOUT when the heading is written.
void report_fixed(std::string_view line) {
    put_line(kScreenSpool, line);
    put_line(kStopUnit, line);
}

std::string qmstop_header() {
    return "QMSTOP  error stop in RUN" + edit_I(SYSTA.KSTAT(13), 4) + "  for CCODE = " +
           edit_A(SYSTB.CCODE.view(), 6);
}

// A second error while the error stop runs: one line on the standard error stream, status 1.
[[noreturn]] void error_inside_error_stop(std::string_view what, std::string_view name) {
    what = rtrim_view(what);
    name = rtrim_view(name);
    // Goes straight to stderr because the spools or units may be what failed. A string_view need
    // not end in a null, hence the explicit lengths.
    std::fprintf(stderr, " ERROR during the error stop: %.*s (%.*s)\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(name.size()), name.data());
    std::fflush(stderr);
    throw RunEnd{kExitErrorStop, 0};
}

// Common end of KERROR and KERNER. QMEXIT must not return, as this function is declared noreturn.
[[noreturn]] void kerner_body(int32_t KEY, std::string_view NAME) {
    const FStr<8> name8 = NAME;
    const FStr<6> label = SYSTB.PROSNM.is_blank() ? FStr<6>() : FStr<6>("SUBPGM");
    WR24();

    // Closing and reopening brings the unit back to its first record, which the skip below counts
    // on.
    FILCLO(kStopUnit, "KEEP");
    int32_t KINQ = 0;
    FILINQ(kStopUnit, "QMSTOP", "FORMATTED", "OUTPUT", KINQ);
    Units& u = Units::instance();
    // The flag is false when KERNER was called directly; the head is then written here.
    if (KINQ == -1 || !stop_state.qmstop_head_written) {
        // a qmstop left from an earlier run is never continued
        put_line(kStopUnit, qmstop_header());
        put_line(kStopUnit, "ERROR MESSAGE:");
    } else {
        std::string skip;
        // Passes the header, "ERROR MESSAGE:", the blank and the message that KERROR wrote, so
        // that the report continues from its "END" record.
        for (int i = 0; i < 4; ++i) {
            if (!u.read_record(kStopUnit, skip)) break;
        }
    }

    report_fixed(" ERROR STOP IN " + edit_A(SYSTB.PROGNM.view(), 8) + edit_X(3) + edit_A(label.view(), 6) +
                 " " + edit_A(SYSTB.PROSNM.view(), 6) + " MODULE " + edit_A(name8.view(), 8));

    // Keys without a case, such as the -4 of unit_failure, get the number line alone: " ERROR
    // NUMBER" followed by "    -4".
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

    static const char* const explanation[9] = {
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
    for (const char* line : explanation) {
        // Goes to the listings and qmstop only; the console shows just the short report.
        put_line(kListingSpool, line);
        put_line(kStopUnit, line);
    }
    // Has to come before "$FINISH" is written, so that this stays the last line of both listings.
    WR24();

    put_line(kStopUnit, "STOP");
    FILCLO(kStopUnit, "KEEP");
    KERASE("MERCUR");
    for (int32_t unit : {kLis1, kLis2}) {
        put_line(unit, "");
        put_line(unit, "$FINISH");
    }
    QMEXIT();
}

// Called by Units when an operation fails. If that happens during an error stop, KERROR sees the
// active flag and ends the run at once.
[[noreturn]] void unit_failure(int unit, const char* what) {
    KERROR(std::string(what) + edit_I(unit, 3), -4, "UNITS");
}

}  // namespace

void install_unit_failure_handler() { Units::instance().set_failure_handler(&unit_failure); }

bool error_stop_active() { return stop_state.active; }

void put_line(int32_t unit, std::string_view text) {
    if (spool.NCALL == 0 && is_spool_unit(unit)) WR24();
    Units::instance().write_record(unit, rtrim_view(text));
}

void WINOUT(std::string_view CH) { Console::instance().write_line(rtrim_view(CH)); }

// The very first call only sets up the units. Later calls put a marker behind the last line, read
// the spool back up to it and rewind, so that new lines start again at the top. Lines are cut to
// 72 columns on the way.
void WR24() {
    if (spool.NCALL == 0) {
        first_call();
        return;
    }
    Units& u = Units::instance();
    FStr<72> CH;

    put_line(kListingSpool, "$QXR$   unit 24");
    u.rewind(kListingSpool);
    while (next_spooled(kListingSpool, CH)) {
        put_line(kLis1, CH.view());
        put_line(kLis2, CH.view());
    }
    u.rewind(kListingSpool);

    put_line(kScreenSpool, "$QXR$   unit 9 ");
    u.rewind(kScreenSpool);
    while (next_spooled(kScreenSpool, CH)) {
        if (CH.is_blank()) {
            // The first blank of a run passes and the rest are dropped, from the listings too: A,
            // blank, blank, B comes out as A, blank, B. NBL outlives the call, so a run split by a
            // flush is still one run.
            if (++spool.NBL >= 2) continue;
        } else {
            spool.NBL = 0;
        }
        WINOUT(CH.view());
        put_line(kLis1, "! " + CH.str());
        put_line(kLis2, "! " + CH.str());
    }
    u.rewind(kScreenSpool);
}

void WININP(FStr<80>& CH) {
    // Brings waiting lines, such as a prompt, to the console before the program waits for input.
    WR24();
    CH.blank();
    std::string line;
    if (Console::instance().read_line(line)) {
        // Only ends of input in a row count towards the stop below.
        spool.eof_reads = 0;
        CH = line;
        return;
    }
    // the end of the input answers once with a blank line; asking again would never end
    if (++spool.eof_reads >= 2) KERROR(" End of console input", -1, "WININP");
}

bool console_input_ended() { return spool.eof_reads > 0; }

void KERROR(std::string_view MESGE, int32_t KEY, std::string_view NAME) {
    if (stop_state.active) error_inside_error_stop(MESGE, NAME);
    // Set before any output, so that a failure in the steps below ends in error_inside_error_stop
    // and not in a loop.
    stop_state.active = true;
    const FStr<70> message = MESGE;
    WR24();
    put_line(kScreenSpool, " ");
    // The prefix takes 9 of the 72 columns kept by the flush, so the console and listings show 63
    // characters of the message, while qmstop gets up to 70.
    put_line(kScreenSpool, " ERROR : " + message.str());

    FILCLO(kStopUnit, "KEEP");
    int32_t KINQ = 0;
    FILINQ(kStopUnit, "QMSTOP", "FORMATTED", "OUTPUT", KINQ);
    put_line(kStopUnit, qmstop_header());
    put_line(kStopUnit, "ERROR MESSAGE:");
    put_line(kStopUnit, " ");
    put_line(kStopUnit, " ERROR : " + message.str());
    put_line(kStopUnit, "END");
    // Tells kerner_body that the four records before "END" are there to be skipped.
    stop_state.qmstop_head_written = true;
    kerner_body(KEY, NAME);
}

// Turns the exception that ends an error stop into an exit status for the caller. A further
// InternalError on the way is reported on stderr and gives kExitErrorStop.
int internal_error_stop(const char* what) {
    try {
        KERROR(std::string(" Internal error: ") + what, -99, "INTERN");
    } catch (const RunEnd& end) {
        std::fprintf(stderr, " Internal error: %s\n", what);
        return end.status;
    } catch (const InternalError& again) {
        std::fprintf(stderr, " Internal error: %s\n ERROR during the error stop: %s\n", what, again.what());
    }
    return kExitErrorStop;
}

// Error stop without a message of its own. For KEY 0 the caller must have put the text in CHOUT.
void KERNER(int32_t KEY, std::string_view NAME) {
    if (stop_state.active) error_inside_error_stop("KERNER", NAME);
    stop_state.active = true;
    kerner_body(KEY, NAME);
}

}  // namespace tormex

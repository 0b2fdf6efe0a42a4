#include "kernel/end_of_run.hpp"

#include <string>
#include <utility>
#include <vector>

#include "kernel/control_data_buffer.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

// The job of the job record and what it still lacks.
struct PendingJobState {
    bool expected = false;
    bool done = false;
    bool without_result = false;
    bool result_to_check = false;
    std::string job;      // "CRYSDA for ABC"
    std::string missing;  // what the run has not made if it ends now
};
TORMEX_SAVED_LOCAL(PendingJobState, pending_job);

// The chain of runs the present run is a link of.
struct ChainLinkState {
    bool active = false;
    bool owes_work = false;
    std::vector<std::string> lines;
};
TORMEX_SAVED_LOCAL(ChainLinkState, chain_link_state);

namespace {

constexpr int32_t kWorkUnit = unit::kEndListings;  // the control-data slot, reused for lis4 and lis5
using unit::kLis1;
using unit::kLis2;
using unit::kScreenSpool;
constexpr int32_t kMaxTestRecords = 1398;

// Work files of a run, deleted in this order at its end; the filler names no file. The model
// library orbase is not among them: the program reads its installed library and never copies it
// here, so an orbase in the working directory is the user's own.
const char* const kEraseTable[15] = {"MSDOS", "QMJOB", "QMSYST", "CONDA", "$XQXR$", "BINFC", "QMHELP",
                                     "$XQXR$", "$XQXR$", "$XQXR$", "$XQXR$", "$XQXR$", "$XQXR$", "$XQXR$",
                                     "$XQXR$"};

// After an error stop a listing that cannot be made is done without, so that nothing comes
// after the message that said why the run failed.
void open_new_listing(const char* type_word) {
    FILCLO(kWorkUnit, Disposition::Keep);
    KERASE(type_word);
    int32_t KINQ = 0;
    if (error_stop_active()) {
        open_output_or_discard(kWorkUnit, type_word, KINQ);
    } else {
        FILINQ(kWorkUnit, type_word, Form::Formatted, Access::Output, KINQ);
    }
}

// A link of a chain that ends in an error stop, or without handing its work on, says where the
// chain stands; the status it gives.
int settle_chain(int status) {
    const ChainLinkState& c = chain_link_state;
    if (!c.active) return status;
    const bool failed = status != kExitNormal || error_stop_active();
    if (!failed && !c.owes_work) return status;
    screen(" ");
    if (!failed) screen(" ERROR : the run ended before it handed its model on to the chain");
    for (const std::string& line : c.lines) screen(line);
    return kExitErrorStop;
}

// A run that ends while the job is pending says so on the screen; the status it gives.
int settle_status(int status) {
    status = settle_chain(status);
    if (pending_job.without_result) return kExitErrorStop;
    if (!job_pending()) return status == kExitNormal && pending_job.result_to_check ? kExitProbablySolved : status;
    const PendingJobState& p = pending_job;
    screen(" ");
    screen(" ERROR : the job " + p.job + " ended without its work:");
    screen(" " + (p.missing.empty() ? std::string("the run ended before the job was done") : p.missing));
    if (console_input_ended()) {
        screen(" The console input ended at:");
        screen(console_input_ended_at());
    }
    return kExitErrorStop;
}

}  // namespace

void job_expected(std::string_view job, std::string_view missing) {
    PendingJobState& p = pending_job;
    p.expected = true;
    p.done = false;
    p.job = std::string(job);
    p.missing = std::string(missing);
}

void job_missing(std::string_view what) { pending_job.missing = std::string(what); }

void job_done() { pending_job.done = true; }

void job_without_result() { pending_job.without_result = true; }

void job_result_to_check() { pending_job.result_to_check = true; }

void chain_link(std::vector<std::string> lines, bool owes_work) {
    ChainLinkState& c = chain_link_state;
    c.active = true;
    c.owes_work = owes_work;
    c.lines = std::move(lines);
}

void chain_link_done() { chain_link_state = ChainLinkState{}; }

bool job_pending() { return pending_job.expected && !pending_job.done; }

void QMEXIT() {
    WR24();
    const int status = error_stop_active() ? settle_chain(kExitErrorStop) : settle_status(kExitNormal);
    put_line(kScreenSpool, " ");
    if (SYSTB.CCODE.is_blank()) {
        put_line(kScreenSpool, " End of TORMEX  -  bye-bye");
    } else {
        put_line(kScreenSpool, " End of TORMEX for " + SYSTB.CCODE.str() + " -  bye-bye");
    }
    put_line(kScreenSpool, " ");
    WR24();

    // lis4: the console lines of the run, as lis1 holds them
    open_new_listing("LIS4");
    put_line(kWorkUnit, "LIS4 " + SYSTB.CCODE.str());
    for (const char* line : {"", " File lis4 = copy of console (=screen) output", "",
                             " This file will be overwritten at each TORMEX call", "", ""}) {
        put_line(kWorkUnit, line);
    }
    Units& u = Units::instance();
    u.rewind(kLis1);
    std::string rec;
    while (u.read_record(kLis1, rec)) {
        SYSTB.CHIN = rec;
        if (SYSTB.CHIN(1) == '!' && SYSTB.CHIN(2) == ' ') put_line(kWorkUnit, SYSTB.CHIN.view());
    }

    // lis5: the test records of lis2, grouped by tag
    open_new_listing("LIS5");
    put_line(kWorkUnit, "LIS5 " + SYSTB.CCODE.str());
    for (const char* line : {"", " File lis5 = copy of test => $TE records from lis2", "",
                             " This file will be overwritten at each TORMEX call", ""}) {
        put_line(kWorkUnit, line);
    }
    put_line(kWorkUnit, " " + std::string(49, '='));
    put_line(kWorkUnit, "");
    WRLIS5();

    for (int32_t data_unit = 1; data_unit <= 20; ++data_unit) {
        if (data_unit == unit::kConsoleIn || data_unit == unit::kConsoleOut || data_unit == kScreenSpool) continue;
        FILCLO(data_unit, Disposition::Keep);
    }
    for (const char* word : kEraseTable) KERASE(word);
    if (!(QMJOBX.LITJ(2) == "CRYSDA")) KERASE("CRYSDA");

    throw RunEnd{status, 0};
}

void WRLIS5() {
    put_line(kLis2, "");
    put_line(kLis2, "$FINISH");
    Units& u = Units::instance();
    u.rewind(kLis2);

    int32_t count = 0;
    std::string rec;
    for (;;) {
        SYSTB.CHIN.blank();
        if (!u.read_record(kLis2, rec)) stop_code(524);
        SYSTB.CHIN = rec;
        if (SYSTB.CHIN.sub(1, 8) == "$FINISH ") break;
        if (SYSTB.CHIN.sub(1, 4) == " $TE" && count < kMaxTestRecords) XCH80.CH80(++count) = SYSTB.CHIN;
    }
    XCH80.CH80(count + 1).blank();
    if (count == kMaxTestRecords) {
        put_line(kWorkUnit, "");
        put_line(kWorkUnit, " input nr of lines limited to" + edit_I(kMaxTestRecords + 1, 4));
        put_line(kWorkUnit, "");
    }

    // Each pass writes the group of the first record not yet taken; a taken record loses its
    // " $TE" mark, so it neither starts nor joins a later group.
    int32_t start = 1;
    for (;;) {
        int32_t head = 0;
        for (int32_t i = start; i <= count; ++i) {
            if (XCH80.CH80(i).sub(1, 4) == " $TE") {
                head = i;
                break;
            }
        }
        if (head == 0) break;
        const FStr<8> tag = XCH80.CH80(head).sub(3, 10);
        put_line(kWorkUnit, "");
        put_line(kWorkUnit, " $" + tag.str() + std::string(22, '-'));
        for (int32_t j = head; j <= count; ++j) {
            FStr<80>& r = XCH80.CH80(j);
            if (r.sub(3, 10) == tag.view()) {
                put_line(kWorkUnit, r.view());
                r.set_sub(1, 4, "");
            }
        }
        start = head;
    }
    put_line(kWorkUnit, "");
    put_line(kWorkUnit, " $ " + std::string(29, '-') + " ");
}

void KEPROZ() {
    const int status = settle_status(kExitNormal);
    FILCLO(kWorkUnit, Disposition::Keep);
    for (const char* word : {"CONDA", "MERCUR", "QMSYST", "QMHELP", "LIS3"}) KERASE(word);  // orbase: the user's
    put_line(kScreenSpool, " bye-bye from TORMEX");
    WR24();
    FILCLO(kLis2, Disposition::Delete);
    FILCLO(kLis1, Disposition::Delete);
    throw RunEnd{status, 0};
}

void quit_stop(int status) {
    if (status == kExitNormal) status = settle_status(status);
    WR24();
    KERASE("QMHELP");
    KERASE("LIS3");
    throw RunEnd{status, 0};
}

namespace {
// The runtime's error stop and file layer end a run through these.
[[maybe_unused]] const bool run_end_hooks_installed = install_run_end_hooks({&QMEXIT, &quit_stop});
}  // namespace

}  // namespace tormex

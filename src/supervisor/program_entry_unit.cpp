#include "supervisor/program_entry_unit.hpp"

#include <string>

#include "kernel/end_of_run.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/candidate_chain.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/road_verdict.hpp"
#include "supervisor/supervisor.hpp"

namespace tormex {

namespace {

// A value no program leaves in KEYS(10): still there after a main program returned, it shows
// that the program never ran its start step and so never took its name off the queue.
constexpr int32_t kNotStarted = -4711;

// The queue's head word: first six characters of its first record. False for an empty queue.
bool read_queue_head(FStr<6>& word) {
    FILCLO(unit::kQueueDispatcher, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(unit::kQueueDispatcher, "QMSYST", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) {
        // Stopping here through the error stop leaves qmstop and a failing exit status for the
        // calling script; a plain end would pass for success.
        KERROR("No qmsyst file = error ...", -2, "QMUNIF");
    }
    std::string record;
    const bool found = Units::instance().read_record(unit::kQueueDispatcher, record);
    FILCLO(unit::kQueueDispatcher, Disposition::Keep);
    if (!found) return false;
    SYSTB.CHIN = record;
    word = SYSTB.CHIN.sub(1, 6);
    return true;
}

}  // namespace

void TORMEX() {
    if (!entry_state.started) {
        entry_state.started = true;
        XDATX.KEYT = 1;
        SYSTB.DATUM = kVersionText;
    }
    QMUNIF();
}

void QMUNIF() {
    if (entry_state.NCALL == 0) road_state.clear();
    ++entry_state.NCALL;
    WR24();
    QMSTAR();
    run_queue();
}

void run_queue() {
    for (;;) {
        WR24();
        FStr<6>& word = entry_state.queue_word;
        if (!read_queue_head(word) || word == "STOP") {
            close_road();
            QMEXIT();
        }
        MainProgramEntry* program = find_main_program(word.view());
        if (program == nullptr) {
            // The head record is shown as the last input record.
            KERROR("qmsyst file error ...", -6, "QMUNIF");
        }
        if (program->run == nullptr) {
            SYSTB.CHOUT = " The run needs a main program that is not built yet.";
            KERROR("Main program " + word.trimmed() + " is not part of this version of TORMEX", 0, "QMUNIF");
        }
        SYSTA.key(KeyWord::IDOKA) = kNotStarted;
        // A program reports to the road, and the road decides: the chain restarts the run, or the
        // road ends with its verdict.
        run_on_the_road(program->run);
        if (SYSTA.key(KeyWord::IDOKA) == kNotStarted) {
            KERROR("Main program " + word.trimmed() + " returned without its start step", -4, "QMUNIF");
        }
    }
}

}  // namespace tormex

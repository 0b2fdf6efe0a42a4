// The program unit TORMEX, where every process begins, and the dispatcher QMUNIF, to which
// control returns between main programs.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/atom_list.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The 36-character version text shown in the banner of the first flush.
inline constexpr std::string_view kVersionText = " version 1.0      updt 14 Dec. 2026 ";

// Capacities of the shared records of the system (the atoms of an atom list, kMaxAtoms, are
// declared with the atom list).
inline constexpr int32_t kRecordBufferSize = 1399;  // 80-character records in XCH80
inline constexpr int32_t kMaxCycles = 39;           // recycling cycles
inline constexpr int32_t kMaxCandidateSets = 51;    // candidate sets
inline constexpr int32_t kMaxCandidateAtoms = 513;  // atoms over all candidate sets

// Saved state of the entry and the dispatcher, for the whole process.
struct EntryState {
    bool started = false;  // the program unit has run its start steps
    int32_t NCALL = 0;     // dispatcher calls in this process
    FStr<6> queue_word;    // the word last read from the head of qmsyst
};
TORMEX_SAVED(EntryState, entry_state);

// The program unit. The first call stores the version text, sets the overall temperature-factor
// model and enters the dispatcher; the program entry calls it again after a restart, and then it
// only enters the dispatcher afresh.
void TORMEX();

// The dispatcher: one supervisor run, then the main programs named at the head of qmsyst until
// the queue says STOP. Every path ends the run.
void QMUNIF();

// The dispatcher's loop alone (the steps after the supervisor run): read the head of the queue,
// start the main program it names, and again, until the run ends.
void run_queue();

}  // namespace tormex

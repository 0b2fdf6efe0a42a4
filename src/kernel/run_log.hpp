// The run log qmlog: the memory of a compound across runs.
//
// The log is a header "QMLOG <code>  DATA FILE    DO NOT DESTROY", then one entry per event,
// "<program, 8 columns> 0  <60-column text>", and two END records. Every process that writes to
// the log leaves one "-" line before its first entry. The log is never deleted; a reader takes
// the last entry that holds the word it wants.
//
// The log is the user's history of the compound: a damaged line in it (a NUL byte, say) is passed
// over with one screen line that names it, and the rest of the log is read and continued; the
// next entry writes the log without it. A symbolic link under the name qmlog is no log of this
// folder: it is not read, and a new log takes its place.
#pragma once

#include <cstdint>

#include <string_view>

#include "kernel/record_reader.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of LOGWR: the separator has been written in this process; the damaged lines of the
// log have been named.
struct RunLogState {
    int32_t NCALL = 0;
    bool damage_named = false;
};
TORMEX_SAVED(RunLogState, run_log_state);

// Appends the entry whose text the caller put into CHOUT (its first 60 characters) on unit
// IQML, creating the log first when there is none (KSTAT(13) = 1 then). Nothing happens while
// the compound code is blank. CHOUT is blank on return whenever the log was written; the log
// stays open on IQML.
void LOGWR(int32_t IQML);
// The same with the text of the entry given.
void LOGWR(int32_t IQML, std::string_view text);

// Finds the last record before the first END that holds the word LITX. KLOG: -1 no log; 0 no
// record holds it; otherwise the position of LITX among the record's words, with the record in
// the parser registers and the file positioned directly behind it. A log whose first record is
// not a QMLOG header (an empty log too) ends the run through the error stop (key -4), after
// lines that say the log is damaged and how to start a new one; the log is left as it is.
void LOGRD(int32_t IQML, const FStr<6>& LITX, int32_t& KLOG);
// LOGRD with the record it found as a value (what the registers hold when KLOG is 0 or -1).
ParsedRecord read_log_entry(int32_t IQML, const FStr<6>& LITX, int32_t& KLOG);

}  // namespace tormex

// The re-entry RESTRT: a routine deep inside a chain of main programs starts the run over for a
// new job. It writes a job record of the compound code and one program word and enters the
// dispatcher afresh; nothing of the interrupted chain runs again, and everything that lives for
// the whole process (crystal data, reflections, candidate-set counters and tables, saved values)
// carries over to the new run.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of RESTRT for the whole process.
struct RestartState {
    int32_t K = 0;  // calls with a word other than GELMOR and KIMBRA, restarted or not
    FStr<6> FIRST;  // the first such word of the process; blank until then
};
TORMEX_SAVED(RestartState, restart_state);

// Restarts the run for the program word PARM, or returns at once having changed nothing but K
// and FIRST. GELMOR and KIMBRA always restart; any other word only in a process whose first such
// word was ORBASE (the preparation of a search model), and only for the first two such calls.
// A restart writes QMJOB, puts one line in the listing that names it, and unwinds to the program
// entry, which enters the dispatcher again (a later dispatcher call: the candidate-set counters
// are kept).
void RESTRT(std::string_view PARM);

// True when RESTRT would restart for PARM in the present state (the decision alone, no effect).
bool restart_takes_place(std::string_view PARM);

}  // namespace tormex

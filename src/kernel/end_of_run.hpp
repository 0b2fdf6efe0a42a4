// The end of a run: the orderly end QMEXIT (also the last step of every error stop), the abandon
// KEPROZ of the start-up dialogs, the test-record summary WRLIS5, and the quit stop.
#pragma once

namespace tormex {

// Flushes, shows the closing line, writes lis4 and lis5, closes units 1..20 (not 5, 6, 9),
// deletes the work files and ends the run: exit status 0, or 1 after an error stop.
[[noreturn]] void QMEXIT();
// Removes the control files and the listings of the abandoned run and ends it (status 0); writes
// neither lis4 nor lis5.
[[noreturn]] void KEPROZ();
// Collects the test records of lis2 (unit 8) into lis5 (unit 4, header already written).
void WRLIS5();

// The quit stop of the start-up: flushes, deletes qmhelp and lis3 and ends the run (status 0),
// writing neither lis4 nor lis5 and leaving the other work files in place. Also the end of a run
// whose compound code cannot make a disk name. A start-up that refuses the job (compound codes
// that disagree, for example) passes the failing exit status 1, so a calling script sees it.
[[noreturn]] void quit_stop(int status = 0);

}  // namespace tormex

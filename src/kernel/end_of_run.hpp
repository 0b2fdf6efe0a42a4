// The end of a run: the orderly end QMEXIT (also the last step of every error stop), the abandon
// KEPROZ of the start-up dialogs, the test-record summary WRLIS5, and the quit stop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tormex {

// The job that the job record named owes its work. Until job_done, a run that ends through KEPROZ,
// the quit stop or an orderly end (for example a quit at the end of the console input) exits
// with status 1, and the screen says which job ended without its work and what was missing: the
// latest job_missing text, and where the console input ended when it did. An error stop gives
// status 1 anyway. A run without a job record (the console dialog) owes nothing.
void job_expected(std::string_view job, std::string_view missing);
// What the job still lacks if the run ends now ("no crystal-data file written"); the latest wins.
void job_missing(std::string_view what);
void job_done();
// Whether a job named in the job record has not done its work yet.
bool job_pending();
// The job ran its programs but came to no result (a structure-solution road that found no
// solution, which its closing lines have said): the run ends with status 1, its files in place.
void job_without_result();
// The job came to a result that asks for a look before it is used (a road whose model is probably
// solved): an orderly end then exits with status 3, so that a script can tell it from a solution.
void job_result_to_check();

// A run that is one link of a chain of runs (one restarted run per candidate set) that later runs
// of this process carry on. `lines` say where the chain stands and where its files are; the screen
// shows them when the run ends through an error stop. With `owes_work` the run must hand its result
// on to the chain (by the next restart): any other end of it, an orderly one included, fails the
// job with status 1 and shows them too. A later call replaces the note.
void chain_link(std::vector<std::string> lines, bool owes_work);
// The run is no link of a chain (any more).
void chain_link_done();

// Flushes, shows the closing line, writes lis4 and lis5, closes units 1..20 (not 5, 6, 9),
// deletes the work files and ends the run: exit status 0, or 1 after an error stop, while a job
// is pending, while a link of a chain owes its work, or when the job came to no result.
[[noreturn]] void QMEXIT();
// Removes the control files and the listings of the abandoned run and ends it (status 0, or 1
// while a job is pending); writes neither lis4 nor lis5.
[[noreturn]] void KEPROZ();
// Collects the test records of lis2 (unit 8) into lis5 (unit 4, header already written).
void WRLIS5();

// The quit stop of the start-up: flushes, deletes qmhelp and lis3 and ends the run (status 0, or 1
// while a job is pending), writing neither lis4 nor lis5 and leaving the other work files in
// place. Also the end of a run whose compound code cannot make a disk name. A start-up that
// refuses the job (compound codes that disagree, for example) passes the failing exit status 1,
// so a calling script sees it.
[[noreturn]] void quit_stop(int status = 0);

}  // namespace tormex

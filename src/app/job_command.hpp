// The command line of the `tormex` command: `tormex CODE [WORD [n]]` writes the job record qmjob
// (compound code, program or option word, maximum number of solutions) in the working directory
// and the run then takes its job from it; `tormex` alone leaves qmjob as it is and the run asks at
// the console; `tormex -h` prints the usage.
#pragma once

#include <optional>
#include <string>

namespace tormex {

// Handles the arguments of the process. Gives the exit status when the process must end here
// (the usage printed, a wrong argument, another job running in the folder, a job record that
// cannot be written), or nothing when the run goes on. A job that goes on holds the folder's lock
// (the file qmlock) until the process ends: one job at a time in a folder.
std::optional<int> take_command_line(int argc, const char* const* argv);

// `tormex CODE SOLVE` (the word in any letter case): a command of several jobs, each of which
// writes its own job record.
bool asks_for_solve(int argc, const char* const* argv);
// `tormex CODE SOLVE GROUP`: SOLVE finds the space group from the data.
bool solve_finds_group(int argc, const char* const* argv);
// Checks the arguments of SOLVE and takes the folder's lock for the whole command; the exit status
// when the process must end here.
std::optional<int> take_folder_for_solve(int argc, const char* const* argv);
// Writes the job record qmjob of one job ("CODE WORD [n]"); 0, else the exit status.
int write_job(const std::string& record);

}  // namespace tormex

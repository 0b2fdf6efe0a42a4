// The command line of the `tormex` command: `tormex CODE [WORD [n]]` writes the job record qmjob
// (compound code, program or option word, maximum number of solutions) in the working directory
// and the run then takes its job from it; `tormex` alone leaves qmjob as it is and the run asks at
// the console; `tormex -h` prints the usage.
#pragma once

#include <optional>

namespace tormex {

// Handles the arguments of the process. Gives the exit status when the process must end here
// (the usage printed, a wrong argument, another job running in the folder, a job record that
// cannot be written), or nothing when the run goes on. A job that goes on holds the folder's lock
// (the file qmlock) until the process ends: one job at a time in a folder.
std::optional<int> take_command_line(int argc, const char* const* argv);

}  // namespace tormex

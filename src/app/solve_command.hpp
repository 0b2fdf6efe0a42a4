// The command `tormex CODE SOLVE`: SOLVE (src/solve) with the program's jobs as its services.
#pragma once

namespace tormex {

// Runs the command; gives the exit status of the process.
int run_solve_command(int argc, const char* const* argv);

}  // namespace tormex

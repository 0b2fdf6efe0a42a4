// The process entry: takes the command line (the job record it writes, or the usage), installs
// the programs of the build into the supervisor's tables, then runs the program unit inside the
// run frame, whose exception-based end and restart give the exit status. `tormex CODE SOLVE` runs
// its jobs one after another instead, each in a process of its own.
#include "app/job_command.hpp"
#include "app/program_tables.hpp"
#include "app/solve_command.hpp"
#include "kernel/program_entry.hpp"
#include "supervisor/program_entry_unit.hpp"

int main(int argc, char** argv) {
    if (tormex::asks_for_solve(argc, argv)) return tormex::run_solve_command(argc, argv);
    if (const auto status = tormex::take_command_line(argc, argv)) return *status;
    tormex::install_program_tables();
    return tormex::run_program(&tormex::TORMEX);
}

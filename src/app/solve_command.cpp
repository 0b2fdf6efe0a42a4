#include "app/solve_command.hpp"

#include <string>

#include "app/job_command.hpp"
#include "app/program_tables.hpp"
#include "kernel/program_entry.hpp"
#include "solve/solve_program.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace tormex {

int run_solve_command(int argc, const char* const* argv) {
    if (const auto status = take_folder_for_solve(argc, argv)) return *status;
    SolveServices services;
    // One job as `tormex CODE WORD [n]` runs it: its record, the program's tables, the program.
    services.run_job = [](const std::string& record) {
        if (const int status = write_job(record); status != 0) return status;
        install_program_tables();
        return run_program(&TORMEX);
    };
    SolveRequest request;
    request.find_group = solve_finds_group(argc, argv);
    return SOLVE(argv[1], services, request);
}

}  // namespace tormex

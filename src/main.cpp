// The process entry: runs the program unit inside the run frame, whose exception-based end and
// restart give the exit status.
#include "kernel/program_entry.hpp"
#include "supervisor/program_entry_unit.hpp"

int main() { return tormex::run_program(&tormex::TORMEX); }

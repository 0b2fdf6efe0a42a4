// The utility tests run the crystal-data program and whole jobs in this process: the composition
// root installs the main programs before the first test, as the process entry does.
#include "app/program_tables.hpp"

namespace {
const bool program_tables_installed = (tormex::install_program_tables(), true);
}  // namespace

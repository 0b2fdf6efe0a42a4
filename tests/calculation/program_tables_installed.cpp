// The supervisor tests run the dialogs of the real program: its composition root installs them
// before the first test, as the process entry does before the first run.
#include "app/program_tables.hpp"

namespace {
const bool program_tables_installed = (tormex::install_program_tables(), true);
}  // namespace

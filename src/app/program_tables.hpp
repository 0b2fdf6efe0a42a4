// The composition root: the one place that knows every subsystem. It installs the main programs
// and the option dialogs into the supervisor's tables before the first run.
#pragma once

namespace tormex {

void install_program_tables();

}  // namespace tormex

// The question dialogs that the supervisor runs for a chosen option. Each takes the index under
// which it was chosen and gives back the index of the dialog to run next, or 0 when the control
// data are complete.
//
// The supervisor knows the options that have a dialog; the program's composition root installs
// the dialog routines. An entry without a routine makes the choice of that option end the run
// with a message that names the dialog.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.hpp"

namespace tormex {

using OptionDialog = void (*)(int32_t& KPROG);

struct OptionDialogEntry {
    int32_t index;     // position of the option in the supervisor's option table
    const char* name;  // the dialog's routine name
    OptionDialog run;  // empty while the dialog is not built
};

// The dialogs with the routines of this process.
inline constexpr int kOptionDialogCount = 12;
extern FArray<OptionDialogEntry, kOptionDialogCount> OPTION_DIALOGS;

// The dialog for an option index, or null when the index has no dialog.
OptionDialogEntry* find_option_dialog(int32_t index);

// Installs a dialog routine under its name (done once by the composition root); a fresh process
// state restores the installed routines. False when no option has a dialog of that name.
bool install_option_dialog(std::string_view name, OptionDialog run);

}  // namespace tormex

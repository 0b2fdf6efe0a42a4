// The question dialogs that the supervisor runs for a chosen option. Each takes the index under
// which it was chosen and gives back the index of the dialog to run next, or 0 when the control
// data are complete.
//
// This table is the one place where the dialogs are registered: an entry stays empty while its
// dialog is not part of the build, and choosing that option then ends the run with a message
// that names it.
#pragma once

#include <cstdint>

namespace tormex {

using OptionDialog = void (*)(int32_t& KPROG);

struct OptionDialogEntry {
    int32_t index;     // position of the option in the supervisor's option table
    const char* name;  // the dialog's routine name
    OptionDialog run;  // empty while the dialog is not built
};

inline constexpr int kOptionDialogCount = 11;
extern OptionDialogEntry OPTION_DIALOGS[kOptionDialogCount];

// The dialog for an option index, or null when the index has no dialog.
OptionDialogEntry* find_option_dialog(int32_t index);

}  // namespace tormex

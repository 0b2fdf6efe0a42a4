// The saved copy of the fragment: the initial save of every edit and the commands S and U.
// The copy holds names, atomic numbers and x, y, z only; the bond scheme and the rings are
// recomputed after a restore.
#pragma once

#include "runtime/process_state.hpp"

namespace tormex {

// True from the start of an edit until its initial save has been made.
struct SaveState {
    bool FIRST = false;
};
TORMEX_SAVED(SaveState, save_state);

// The initial save of an edit (while FIRST holds), or the command S, which takes no parameter.
void CFSAVE();

// The command U, which takes no parameter: puts the saved copy back, rebuilds the bond scheme and
// redraws the picture (keeping its scale).
void CFUNDO();

}  // namespace tormex

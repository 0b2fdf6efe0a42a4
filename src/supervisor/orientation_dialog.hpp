// The dialog of the vector-search road: the control data of the Patterson map and the
// orientation search for a run whose search models were counted by the start dialog, or the
// preparation of a search model where none was counted.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// State of the model preparation that the dialog runs when no search model was counted: the
// header of the model file that existed at the call and its symmetry value.
struct OrientationDialogState {
    FStr<80> CHIN3;
    int32_t ISYMX = -1;
};
TORMEX_SAVED(OrientationDialogState, orientation_dialog_state);

// The orientation keywords the model preparation passes to the script interpreter.
inline constexpr FArray<FStr<6>, 5> ORIENTATION_KEYWORDS = {"PARAMS", "VMAX", "MIN", "PRINT", "PRIMAP"};

// KPROG 1 (the dispatch, with KSTAT(10) search models counted on atmod): one run-log entry, then
// "PROGRAM QMMAIN" / "OPTION 4 PATT 0 PATOR", the Fourier block, "PROGRAM ORIENT" and, with the
// default control parameters, "VMAX  0  1"; KPROG is 2 on return. Without counted models
// (KPROG 30, the online preparation): the search model is prepared and atmod written; inside the
// chain begun by an ORIENT job without atmod the run restarts for ORIENT, otherwise the call
// returns with KPROG unchanged and nothing written to conda or the run log.
void QMORIE(int32_t& KPROG);

}  // namespace tormex

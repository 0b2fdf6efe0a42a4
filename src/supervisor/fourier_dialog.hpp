// The dialog of the Fourier program: the block "PROGRAM VOZO" of the control data conda.
#pragma once

#include <cstdint>

#include "runtime/process_state.hpp"

namespace tormex {

// Calls of QMFFT in this process: only the first call can mark the map as a Patterson map.
struct FourierDialogState {
    int32_t NPROG = 0;
};
TORMEX_SAVED(FourierDialogState, fourier_dialog_state);

// Writes "PROGRAM VOZO" to conda (unit IFILE(4)), followed by "NORECY" when the run does not
// recycle (SWITCH(8)) and the map is no Patterson map; sets SWITCH(26) for the Patterson map of
// the first call of a PATTER, HOLVA or ORIENT start. A FFT start without the coefficient file
// binfft ends the run through the error stop. KPROG is 0 on return.
void QMFFT(int32_t& KPROG);

}  // namespace tormex

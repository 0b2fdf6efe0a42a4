// The dialog of the structure-factor runs: on the first call of a process it makes sure that a
// usable current atom file atoms exists (read and backed up, or typed at the console), asks for
// the FCALC and QMMAIN starts whether the data are to be expanded to P1, and writes its records
// to the control data conda.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of QMFCAL, for the whole process.
struct StructureFactorDialogState {
    int32_t NPROG = 0;  // calls in this process
    int32_t NATQ = 0;   // atoms as read, before the peaks are discounted
};
TORMEX_SAVED(StructureFactorDialogState, structure_factor_dialog_state);

// The answer words handed to the script interpreter.
inline constexpr FArray<FStr<6>, 7> STRUCTURE_FACTOR_KEYWORDS = {"STLMAX", "MAXHKL", "SCALE", "BBB",
                                                                  "WILSON", "PRINT", "EXPAND"};

// KPROG in: 5 for the FCALC start, the calling dialog's index otherwise; 0 on return. Writes
// "PROGRAM QMMAIN" / "OPTION 0 FCALC" for the FCALC start, and "EXPAND" when the data are to be
// expanded (confirmed at the FCALC or QMMAIN start, always for TORP1; never on a later call of
// the process or in space group P1). A fully automatic run without atoms ends in the error
// stop; the user's quit at the atom-file questions ends the run through KEPROZ.
void QMFCAL(int32_t& KPROG);

}  // namespace tormex

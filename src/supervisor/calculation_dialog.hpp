// The dialog of the calculation program QMMAIN: the option (and sub-option) of its block of
// control data, for the starts QMMAIN, PATTER, VOZO and R2.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of QMMAIX, for the whole process.
struct CalculationDialogState {
    int32_t IOPT1 = 0;  // the QMMAIN option
    int32_t IOPT2 = 0;  // the sub-option code
    int32_t KEND = 0;   // the last index the script interpreter returned
};
TORMEX_SAVED(CalculationDialogState, calculation_dialog_state);

// The Fourier sub-options with their codes, and the Patterson sub-options with theirs.
inline constexpr FArray<FStr<6>, 6> LITF = {"WFOUR", "WDELF", "AFOUR", "DELF", "2FO-FC", "FCALC"};
inline constexpr FArray<int32_t, 6> LITFN = {0, 1, 4, 5, 6, 9};
inline constexpr FArray<FStr<6>, 4> LITP = {"PATOR", "HOLVA", "EF", "FOBS2"};
inline constexpr FArray<int32_t, 4> LITPN = {0, 1, 2, 3};

// Writes "PROGRAM QMMAIN" and the OPTION record to conda: option 4 for PATTER (the Patterson
// sub-option is asked), 3 for VOZO (the Fourier sub-option is asked unless the run is fully
// automatic: WFOUR), 7 for R2, the answer at the console for the QMMAIN start; the
// structure-factor dialog follows for options 0, 1 and 3. KPROG on return: 6 for the VOZO and
// PATTER starts (the Fourier dialog follows), else 0.
void QMMAIX(int32_t& KPROG);

// The PATTER, VOZO and R2 starts: hand on to QMMAIX (KPROG 4), nothing else.
void QMPATR(int32_t& KPROG);
void QMFOUR(int32_t& KPROG);
void QMR2(int32_t& KPROG);

}  // namespace tormex

// The dialog of the phase-expansion road: one cycle of structure factors and difference data,
// phase expansion and Fourier coefficients, handed on to the Fourier dialog.
#pragma once

#include <cstdint>

namespace tormex {

// Writes "PROGRAM QMMAIN" / "OPTION 1 GELMOR" (with the structure-factor dialog's records),
// "PROGRAM GELMOR" and "PROGRAM QMMAIN" / "OPTION 2 VOZO(GELMOR)" to conda, each followed by
// "TORP1" for the TORP1 start (KSTAT(18) 10). KPROG is 6 on return: the Fourier dialog follows.
void QMTORV(int32_t& KPROG);

// The TORP1 start: announces the expansion to P1 and hands on to QMTORV (KPROG 3).
void QMDP1(int32_t& KPROG);

}  // namespace tormex

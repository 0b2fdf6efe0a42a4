/*
 * Writes one expansion cycle to conda and steers the dialogs through KPROG: a TORP1 start enters
 * at QMDP1, which returns 3 for QMTORV, which returns 6 for QMFFT.
 */
#include "runtime/unit_roles.hpp"
#include "supervisor/phase_expansion_dialog.hpp"

#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/structure_factor_dialog.hpp"

namespace tormex {

namespace {
constexpr int32_t kTorp1 = 10;  // the start option TORP1
}  // namespace

void QMTORV(int32_t& KPROG) {
    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    // Read from the status word, since the argument is already 3 when QMDP1 has handed on.
    const bool torp1 = SYSTA.kstat(StatusWord::KPROG) == kTorp1;
    put_line(conda, "PROGRAM QMMAIN");
    put_line(conda, "OPTION 1 GELMOR");
    if (torp1) put_line(conda, "TORP1");
    // Called here so that its records fall inside the OPTION 1 block, before PROGRAM GELMOR.
    QMFCAL(KPROG);
    put_line(conda, "PROGRAM GELMOR");
    if (torp1) put_line(conda, "TORP1");
    put_line(conda, "PROGRAM QMMAIN");
    put_line(conda, "OPTION 2 VOZO(GELMOR)");
    if (torp1) put_line(conda, "TORP1");
    KPROG = 6;
}

void QMDP1(int32_t& KPROG) {
    screen(" Expand reflection data to space group P1 (or centered equivalent)");
    KPROG = 3;
}

}  // namespace tormex

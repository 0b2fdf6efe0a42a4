/*
 * Opens the control data block for a Fourier run, after checking for the coefficient file where
 * the start needs it, and settles the Patterson switch from the start and the count of calls.
 */
#include "runtime/unit_roles.hpp"
#include "supervisor/fourier_dialog.hpp"

#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

}  // namespace

void QMFFT(int32_t& KPROG) {
    const int32_t start = SYSTA.kstat(StatusWord::KPROG);
    if (start == 6) {
        // a map from existing coefficients: the coefficient file must be there
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kBinfft), "BINFFT", Form::Unformatted, Access::Input, KINQ);
        if (KINQ == -1) {
            screen(" File binfft (Fourier coeff.) not present");
            screen(" Use option VOZO or prepare the file with QMMAIN.");
            SYSTB.CHOUT = " File binfft (Fourier coeff.) not present";
            KERNER(0, "QMFFT");
        }
    }
    FourierDialogState& s = fourier_dialog_state;
    ++s.NPROG;
    put_line(SYSTA.IFILE(unit::kControlData), "PROGRAM VOZO");
    SYSTC.set(RunSwitch::PATTER, start == 8 || start == 7 || start == 1);
    // From the second call on the switch is cleared whatever the start was: with start 8 it is on
    // after call 1 and off after call 2.
    if (s.NPROG > 1) SYSTC.set(RunSwitch::PATTER, false);
    // PATTER must be settled before this test reads it.
    if (SYSTC.on(RunSwitch::NORECY) && !SYSTC.on(RunSwitch::PATTER)) put_line(SYSTA.IFILE(unit::kControlData), "NORECY");
    KPROG = 0;
}

}  // namespace tormex

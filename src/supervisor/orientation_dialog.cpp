#include "runtime/unit_roles.hpp"
#include "supervisor/orientation_dialog.hpp"

#include <string>

#include "kernel/run_log.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/fourier_dialog.hpp"

namespace tormex {

namespace {

[[noreturn]] void preparation_not_built() {
    SYSTB.CHOUT = " Online search-model preparation is not in this version";
    KERROR("Online search-model preparation is not in this version", 0, "QMORIE");
}

}  // namespace

void QMORIE(int32_t& KPROG) {
    OrientationDialogState& s = orientation_dialog_state;
    s.CHIN3.blank();
    s.ISYMX = -1;
    if (SYSTA.kstat(StatusWord::MFLEX) <= 0) {
        // The model would be obtained, converted, edited, given its point symmetry and written
        // here, and the run restarted for ORIENT; none of this is built yet.
        preparation_not_built();
    }

    SYSTB.CHOUT = "RUN " + edit_I(SYSTA.kstat(StatusWord::IRUN), 3) + " ATMOD MFLEX" + edit_I(SYSTA.kstat(StatusWord::MFLEX), 5) +
                  " KPROG " + edit_I(KPROG, 2);
    LOGWR(SYSTA.IFILE(unit::kRunLog));
    FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);

    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    put_line(conda, "PROGRAM QMMAIN");
    put_line(conda, "OPTION 4 PATT 0 PATOR");
    QMFFT(KPROG);
    put_line(conda, "PROGRAM ORIENT");
    if (SYSTC.on(RunSwitch::SEMAUT)) put_line(conda, "VMAX  0  1");
    KPROG = 2;
}

}  // namespace tormex

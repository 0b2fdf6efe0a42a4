#include "runtime/unit_roles.hpp"
#include "supervisor/orientation_dialog.hpp"

#include <string>

#include "kernel/end_of_run.hpp"
#include "kernel/run_log.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "supervisor/fourier_dialog.hpp"
#include "supervisor/restart.hpp"
#include "supervisor/search_model_preparation.hpp"

namespace tormex {

void QMORIE(int32_t& KPROG) {
    OrientationDialogState& s = orientation_dialog_state;
    s.CHIN3.blank();
    s.ISYMX = -1;
    if (SYSTA.kstat(StatusWord::MFLEX) <= 0) {
        // No model counted: prepare one and write atmod; inside the chain that an ORIENT job
        // without a model began, the run then starts over for ORIENT. Otherwise the preparation
        // was the job, and it is done.
        prepare_search_model();
        RESTRT("ORIENT");
        job_done();
        return;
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

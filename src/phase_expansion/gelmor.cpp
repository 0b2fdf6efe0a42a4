#include "phase_expansion/gelmor.hpp"

#include "calculation/calculation_records.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/enantiomorph.hpp"
#include "phase_expansion/input.hpp"
#include "phase_expansion/origin_fixation.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/symbolic_driver.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/tangent_refinement.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

void start_gelmor() { KEPROG("GELMOR"); }

// A partial structure with less than 0.15 of the scattering power fixes the origin through trial
// solutions judged by figures of merit; that road is not part of this version. The run ends
// before the symbolic addition starts, while only the work file BINDOP exists.
[[noreturn]] void small_partial_structure_stop() {
    listing(" Known part below 0.15 of the scattering power: PSQ =" + edit_F(XDATX.PSQ, 6, 3) + ", IDC =" +
            edit_I(DIFTA.IDC, 2));
    listing(" Trial solutions and figures of merit are needed to fix the origin");
    missing_step("SOLCOM PHCOM1 PHCOM2 DAFOMS", "GELMOR");
}

void banner() {
    listing(" ");
    listing("      GELMOR: phase expansion from a known partial structure");
    listing("      The phases of the missing part are refined by the tangent");
    listing("      formula, kept within what the partial structure allows");
    listing(" ");
}

}  // namespace

void gelmor_steps(const GelmorStages& stages) {
    GelmorState& G = GELMOR_STATE;
    G.NCALL += 1;
    stages.start();
    SYSTA.kstat(StatusWord::figure_of_merit_state) = 0;
    if (G.NCALL == 1) banner();
    stages.DIFTIN();
    DIFTA.IPSQ = 0;
    stages.QMOP();
    if (DIFTA.IPSQ == 1) small_partial_structure_stop();
    if (DIFTA.IDC >= 1) stages.DACOP();
    if (DIFTA.IDC >= 2) stages.DAMAIN();
    if (DIFTA.IDC == 1) stages.DCMAIN();
    if (DIFTA.IDC >= 1) stages.DACEND();
    stages.QMTAN();
    stages.end();
}

GelmorStages gelmor_stages() {
    return GelmorStages{&start_gelmor, &DIFTIN, &QMOP, &DACOP, &DAMAIN, &DCMAIN, &DACEND, &QMTAN, &KEPROX};
}

void GELMOR() { gelmor_steps(gelmor_stages()); }

}  // namespace tormex

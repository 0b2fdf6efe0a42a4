#include "phase_expansion/gelmor.hpp"

#include <memory>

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
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

void start_gelmor() { KEPROG("GELMOR"); }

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
    // Made afresh for every run (on the heap: its tables are large): what one run learns, such as
    // whether the PSI0 figure was possible, never reaches the next phase-expansion cycle.
    const auto work = std::make_unique<GelmorRun>();
    GelmorRun& run = *work;
    DiftaRecord& DIFTA = run.DIFTA;
    stages.start();
    SYSTA.kstat(StatusWord::figure_of_merit_state) = 0;
    if (G.NCALL == 1) banner();
    stages.DIFTIN(run);
    DIFTA.IPSQ = 0;
    stages.QMOP(run);
    if (DIFTA.IDC >= 1) stages.DACOP(run);
    if (DIFTA.IDC >= 2) stages.DAMAIN(run);
    if (DIFTA.IDC == 1) stages.DCMAIN(run);
    if (DIFTA.IDC >= 1) stages.DACEND(run);
    stages.QMTAN(run);
    stages.end();
}

GelmorStages gelmor_stages() {
    return GelmorStages{&start_gelmor, &DIFTIN, &QMOP, &DACOP, &DAMAIN, &DCMAIN, &DACEND, &QMTAN, &KEPROX};
}

void GELMOR() { gelmor_steps(gelmor_stages()); }

}  // namespace tormex

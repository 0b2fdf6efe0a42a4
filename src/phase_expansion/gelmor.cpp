#include "phase_expansion/gelmor.hpp"

#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/enantiomorph.hpp"
#include "phase_expansion/figures_of_merit.hpp"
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

// Whether the PSI0 figure was possible is learnt within one run and must not carry into the next:
// a later run (the next phase-expansion cycle, or the next candidate set after a re-entry) has
// other tables and weakest reflections. The letter statistics and the secondary set's first limit
// belong to the calls that make them (SYMREL, DACEND) and start afresh with each.
void reset_run_state() { reset_figures_of_merit(); }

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
    GelmorRun run;
    stages.start();
    SYSTA.kstat(StatusWord::figure_of_merit_state) = 0;
    reset_run_state();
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

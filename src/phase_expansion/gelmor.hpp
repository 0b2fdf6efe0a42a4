// GELMOR, the main program of the phase expansion from a partial structure: it frames the run,
// reads and fits the data, fixes the origin and the starting set, runs the symbolic stages the
// kind of ambiguity IDC calls for, and refines the phases by the tangent formula into BINDIF.
#pragma once

#include <cstdint>

#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Process state by intent, not the work of a run: the runs of the process are counted so that the
// banner is listed on the first of them only.
struct GelmorState {
    int32_t NCALL = 0;  // runs of GELMOR in this process, never reset
};
TORMEX_SAVED(GelmorState, GELMOR_STATE);

// The entry's reading of the process: the units, the compound, the switches and the values of the
// known part into the run's settings, and the atom list into its atoms. Nothing else of the folder
// reads the registers or the process records.
void read_process_records(GelmorRun& run);

// The input stage as the entry runs it: DIFTIN on the run, with the crystal data loaded into the
// run after its fresh start and the compound taken again after the control data (which name it
// when the process has none); extended print follows the atom file.
void read_gelmor_input(GelmorRun& run);

// The hand-over at the run's end, also when a stage ends the run: what the input settled (the P1
// treatment, STLMAX, the atom list, the counts of the input) and the figure-of-merit state.
void write_hand_over(const GelmorRun& run);

// The calls of one run in their order; GELMOR passes the real ones. DACOP, DAMAIN, DCMAIN and
// DACEND are called as IDC selects, tested afresh in the order >= 1, >= 2, = 1, >= 1. The stages
// that share the run's work are handed the run.
struct GelmorStages {
    void (*start)();  // KEPROG("GELMOR")
    void (*DIFTIN)(GelmorRun& run);
    void (*QMOP)(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA,
                 WordClampCount& clamps);
    void (*DACOP)(DiftaRecord& DIFTA, DiftbRecord& DIFTB);
    void (*DAMAIN)(SymbolChoice parts);
    void (*DCMAIN)(SymbolChoice parts);
    void (*DACEND)(GelmorRun& run);
    void (*QMTAN)(const GelmorSettings& settings, DiftaRecord& DIFTA, WordClampCount& clamps, CrysaRecord& crystal,
                  SavedTranslations& saved, const GelmorInputCounts& input);
    void (*end)();  // KEPROX
};

// One run through the given calls, with a run record made afresh: NCALL counted, the
// figure-of-merit state word set to 0, the work line of the error reports blanked and, with it, the PSI0 flag of the figures of merit started
// afresh (the Laue-class flag of the figures stays, the crystal data being those of the process),
// the process records read into the run, the banner on the first run of the process, IPSQ set to
// 0 before QMOP, and the hand-over after the stages (also when one of them, the input stage
// included, ends the run). A small partial structure (QMOP leaves IPSQ = 1) takes the same stages as any origin
// fixed by symbols: DACEND then tries candidate solutions and lets their figures of merit choose.
void gelmor_steps(const GelmorStages& stages);

// The calls of the main program: the frame and the stages.
GelmorStages gelmor_stages();

// The main program.
void GELMOR();

}  // namespace tormex

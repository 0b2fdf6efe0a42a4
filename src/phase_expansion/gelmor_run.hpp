// The work of one GELMOR run that its stages hand on to each other: GELMOR() makes one run and
// hands it by reference to the stages that share it, so nothing of an earlier run's work is seen.
// A stage that only needs this record includes this header, never the program's driver.
#pragma once

#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symbolic_triplets.hpp"

namespace tormex {

struct GelmorRun {
    // The input table, the reflection table and the working list with their bookkeeping, and the
    // scalars that pass from one stage to the next (120 KB: a run is only ever made on the heap).
    DiftaRecord DIFTA;
    // The candidates for the symbols: registered by the primary choices (DAMAIN) or the
    // enantiomorph discrimination (DCMAIN), reduced by the symbolic addition (DACEND).
    RedsymState reduction;
    // The acceptance limit of the secondary set as the symbolic addition first found it.
    TaccepState secondary;
    // The translations of the space-group operators before the input stage moved the origin onto
    // a centre of symmetry; the tangent refinement restores them at its end.
    SavedTranslations SAVED_TSYMM;
    // The symbolic relations generated so far in the current pass of the symbolic addition.
    GenercState GENERC_STATE;
    // The solution table of the trials of a small partial structure and the values the figures of
    // merit keep between their calls; the PSI0 figure starts as possible in every run.
    DafopcRecord DAFOPC;
    DafomsState DAFOMS_STATE;
    // The symbolic store with its bookkeeping, and the solution tables of the sign analysis
    // (100 KB: a run is only ever made on the heap).
    DiftbRecord DIFTB;
    // The values clamped when stored into a 16-bit word since a stage last took the count.
    WordClampCount clamps;
};

}  // namespace tormex

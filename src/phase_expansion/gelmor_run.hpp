// The work of one GELMOR run that its stages hand on to each other: GELMOR() makes one run and
// hands it by reference to the stages that share it, so nothing of an earlier run's work is seen.
// A stage that only needs this record includes this header, never the program's driver.
#pragma once

#include <cstdint>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "phase_expansion/sign_analysis.hpp"
#include "phase_expansion/solution_parts.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symbolic_triplets.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The atom list of the process as a value that owns its count: the search for a centre of the
// partial structure reads the atom file into it, and the entry hands it back to the process.
struct GelmorAtoms : AtomListValue {};

// What the input stage found that the closing stage reports, handed back to the process at the end.
struct GelmorInputCounts {
    int32_t centric = 0;       // ICENT of the crystal data as the input stage loaded them
    int32_t bindua_items = 0;  // items read from BINDUA
};

struct GelmorRun {
    // What the run reads of the process (units, switches, values of the known part), and the atom
    // list; the entry fills them, and hands the atoms and what the input settled back.
    GelmorSettings settings;
    GelmorAtoms atoms;
    GelmorInputCounts input_counts;
    // The crystal data as the input stage loaded them, with the translations of the operators
    // referred to the run's origin: the input moves them when it shifts the origin onto a centre of
    // symmetry and the tangent refinement moves them back at its end. Every other stage reads them.
    CrysaRecord crystal;
    // The input table, the reflection table and the working list with their bookkeeping, and the
    // scalars that pass from one stage to the next (120 KB: a run is only ever made on the heap).
    DiftaRecord DIFTA;
    // The candidates for the symbols: registered by the primary choices (DAMAIN) or the
    // enantiomorph discrimination (DCMAIN), reduced by the symbolic addition (DACEND).
    RedsymState reduction;
    // The acceptance limit of the secondary set as the symbolic addition first found it.
    TaccepState secondary;
    // The translations of the operators of the crystal data before the input stage moved the origin
    // onto a centre of symmetry; the tangent refinement restores them at its end.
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

// The figure-of-merit part of the run: its own tables written, the reflection table, the symbolic
// store and the settings read.
inline FigureTables figure_tables(GelmorRun& run) {
    return FigureTables{run.DAFOPC, run.DAFOMS_STATE, run.DIFTA, run.DIFTB, run.settings, run.crystal};
}

// The parts of the run the finding of the solution works on.
inline SolutionTables solution_tables(GelmorRun& run) {
    return SolutionTables{run.settings, run.crystal, run.DIFTA, run.DIFTB, run.DAFOPC, run.DAFOMS_STATE, run.clamps};
}

// What the sign analysis reads of the run.
inline SignAnalysisInputs sign_inputs(const GelmorRun& run) { return SignAnalysisInputs{run.settings, run.DIFTA, run.DIFTB}; }

// The symbol-choice part of the run: the settings read, the tables and the candidate table written.
inline SymbolChoice symbol_choice(GelmorRun& run) {
    return SymbolChoice{run.settings, run.crystal, run.DIFTA, run.DIFTB, run.reduction, run.clamps};
}

}  // namespace tormex

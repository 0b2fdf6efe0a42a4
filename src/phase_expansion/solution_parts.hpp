// The tables of a GELMOR run that the finding of the solution writes: the analysis of the symbol
// relations (SYMREL), the combination of solutions (SOLCOM), the numeric phases (XXLINK) with the
// store of the trials and the figures of merit write the reflection table with its working list,
// the symbolic store with its solution tables, the figure-of-merit tables and the count of clamped
// words, and read the settings and the crystal data (const references here; BINDOP is read on the
// unit the settings name). Handed by value: it holds references, and a const one would still write.
#pragma once

#include "phase_expansion/figures_of_merit.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct WordClampCount;

struct SolutionTables {
    const GelmorSettings& settings;
    const CrysaRecord& crystal;
    DiftaRecord& DIFTA;
    DiftbRecord& DIFTB;
    DafopcRecord& DAFOPC;
    DafomsState& DAFOMS_STATE;
    WordClampCount& clamps;

    // The figure-of-merit tables of these, with what the figures read.
    FigureTables figures() const { return FigureTables{DAFOPC, DAFOMS_STATE, DIFTA, DIFTB, settings, crystal}; }
};

}  // namespace tormex

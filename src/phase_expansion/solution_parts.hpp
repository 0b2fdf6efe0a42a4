// The parts of a GELMOR run that the finding of the solution works on: the analysis of the symbol
// relations (SYMREL), the combination of solutions (SOLCOM), the numeric phases (XXLINK) with the
// store of the trials and the figures of merit. The settings and the crystal data are read; the reflection table with
// its working list, the symbolic store with its solution tables, the figure-of-merit tables and
// the count of clamped words are written (BINDOP is read on the unit the settings name).
#pragma once

#include "phase_expansion/figures_of_merit.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct WordClampCount;

struct SolutionParts {
    const GelmorSettings& settings;
    const CrysaRecord& crystal;
    DiftaRecord& DIFTA;
    DiftbRecord& DIFTB;
    DafopcRecord& DAFOPC;
    DafomsState& DAFOMS_STATE;
    WordClampCount& clamps;

    // The figure-of-merit part of these.
    FigureWork figures() const { return FigureWork{DAFOPC, DAFOMS_STATE, DIFTA, DIFTB, settings, crystal}; }
};

}  // namespace tormex

// Ambiguity choices of the primary set: a few strong reflections whose partial-structure phase is
// poorly determined become symbols (the letters A..J), one per parity group at a time, chosen by
// a ranking figure of about 100 E1 (1 - W1) sqrt(equivalents).
//
// At most kMaxSymbols symbols exist: the sign analysis later runs over all 2^n combinations of
// their signs, so their number is bounded; candidates beyond the bound are refused (and, for a
// small partial structure, held in reserve for a later reduction).
#pragma once

#include <cstdint>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"

namespace tormex {

// The parts of the run the choice of the symbols works on (DAMAIN, DACAS, DCMAIN): the settings and
// the crystal data read; the reflection table with its working list, the symbolic store, the candidate table of the
// reduction and the count of clamped words written.
struct SymbolChoice {
    const GelmorSettings& settings;
    const CrysaRecord& crystal;
    DiftaRecord& DIFTA;
    DiftbRecord& DIFTB;
    RedsymState& reduction;
    WordClampCount& clamps;
};

// Chooses the symbols of the primary set: ranks the reflections, scans the parity groups in two
// passes, and prints the choices and their count. Ends the run with "No symbols" when none is found.
// The candidates go to the run's reduction table, started afresh here.
void DAMAIN(SymbolChoice parts);

// Makes the reflection whose record is at base K the next symbol when it qualifies (no relation
// ties it to two symbols already chosen, and a letter is free); the caller sees the outcome in
// the record (word 7 negative) and in DIFTB.JSYMB. For a small partial structure every candidate
// is also stored in the candidate table of the run (parts.reduction).
void DACAS(int32_t K, SymbolChoice parts);

}  // namespace tormex

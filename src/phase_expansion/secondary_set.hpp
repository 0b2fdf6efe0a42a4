// The secondary set of the symbolic addition, TACCEP: reflections whose best symbolic phase (the
// head entry of their chain in DIFTB) is consistent and reliable enough to be accepted for the
// time being, at most MAXT of them.
//
// An attempt runs three passes over the reflection table: pass 1 histograms alpha * E1 of the
// candidates and fixes the threshold AEMIN aimed at MAXT + 10 of them (VALDIS); pass 2 counts the
// letters the candidates above it use; between pass 2 and pass 3 a letter used fewer than 4 times
// (fewer than 1 when the starting set has at most 20 entries), but used, is marked rare; pass 3
// accepts, in table order, the candidates above AEMIN whose letters are not rare, appends them to
// the working list and (unless a symbol reduction is pending, REDUS) enters their phases, weights
// and marks into the records.
// When nothing is accepted, QEET is halved less 0.01 and the attempt repeated while it stays above
// 0.4 of its value at the first entry.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DiftaRecord;
struct DiftbRecord;
struct GelmorSettings;
struct WordClampCount;

// The acceptance limit QEET as it stood when TACCEP was first entered in the run that holds this
// record (GelmorRun::secondary, kept over every TACCEP of the run); the retries stop once QEET
// falls to 0.4 of it, so they never refer to the limit of an earlier run.
struct TaccepState {
    bool entered = false;  // QEETO holds the value of the first entry
    float QEETO = 0.0f;
};

// Integer percentage of the consistency limit, formed from the single-precision QEET widened to
// double: 0.8 gives 80, 0.7 gives 69, 0.9 gives 89.
int32_t consistency_percent(float QEET);

// NLET(1..10): in, 1 for every symbol in use and 0 for the other slots; out, 1 plus the accepted
// reflections using the letter for the usable symbols, 1 for the rare ones, 0 for the unused.
// NTEMP: out, the reflections accepted (0 when none was found even after the retries). The settings
// read; the working list and the symbolic store written; state: the record of the first limit of
// the run (GelmorRun::secondary), taken on the first call of the run.
void TACCEP(FSpan<int32_t> NLET, int32_t& NTEMP, const GelmorSettings& settings, DiftaRecord& DIFTA,
            DiftbRecord& DIFTB, TaccepState& state, WordClampCount& clamps);

}  // namespace tormex

// The orientation search ORIENT: for every search model of ATMOD it finds the orientations whose
// intramolecular vectors fit the sharpened Patterson map best and writes them as oriented sets
// to ATOMS, of which the keep file ATORI is made after the last model for the translation search.
#pragma once

#include <cstdint>

namespace tormex {

struct OrientRun;

// The refinement passes of a model run while the selection's step is at least this (degrees).
inline constexpr float kRefinementThreshold = 0.35f;

void ORIENT();

// ORIENT with `cycle` in place of MORV for every scan cycle (a benchmark records the cycles so).
void run_orientation_search(void (*cycle)(OrientRun&));

// The scan cycles of one search model once its vector set and the map are ready: cycle 1, on the
// program's own sets the region cycle, the first selection, and the refinement passes while the
// step is at least the threshold (two at most). `cycle` runs one scan cycle: MORV in the program.
void scan_model_cycles(OrientRun& run, int32_t MPARIN, void (*cycle)(OrientRun&));

}  // namespace tormex

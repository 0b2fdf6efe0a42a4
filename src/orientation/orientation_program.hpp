// The orientation search ORIENT: for every search model of ATMOD it finds the orientations whose
// intramolecular vectors fit the sharpened Patterson map best and writes them as oriented sets
// to ATOMS, of which the keep file ATORI is made after the last model for the translation search.
//
// This file is the program's edge with the process: the only one of the orientation search that
// reads the registers, the unit table and the process records (into the run's settings and crystal
// part, as values) and writes the hand-over (the status words IFLEX and MFLEX, the key word of the
// end of the model file, the Patterson-symmetry code of the crystal).
#pragma once

#include <cstdint>

namespace tormex {

struct OrientRun;
struct ModelSearch;
struct ScanInputs;
struct StoreLoadInputs;

// The refinement passes of a model run while the selection's step is at least this (degrees).
inline constexpr float kRefinementThreshold = 0.35f;

// One scan cycle of a model: MORV in the program.
using ScanCycleFunction = void (*)(const ScanInputs&, ModelSearch&);

void ORIENT();

// ORIENT with `cycle` in place of MORV for every scan cycle (a benchmark records the cycles so).
void run_orientation_search(ScanCycleFunction cycle);

// What the load of the Patterson map reads, from the run's settings, crystal part and heights.
StoreLoadInputs store_load_inputs(const OrientRun& run);

// The settings from the registers, the unit table and the process records, and the crystal part
// from the crystal data, as they stand.
void read_process_records(OrientRun& run);

// The start of a run: the crystal data read from their file, the process records as above, the
// Patterson-symmetry code into its key word, and the control data (ORVIN). Gives MPARIN, the
// number of scan sets the control data gave.
int32_t start_orientation_run(OrientRun& run);

// The next search model of atmod (READAT) into the run; gives the end code of its set (also left
// in the key word atom_list_end), -1 when the file has no further model.
int32_t read_next_model(OrientRun& run);

// The vector set of the current model (ORVEC) and, on the first model, the Patterson map (ORDEK).
void prepare_model_search(OrientRun& run);

// The scan cycles of one search model once its vector set and the map are ready: cycle 1, on the
// program's own sets the region cycle, the first selection, and the refinement passes while the
// step is at least the threshold (two at most).
void scan_model_cycles(const ScanInputs& in, ModelSearch& work, int32_t MPARIN, ScanCycleFunction cycle);

}  // namespace tormex

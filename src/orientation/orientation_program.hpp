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

struct OrientCrystal;
struct OrientRun;
struct OrientSettings;
struct ModelSearch;
struct PattersonHeights;
struct PattersonStore;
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
StoreLoadInputs store_load_inputs(const OrientSettings& settings, const OrientCrystal& crystal,
                                  const PattersonHeights& heights);

// The settings from the registers, the unit table and the process records, and the crystal part
// from the crystal data, as they stand.
void read_process_records(OrientSettings& settings, OrientCrystal& crystal);

// The Patterson constants of the coefficients the map was made from, as they stand at the start:
// the origin-peak height the store is scaled by (a whole number, truncated) and the peak profile
// the model's vectors are weighed by.
void take_patterson_constants(PattersonHeights& heights, PattersonStore& store);

// The start of a run: the crystal data read from their file, the process records as above, the
// words the run hands on as the process holds them, and the control data (ORVIN). Gives MPARIN,
// the number of scan sets the control data gave. The entry's own step: it fills the settings, the
// crystal part, the hand-over and the scan sets of the run, so it takes the run.
int32_t start_orientation_run(OrientRun& run);

// The next search model of atmod (READAT) into the run; gives the end code of its set (also kept
// for the hand-over), -1 when the file has no further model. The entry's own step: it keeps the
// model file's state in the run and follows a PRINT record into the settings, so it takes the run.
int32_t read_next_model(OrientRun& run);

// The hand-over at the run's end: the status words IFLEX and MFLEX, the key words of the end of
// the model file and of the Patterson symmetry.
void write_hand_over(const OrientRun& run);

// The vector set of the current model (ORVEC, into work.VECDAT) and, on the first model, the
// Patterson map (ORDEK): the peak heights set up and the store loaded.
void prepare_model_search(const OrientSettings& settings, const OrientCrystal& crystal, ModelSearch& work,
                          PattersonHeights& heights, PattersonStore& store);

// The scan cycles of one search model once its vector set and the map are ready: cycle 1, on the
// program's own sets the region cycle, the first selection, and the refinement passes while the
// step is at least the threshold (two at most).
void scan_model_cycles(const ScanInputs& in, ModelSearch& work, int32_t MPARIN, ScanCycleFunction cycle);

}  // namespace tormex

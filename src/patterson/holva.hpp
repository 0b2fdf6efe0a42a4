// HOLVA, the heavy-atom Patterson interpretation: from the crystal data, the cell contents, the
// Patterson vector list on ATOMS and the sharpened Patterson map on FMAP it finds sets of
// heavy-atom positions that agree with the Patterson function.
#pragma once

#include "patterson/holva_work.hpp"

namespace tormex {

// The main program (queue word, banner and routine name "HOLVA"): it makes its run, then its start
// step, the steps of holva_preparation, then on the road of the search the candidate list (the
// symmetry map's peaks, or in the P1 method the Patterson vectors with their images; none ends the
// run with "No peaks found in the symmetry map") and the set search; no kept set ends the run with
// "No solution acceptable !" (key 106). The kept sets, or the sets of the direct interpretation,
// are written out and handed over to the next programs.
void HOLVA();

struct SearchTrace;
// HOLVA's steps between its start and its end steps on the run's work, with what the passes of the
// search did going to trace when it is given.
void holva_steps(HolvaWork& run, SearchTrace* trace);

// What the stages read of the process: the units of their files and the compound code.
HolvaSettings read_holva_settings();

// Start of a run: the image enumeration reset, the crystal data loaded from crystal_unit (crysda
// left open on it); gives the part of them that the stages read.
HolvaCrystal PREPRO(int32_t crystal_unit);
// The crystal data loaded (PREPRO) into crystal, and what they decide: the Patterson-symmetry code
// and the P1 method of the space group (the heavy-atom table may switch it on later).
void start_from_crystal_data(HolvaSettings& s, HolvaCrystal& crystal);

// The steps of a run between the start step and the set search: the crystal data and Patterson
// symmetry, the heavy-atom table, the map-file heights and the vector list and, on the road of the
// search, the stored map with its scale, the expected pair heights, the origin peak removed and
// the permitted origin shifts. True when the sets of the direct interpretation
// are the result (at most two heavy atoms and at least one direct set), which skips the map.
bool holva_preparation(HolvaWork& run);

// The hand-over of the process's words at the run's end, before the sets are written out: the P1
// method (run switch), the Patterson-symmetry code, the read-out mode and the limit fraction as a
// fresh run starts them (10 and 0.0), and, once the map is stored, its single-vector and origin
// heights and its scale.
void write_hand_over(const HolvaWork& run);

}  // namespace tormex

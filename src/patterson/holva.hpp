// HOLVA, the heavy-atom Patterson interpretation: from the crystal data, the cell contents, the
// Patterson vector list on ATOMS and the sharpened Patterson map on FMAP it finds sets of
// heavy-atom positions that agree with the Patterson function.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Capacities of the program (MXPKS, the peaks that enter the set search, comes with the cross table).
inline constexpr int32_t MXPEAK = 250;   // peaks of the symmetry map kept in XP
inline constexpr int32_t MXSTSX = 30;    // kept sets in XZ
inline constexpr int32_t kSetRows = 105; // rows of a set in XZ
inline constexpr int32_t NUMTAB = 300000;  // 16-bit words of the stored map in the blank record

// The work tables that HOLVA hands from step to step; each run sets them before reading them.
struct HolvaTables {
    FArray<float, kSetRows, MXSTSX> XZ;  // kept heavy-atom sets, best first
    int32_t NSTSXZ = 0;                  // sets in XZ
    FArray<float, 5, MXPEAK> XP;         // search peaks: x, y, z, height, multiplicity factor
    int32_t NOP = 0;                     // peaks in XP
    float PFMAPX = 0.0f;                 // map value that becomes the top of the stored scale
    float PORIGI = 0.0f;                 // height of the origin peak (map-file, then stored units)
};
TORMEX_SAVED(HolvaTables, HOLVA_TABLES);

// The main program (queue word, banner and routine name "HOLVA"): its start step, the steps of
// holva_preparation, then on the road of the search the candidate list (the symmetry map's peaks,
// or in the P1 method the Patterson vectors with their images; none ends the run with "No peaks
// found in the symmetry map") and the set search; no kept set ends the run with "No solution
// acceptable !" (key 106). The kept sets, or the sets of the direct interpretation, are written
// out and handed over to the next programs.
void HOLVA();

struct SearchTrace;
// HOLVA's steps between its start and its end steps, with what the passes of the search did
// going to trace when it is given.
void holva_steps(SearchTrace* trace);

// The steps of a run between the start step and the set search: the crystal data and Patterson
// symmetry, the heavy-atom table, the map-file heights and the vector list and, on the road of the
// search, the stored map with its scale, the expected pair heights, the origin peak removed and
// the permitted origin shifts. True when the sets of the direct interpretation
// are the result (at most two heavy atoms and at least one direct set), which skips the map.
bool holva_preparation();

}  // namespace tormex

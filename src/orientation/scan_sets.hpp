// The table of scan sets that the region and selection steps lay for the next scan cycle, and
// the sort of the rotation-map points by significance.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex {

struct ScandaRecord;

// The grid of one scan set as the region and selection steps lay it: begin angles (degrees) and
// points along A, B and C.
struct ScanSetGrid {
    float AI = 0.0f, BI = 0.0f, CI = 0.0f;
    int32_t NA = 0, NB = 0, NC = 0;
};

// STOPAR: appends one scan set to the model's SCANDA s: the begin angles and points of g, the
// increments DELA, DELB, DELC that the caller set; ISIG (the significance of the point the set
// surrounds) is printed only. Angles and counts are stored as given. With extended print (SWPRI)
// the set goes to lis2 as a row of a table, headed before set 1. A call on a full table (100
// sets) ends the run.
void STOPAR(ScandaRecord& s, const ScanSetGrid& g, int32_t ISIG, bool SWPRI);

// SORT4: sorts elements 1..N of IX into falling order, moving A, B and C along, by a Shell sort
// whose gaps and passes fix the order of equal keys (it is not a stable sort).
void SORT4(FSpan<int32_t> IX, FSpan<float> A, FSpan<float> B, FSpan<float> C, int32_t N);

// The gaps SORT4 uses for N elements, largest first (none for N <= 1).
std::vector<int32_t> sort4_gaps(int32_t N);

}  // namespace tormex

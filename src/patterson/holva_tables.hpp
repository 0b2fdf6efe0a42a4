// The work tables that HOLVA hands from step to step: the kept heavy-atom sets (XZ, rows in
// patterson/kept_sets.hpp) with their number, and the candidate peaks of the set search (XP, rows in
// patterson/search_peak_table.hpp) with theirs. Part of the run's work (HolvaWork).
#pragma once

#include <cstdint>

#include "patterson/kept_sets.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t MXPEAK = 250;  // peaks of the symmetry map kept in XP

struct HolvaTables {
    FArray<float, kSetRows, MXSTSX> XZ;  // kept heavy-atom sets, best first
    int32_t NSTSXZ = 0;                  // sets in XZ
    FArray<float, kSearchPeakValues, MXPEAK> XP;  // search peaks
    int32_t NOP = 0;                     // peaks in XP
};

}  // namespace tormex

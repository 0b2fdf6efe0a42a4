// The reflection merge: the reflection file becomes the reflection store.
//
// Every record the reader returns is filtered (lattice-centring, screw and glide absences; the
// user's index limits XDATX.HKLMAX and resolution limit XDATX.STLMAX; indices above 99, which
// cannot be packed), given the packed code of its unique representative (Friedel mates share
// it), floored (F >= 0.01, sigma >= F/100 and 0.01, sigma >= F/6 for code JC 2) and kept as F^2
// in the raw list. The raw list is then merged in blocks of 10000 consecutive box codes through
// a merge table, without sorting: mean F^2 and sigma(mean F^2) = sum sigma(F^2) / N^1.5 per
// unique reflection, stored as F and sigma(F) in ascending code. The Wilson statistics, the
// Wilson fit, the run-log entries and the expected peak heights follow.
#pragma once

#include <cstdint>

#include "kernel/farray.hpp"

namespace tormex {

// The merge table, one column per box code of the current block: count, packed code, sum of
// F^2, sum of sigma(F^2).
struct MergeTable {
    FArray<float, 4, 10000> AREF;
};
inline MergeTable merge_table;

// Once per process, before any structure factor is computed.
void MERBIN();

}  // namespace tormex

// The rotation scan of one scan-parameter set: every rotation (A, B, C) of the set's grid turns the
// vectors in use, looks each up in the stored Patterson map, forms the minimum functions, and
// writes one record per (A, B) row to the rotation map MFUN.
#pragma once

#include <cstdint>

#include "runtime/process_state.hpp"

namespace tormex {

// The flat index of the last vector in use, fixed by the first set of a cycle.
struct RotationScanState {
    int32_t NVC = 0;
};
TORMEX_SAVED(RotationScanState, rotation_scan_state);

// The most C points of one row of a set.
inline constexpr int32_t kMaxCPoints = 65;

// ORV: scans set IPAR of SCANDA with the vectors of VECDAT: the set's header record and its NA x NB
// row records go to MFUN (rewound when IPAR is 1), NPOINT, AAA and SSS grow with the set. The row's
// sums go through 64-bit integers (a sum of squares of minimum-function values passes 2^31 easily).
// A set of more than 65 C points ends the run before anything of it is written.
void ORV(int32_t IPAR);

}  // namespace tormex

// The rotation scan of one scan-parameter set: every rotation (A, B, C) of the set's grid turns the
// vectors in use, looks each up in the stored Patterson map, forms the minimum functions, and
// keeps the values of every (A, B) row in the rotation map of the run.
#pragma once

#include <cstdint>

namespace tormex {

struct ModelSearch;
struct ScanInputs;

// The most C points of one row of a set.
inline constexpr int32_t kMaxCPoints = 65;

// ORV: scans set IPAR of SCANDA with the vectors in use of VECDAT into a set of the model's rotation
// map (set 1 starts the map afresh and fixes the vectors scanned for the cycle), through the cell
// and the store of `in` in the cycle's read-out mode ITPL; NPOINT, AAA and SSS grow with the set. The row's sums go through 64-bit integers (a sum of squares of
// minimum-function values passes 2^31 easily). A set of more than 65 C points ends the run before
// anything of it is kept.
void ORV(const ScanInputs& in, ModelSearch& work, int32_t IPAR);

}  // namespace tormex

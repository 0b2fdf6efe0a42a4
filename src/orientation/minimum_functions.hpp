// The minimum functions of one rotation of the search model: for each function j, 1800 times the
// Patterson values summed over the weights summed, of the MM(j) rotated vectors with the lowest
// Patterson value per unit weight.
#pragma once

#include <cstdint>

#include "orientation/orientation_records.hpp"
#include "runtime/farray.hpp"

namespace tormex {


// The values of the MMM functions at one point, from the vectors 1..NVECB of VECTB (their weight,
// Patterson value per unit weight and Patterson value), into LMIN(1..MMM). The vectors are taken
// in rising order of their ratio, the earlier one first among equal ratios; the sums run in that
// order in single precision, and each quotient, formed in double, is cut toward zero. VECTB is
// only read.
void minimum_function_values(const FArray<VectorInUse, MAXV>& VECTB, int32_t NVECB, int32_t MMM,
                             const FArray<int32_t, 3>& MM, FSpan<int32_t> LMIN);

// ISF: the minimum functions of the current point, over the vectors 1..NVECS of v.VECTB, into
// LMINC(N3C, 1..MMM) of s.
void ISF(const VecdatRecord& v, int32_t NVECS, ScandaRecord& s, int32_t N3C);

}  // namespace tormex

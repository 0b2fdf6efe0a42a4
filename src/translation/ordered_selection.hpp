// The ordered selection of the verification: the items with the largest values of one row of a
// table, largest first. The model ranking, the vector-length window, the choice of search vectors
// and the image-seeking value all take their lists from it and rely on its tie order.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// INDXHV(1..min(NHIGST, NE)) = the item numbers (columns 1..NE of ARRAY, NDIM1 values per item)
// of the NHIGST largest values of row ISQ, largest first. Equal values keep increasing item
// number, and at the cut-off an item equal to the smallest one kept is not taken, so the earlier
// item stays. Entries of INDXHV behind NE are left as they were; ARRAY is not changed. N1 is not
// read: every list starts empty.
void DETSET(FSpan<int32_t> INDXHV, int32_t NHIGST, FSpan<const float> ARRAY, int32_t NDIM1, int32_t NE, int32_t ISQ,
            int32_t N1);

}  // namespace tormex

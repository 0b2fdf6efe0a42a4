// A histogram of values that chooses cut-offs without keeping the values: open it over a range,
// add values one by one, then ask for the value beyond which the n largest values lie (the n
// smallest, when the range was given falling).
//
// With the bounds V1 < V2 and KM bins: bin 1 holds the values below V1, bins 2..KM-1 equal
// steps of (V2 - V1) / (KM - 2), bin KM the values from V2 up. A cut-off is interpolated in its
// bin as though the bin's values were spread evenly over it; the outer edges of the two end bins
// are the smallest and largest values added.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The geometry of the open histogram and the extremes of its values; one histogram is open at
// a time.
struct HistogramState {
    float VMIN = 0.0f;  // the first bound
    float VINC = 0.0f;  // bin width
    float VSUB = 0.0f;  // bin offset, VMIN - 2 VINC
    float VBOT = 0.0f;  // smallest value added
    float VTOP = 0.0f;  // largest value added
};
TORMEX_SAVED(HistogramState, histogram_state);

// KEY < 0: open over V1..V2 with KM (at least 3) bins, KARR and KEND cleared; equal bounds are
// an error (-4). KEY = 0: add the value V1. KEY = n > 0: V1 = the cut-off for the n largest
// values (V1 = V2 when no value has been added). KARR, KM and KEND belong to the caller and are
// passed unchanged to every call.
void VALDIS(int32_t KEY, float& V1, float V2, FSpan<int32_t> KARR, int32_t KM, int32_t& KEND);

}  // namespace tormex

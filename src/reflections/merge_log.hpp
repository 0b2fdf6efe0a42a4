// The merge's entries in the run log, the maximum index values that hold for every
// symmetry-equivalent setting of the crystal system, and the count of the reflections that lie
// beyond the indices the store holds.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Appends the three merge entries (count and index range; resolution and maximum indices; scale
// and overall B, marked MERBSC) to the run log on unit IFILE(1), unless the last MERBSC entry
// holds the same scale (4 decimals), B (3 decimals) and the last NREF entry the same count. The
// caller closes the log unit.
void LOGMER(int32_t NREF, FSpan<const float> HMAX, FSpan<const float> HMIN, FSpan<const float> HKLMAX, float STLMAX,
            float SCALE, float BOV);

// HKLMAX(i) = the largest |index i| of HMIN..HMAX, made equal over the axes that the crystal
// system ISYST (4 and above) makes equivalent; for those systems HKMAX (largest |h + k|) is
// first lowered to 99. Systems 0..3 keep each axis's own maximum and leave HKMAX alone.
void HKLSYX(int32_t ISYST, FSpan<const float> HMAX, FSpan<const float> HMIN, float& HKMAX, FSpan<float> HKLMAX);

// The reflections left out because an index lies beyond -99..99, the range of the packed codes
// of the reflection store (k and l cannot pass it; the tables of the index box and the maps
// take h no further): a cell edge over about 70 A at 0.7 A resolution gives such indices.
// `add` counts one, `report` says how many, how far the indices reach and why, on the screen
// and in the listing (nothing when there are none).
struct IndicesBeyondStore {
    static constexpr float kLargest = 99.0f;
    int32_t count = 0;
    FArray<float, 3> reach;  // the largest |index| of each axis among them

    // Whether HKL lies beyond the store; it is then counted.
    bool beyond(FSpan<const float> HKL);
    void report() const;
};

}  // namespace tormex

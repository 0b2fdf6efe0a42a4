// Peak finding in the map: every grid point above its 18 nearest neighbours and the running
// threshold is a candidate; a least-squares paraboloid through the 19 values places it between the
// grid points; symmetry-equivalent candidates within the merge distance are merged.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "kernel/peak_list.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Offsets (x, y, z) of the 19 points in table order: by y offset, then x, then z.
extern const FArray<int32_t, 3, 19> kPeakNeighbours;

// The paraboloid through the 19 values B (table order).
struct PeakFit {
    float F = 0, C = 0, D = 0, E = 0, A = 0;
    float DELTAX = 0, DELTAY = 0, DELTAZ = 0;  // shifts in grid steps (0 when a gradient exceeds F)
    float BINT = 0;                            // interpolated maximum, at most 1.1 x the centre
    float H0 = 0;                              // max(BINT, centre)
};
PeakFit peak_fit(FSpan<const float> B);
// The volume term of a density peak from the 19 values, with h the square-root height.
float peak_volume(FSpan<const float> B, float h);

// The parabola through (-1, BX2), (0, BX3), (+1, BX4) at -2 (BX1) and +2 (BX5), never above the
// neighbouring inner value and never negative.
void EXTPOL(float BX2, float BX3, float BX4, float& BX1, float& BX5);

// Searches the map for the peaks wanted (SEARDA.NPIC), keeping a list of min(2 NATX, MAXAT - 1)
// entries in the peak list X of MAXAT entries; on return the list is sorted and SEARDA.NPIC says
// how many leading entries to use.
void PKSRCH(PeakList X, int32_t MAXAT, const FourierMap& map);

}  // namespace tormex

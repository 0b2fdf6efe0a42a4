// The peaks of the symmetry minimum-function map: a search of the stored grid for points that no
// face or edge neighbour exceeds, each peak refined between the grid points on a quarter-step
// grid, and the list of the highest peaks, at most 250, highest first.
//
// The search and the refinement are written over a grid reader and an evaluator handed in, so
// that they can run on any small grid; DKMAP, SMAXMN and PEAKHG tie them to the stored symmetry
// map and its minimum function.
#pragma once

#include <cstdint>
#include <functional>

#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Peaks the list can hold.
inline constexpr int32_t kMaxMapPeaks = 250;

// The stored box of a grid: indices ISS(I)..LXYZS(I) on axis I, GTXYZS(I) divisions of the cell
// edge (index i lies at i / GTXYZS(I)). The box is not periodic.
struct GridBox {
    FArray<int32_t, 3> ISS;
    FArray<int32_t, 3> LXYZS;
    FArray<float, 3> GTXYZS;
};

// The value at grid point (IX, IY, IZ); 0.0 outside the box.
using GridValue = std::function<float(int32_t IX, int32_t IY, int32_t IZ)>;
// Refines the grid peak at X (fractional) on steps STEPX: XMAX(1..3) the refined position, SMAX
// its height; XMAX(4..5) are left alone.
using PeakRefinement = std::function<void(FSpan<const float> X, FSpan<const float> STEPX, FSpan<float> XMAX, float& SMAX)>;

// The peaks of the grid, scanned z, y, x ascending over the box less its outermost layer on every
// axis of more than one point. A point is a peak when its value is at least PLEVEL and none of its
// 18 face and edge neighbours is higher; of equal stored values (the same hundredth) a later
// neighbour in scan order that lies within the upper search limits takes the peak from the point.
// Each peak is refined and filed by height into XP (5 values per peak: x, y, z, height, 0.0), at
// most min(NPEAKS, 250) of them; a full list gives its lowest peak up to one at least as high. On
// return columns 1..NO of XP hold the peaks, highest first, equal heights in the order found.
void grid_peak_search(const GridBox& box, const GridValue& value, int32_t NPEAKS, float PLEVEL,
                      const PeakRefinement& refine, int32_t& NO, FSpan2<float> XP);

// The value of symmetry operation NS alone at X.
using OperationValue = std::function<float(FSpan<const float> X, int32_t NS)>;

// Refinement of the peak at X over the 5 x 5 x 5 points at -1/2 .. +1/2 grid step in quarter steps:
// each operation 2..NSSY is evaluated at X and at the four quarter-step offsets along each axis, a
// sub-grid point is estimated per operation by adding the three one-axis changes, and its value is
// the smallest estimate. XMAX(1..3) is the point of the largest value (the first of equal ones,
// x fastest), SMAX that value. A point no value is above 0 for, or only values of 30254 or more
// (operations whose vectors were all passed over), stays at X with SMAX 0.
void quarter_step_refinement(FSpan<const float> X, FSpan<const float> STEPX, int32_t NSSY, const OperationValue& value,
                             FSpan<float> XMAX, float& SMAX);

// The value of the stored symmetry map (layout SYMDEK, in the stored map's table ITAB) at grid
// point (IX, IY, IZ): the stored element / 99.0, or 0.0 outside the stored box on any axis
// (nothing is read then).
float DKMAP(const SymdekRecord& SYMDEK, FSpan<const int16_t> ITAB, int32_t IX, int32_t IY, int32_t IZ);

// The box of the stored symmetry map of layout SYMDEK.
GridBox symmetry_map_box(const SymdekRecord& SYMDEK);

// Refinement of the symmetry-map peak at grid point X (fractional) on the grid steps STEPX: the
// quarter-step refinement over the operations 2..NSSY of the Harker table of `in`, each
// operation's weighted value from the symmetry minimum function of `in`. Needs NSSY of at least 2.
void SMAXMN(FSpan<const float> X, FSpan<const float> STEPX, FSpan<float> XMAX, float& SMAX,
            const SymmetryMinimumInputs& in);

// The peaks of the stored symmetry map of layout SYMDEK (in the table of the stored map that `in`
// reads) at or above PLEVEL, refined by SMAXMN over the symmetry minimum function of `in`: NO
// peaks in XP (5 x 250: x, y, z, refined height, 0.0), highest first, at most min(NPEAKS, 250).
void PEAKHG(const SymdekRecord& SYMDEK, int32_t NPEAKS, float PLEVEL, int32_t& NO, FSpan2<float> XP,
            const SymmetryMinimumInputs& in);

}  // namespace tormex

// The combined weights of the vectors of a placed model: the Patterson height expected at each
// vector when the model is right, its own base weight plus the base weight of every vector of the
// model that a Patterson symmetry operation brings within one peak radius of it, times the peak
// profile at that distance, where the two can coincide wherever the model stands. The combined
// weights choose the search vectors and weigh the Patterson values found at them.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The bounds of ISELGG, made on its first call of the process for its limit and the cell.
struct OverlapDistanceBounds {
    FArray<float, 3> DM1;  // largest fractional component along each axis of a vector of length DMAX1
    float DMASQ1 = 0.0f;   // DMAX1 squared
    bool DMA1CH = true;    // the bounds are still to be made
    float DMAX1 = 0.0f;    // the limit they were made for
    int32_t load = -1;     // the load of the crystal data they were made from
};
TORMEX_SAVED(OverlapDistanceBounds, overlap_distance_bounds);

// One model's overlap step: the combined weights (OVLTAB), a new choice of search vectors when
// ASYMNW (SELVEC; ASYMNW false afterwards), and VCTSET.VECT rows 1 to 4 of the NVV search vectors.
void VECSET(bool& ASYMNW);

// ASVECT row 5 of every vector of VCTSET from rows 1 to 4, the sets, the equivalence table and
// the peak profile PROFIX.
void OVLTAB();

// CONOVL: the images of vectors of set NVSET under a rotation of signed code INS can coincide with
// the vectors of set IVS (1..NVSET) at any placement of the model (from VCTSET.IQTRVS).
void GEQTVS(int32_t NVSET, int32_t IVS, int32_t INS, bool& CONOVL);

// True when X - Y, each component reduced by its nearest whole number, is not longer than DMAX1
// (Angstrom); DISTSQ then holds its squared length (it is written only when the per-axis bounds
// pass). Every call of a run passes the same limit.
bool ISELGG(FSpan<const float> X, FSpan<const float> Y, float DMAX1, float& DISTSQ);

// Adds to the combined weights W1 and W2 of two vectors of base weights WI1 and WI2 each other's
// base weight times the profile at the squared distance RR2 (nothing beyond PROFIX.RMAX2); when
// EQUIVV (a vector with its own image) only W1 gains.
void COVERW(float WI1, float& W1, float WI2, float& W2, bool EQUIVV, float RR2);

}  // namespace tormex

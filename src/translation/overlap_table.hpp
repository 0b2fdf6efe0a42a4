// The combined weights of the vectors of a placed model: the Patterson height expected at each
// vector when the model is right, its own base weight plus the base weight of every vector of the
// model that a Patterson symmetry operation brings within one peak radius of it, times the peak
// profile at that distance, where the two can coincide wherever the model stands. The combined
// weights choose the search vectors and weigh the Patterson values found at them.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct ConvarRecord;
struct CrysaRecord;
struct DunselRun;
struct ImsefuRecord;
struct ModelEvaluationInputs;
struct OverlapDistanceBounds;
struct ProfixRecord;
struct SearchVectorLimits;
struct VctsetRecord;

// One model's overlap step: the combined weights (OVLTAB), a new choice of search vectors when
// ASYMNW (SELVEC, with the control values of CONVAR; ASYMNW false afterwards), and VCTSET.VECT
// rows 1 to 4 of the NVV search vectors.
void VECSET(const ModelEvaluationInputs& in, const ConvarRecord& CONVAR, VctsetRecord& VCTSET,
            OverlapDistanceBounds& overlap, SearchVectorLimits& limits, ImsefuRecord& IMSEFU, bool& ASYMNW);

// ASVECT row 5 of every vector of VCTSET from rows 1 to 4, the sets, the equivalence table and
// the peak profile of the stored map; the distance bounds of the profile's reach are kept in
// overlap.
void OVLTAB(const CrysaRecord& crystal, const ProfixRecord& profile, VctsetRecord& VCTSET,
            OverlapDistanceBounds& overlap);

// CONOVL: the images of vectors of set NVSET under a rotation of signed code INS can coincide with
// the vectors of set IVS (1..NVSET) at any placement of the model (from the run's VCTSET.IQTRVS).
void GEQTVS(const DunselRun& run, int32_t NVSET, int32_t IVS, int32_t INS, bool& CONOVL);

// True when X - Y, each component reduced by its nearest whole number, is not longer than DMAX1
// (Angstrom); DISTSQ then holds its squared length (it is written only when the per-axis bounds
// pass). Every call of a run passes the same limit, whose bounds are kept in overlap.
bool ISELGG(const CrysaRecord& crystal, OverlapDistanceBounds& overlap, FSpan<const float> X, FSpan<const float> Y,
            float DMAX1, float& DISTSQ);

// Adds to the combined weights W1 and W2 of two vectors of base weights WI1 and WI2 each other's
// base weight times the profile at the squared distance RR2 (nothing beyond its RMAX2); when
// EQUIVV (a vector with its own image) only W1 gains.
void COVERW(const ProfixRecord& profile, float WI1, float& W1, float WI2, float& W2, bool EQUIVV, float RR2);

}  // namespace tormex

// The limit heights of the heavy-atom set search on the stored-map scale, in PATDAT: for every
// atom type a self-vector limit PLIMS, for every pair of the types taking part a cross-vector limit
// PLIMC, and the lowest limit PLIM.
//
// A vector between atoms of types i and j is expected at PATAD + SCPAT Z(i) Z(j); its limit is the
// same with the product scaled by the limit fraction (cross vectors) or 1.25 times it (self
// vectors). The first call of a run derives the fraction from the peak list; the search stages
// share it afterwards through the key word FRACIN.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Limits for the present composition of ELEMA (LTHV, LT1), reported on lis2 where a value in
// hundredths has changed since it was last reported; NP3 = the number of leading peaks of XP2
// (5 x NP2, highest first) that reach PLIMS(LTHV), the first peak always counted. PLIMC holds
// -1.0 for every pair this call does not compute; after the first call of a run PLIM only falls.
// The saved fraction and reported values belong to the run: they are put back at the start of
// every HOLVA run.
void PATHLI(FSpan2<const float> XP2, int32_t NP2, int32_t& NP3);

}  // namespace tormex

// The limit heights of the heavy-atom set search on the stored-map scale, in PATDAT: for every
// atom type a self-vector limit PLIMS, for every pair of the types taking part a cross-vector limit
// PLIMC, and the lowest limit PLIM.
//
// A vector between atoms of types i and j is expected at PATAD + SCPAT Z(i) Z(j); its limit is the
// same with the product scaled by the limit fraction (cross vectors) or 1.25 times it (self
// vectors). The first call of a run derives the fraction from the peak list; the search stages
// share it afterwards as the search's limit fraction FRACIN, which the size control changes.
#pragma once

#include <cstdint>

#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// What PATHLI carries from one call to the next within a run; the run makes it and hands it to
// every call.
struct LimitValueState {
    bool FIRST = true;               // no call yet in this run
    float FRAC = 0.0f;               // the limit fraction
    int32_t IFRAC = 0;               // the fraction last reported, in hundredths
    FArray<int32_t, 10> ILIMS;       // self-vector limits last reported, in hundredths
    FArray<int32_t, 10, 10> ILIMC;   // cross-vector limits last reported, in hundredths
    float PLIMTH = 0.0f;             // the expected height the first call works with
    float ATSMIN = 0.0f;             // the atoms the first call's walk down the peaks counts to
};

// What the limit values read: the P1 method, the symbols of the types (they name the types in the
// report), the heavy-atom table with the pass's composition, and the search peaks XP2 (5 x NP2,
// highest first).
struct LimitInputs {
    bool P1METH = false;
    const ElembRecord& ELEMB;
    const ElemaRecord& ELEMA;
    FSpan2<const float> XP2;
    int32_t NP2 = 0;
};

// Limits for the present composition of ELEMA (LTHV, LT1) into PATDAT, reported on lis2 where a
// value in hundredths has changed since it was last reported; NP3 = the number of leading peaks of
// XP2 that reach PLIMS(LTHV), the first peak always counted. PLIMC holds -1.0 for every pair this
// call does not compute; after the first call of a run PLIM only falls. The saved fraction and
// reported values belong to the run: they are kept in s. FRACIN, the search's limit fraction: a
// value above 0.01 is the fraction of this call; one below it (none set yet) is replaced by the
// fraction of this call; 0.01 itself is neither taken nor replaced.
void PATHLI(LimitValueState& s, float& FRACIN, const LimitInputs& in, int32_t& NP3, PatdatRecord& PATDAT);

}  // namespace tormex

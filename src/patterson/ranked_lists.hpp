// Ranked index lists over record arrays: records of a fixed number of reals, one per column, ranked
// largest key first through a list of column numbers. Among equal keys the record that entered
// the list first stands first; a full list or store keeps its records against a later equal key
// (DETSEQ) or gives its last-ranked record up to it (EL2AR2), as each routine says.
//
// Record arrays travel as flat views taken as columns of their record length; every routine checks
// on entry that the views hold what its counts name, so a wrong count ends the run through the
// internal-error path instead of reaching past the caller's storage.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// The place N (1..NX+1) of a record with key EL(I) in the ranked list INDX(1..NX) over AR (I1
// values per record, NE columns): just behind the last entry whose key is >= EL(I).
int32_t SRSEQN(FSpan<const int32_t> INDX, int32_t NX, FSpan<const float> EL, FSpan<const float> AR, int32_t I1,
               int32_t NE, int32_t I);

// Ranks columns N1+1..NE of ARRAY (NDIM1 values per record, key row ISQ) into INDXHV, which holds
// at most NHIGST entries and whose first min(N1, NHIGST) entries already rank columns 1..N1. A
// record enters a full list only with a key strictly above the last entry's.
void DETSEQ(FSpan<int32_t> INDXHV, int32_t NHIGST, FSpan<const float> ARRAY, int32_t NDIM1, int32_t NE,
            int32_t ISQ, int32_t N1);

// Adds record EL (I1 values, key row ISQ) to the bounded store AR2 of MAX2 records, NELS held, with
// its ranked list INDAR2. A full store passes over a key below its lowest; an equal or higher key
// replaces the lowest-ranked record.
void EL2AR2(FSpan<const float> EL, int32_t I1, int32_t ISQ, FSpan<float> AR2, int32_t MAX2, int32_t& NELS,
            FSpan<int32_t> INDAR2);

// Moves the records of ARRAY (NDIM1 values, NE columns) in place so that column k holds the record
// that stood in column INDXHV(k), k = 1..NHIGST; INDXHV(1..NHIGST) then reads 1..NHIGST. The
// records not named end behind NHIGST; none is lost or doubled.
void SORTIN(FSpan<int32_t> INDXHV, int32_t NIND, int32_t NHIGST, FSpan<float> ARRAY, int32_t NDIM1, int32_t NE);

}  // namespace tormex

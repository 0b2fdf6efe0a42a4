// The weighted intramolecular vectors of a search model (ORVEC) and the key sort that orders
// them (BSORT5).
//
// Every pair of model atoms gives a vector weighted by the product of the two atomic numbers;
// coinciding vectors (a vector and the negative of another coincide) are merged with their
// weights summed; each vector gains the part of its neighbours' Patterson peaks that overlaps its
// tip (the peak profile PROFIX); the heavy vectors of a usable length are sorted by
// 30 weight f(length) and accepted from the top down, none within 0.4 A of one accepted before.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t MAXVE = 2000;  // distinct vectors held while they are generated

struct ProfixRecord;
struct SearchModel;
struct VecdatRecord;

// Builds v.NVECA, VECTA and VMAXAT from the search model (Cartesian sites, each atom weighted by
// its atomic number, and the overlap of neighbouring vectors by the peak profile), the sort key by
// KWVLEN; SWPRI lists the vectors. Ends the run with error 622 when no vector is kept.
void ORVEC(bool SWPRI, const SearchModel& model, int32_t KWVLEN, const ProfixRecord& profile, VecdatRecord& v);

// Sorts entries 1..N into ascending order of the non-negative keys A (below 2^30), carrying
// B, C, D, E along: a binary radix exchange whose order of equal keys is its own.
void BSORT5(FSpan<int32_t> A, FSpan<float> B, FSpan<float> C, FSpan<float> D, FSpan<float> E, int32_t N);

}  // namespace tormex

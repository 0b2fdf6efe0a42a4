// Small routines of the analysis of the symbols: the Walsh-Hadamard transform of the scores of
// all sign combinations (SYMAN), the step along a chain of store entries (IITAB5) and the combined
// reliability of two symbolic phases of one reflection (IALP).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DiftbRecord;

// The sign analysis scores all 2^n sign combinations of n symbols: the one exponential step of
// the symbolic addition. n is bounded by the number of letters (10), so the score array holds at
// most 1 + 2^10 values.
inline constexpr int32_t kMaxSignSymbols = 10;
inline constexpr int32_t kScoreWords = 1 + (1 << kMaxSignSymbols);  // 1025

// A(1) = n (0..10); A(2 + j), j = 0 .. 2^n - 1, the score of sign combination j. Replaces
// A(2 .. 2^n + 1) by its unnormalised Walsh-Hadamard transform in natural order:
//   new A(2 + j) = sum over i of (-1)^popcount(i & j) * old A(2 + i),
// in 32-bit integers, no scaling. A(1) and the words after 2^n + 1 are unchanged. An n outside
// 0..10, or an array shorter than 1 + 2^n, is a fault of the caller and ends the run.
void SYMAN(FSpan<int32_t> A);

// Steps along a chain of the store ITAB5 of DIFTB (the run's). I51 is the base of an entry (its
// words ITAB5(I51+1..I51+5), word 4 the link in entries). In this order:
//   1. I52 = I51 + INCA5 * ITAB5(I51 + 4)   (the base of the next entry; I51 itself when the link is 0)
//   2. the result is ITAB5(I51 + 4), I51 read afresh after step 1.
// Two call forms, both meant:
//   - different variables, IITAB5(DIFTB, J, JN): JN = the next entry's base, result = the link
//     of the entry at J (0: no next entry and JN = J);
//   - one variable for both, IITAB5(DIFTB, J, J): J moves to the next entry, and the result is
//     the link of the entry reached (0 when that entry is the last of its chain, or there was no
//     next).
// Both arguments are references on purpose and the routine tests whether they name one variable,
// so IITAB5(DIFTB, J, J) behaves as stated and is not an accident of evaluation order.
int32_t IITAB5(const DiftbRecord& DIFTB, const int32_t& I51, int32_t& I52);

// The one-variable form written out: the same as IITAB5(DIFTB, J, J).
int32_t IITAB5(const DiftbRecord& DIFTB, int32_t& J);

// Combined reliability (0 = none) of two symbolic phases of one reflection whose reliabilities are
// IA and IB (integer parts of their estimates): from the larger being 51 or more, the smallest of
// IA, IB and (IA + IB)/4; otherwise through the decreasing 50-value reliability table, 0 when the
// smaller is below 3.
int32_t IALP(int32_t IA, int32_t IB);

}  // namespace tormex

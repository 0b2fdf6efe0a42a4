// Small array, look-up and conversion helpers used all over the system.
//
// Arrays are handed over as views plus a count N; only the first N elements are touched (the
// view must hold them), a count of 0 or less touches nothing. The copy and fill routines work one
// element at a time in ascending order, so closing up a list inside one array (destination at or
// before the source, e.g. A.from(K) and A.from(K + 1)) moves every element intact. No routine
// keeps state or reports errors.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Copy: source first, destination second, count third.
void KERNAB(FSpan<const float> A, FSpan<float> B, int32_t N);
void KERNAI(FSpan<const int32_t> IA, FSpan<int32_t> IB, int32_t N);
void KERNAC(FSpan<const FStr<6>> CHA, FSpan<FStr<6>> CHB, int32_t N);

// Fill: value first, array second, count third.
void KERNZA(float X, FSpan<float> A, int32_t N);
void KERNZI(int32_t IX, FSpan<int32_t> IA, int32_t N);
void KERNZ1(char CH, FSpan<char> CHA, int32_t N);
void KERNZ6(const FStr<6>& CH, FSpan<FStr<6>> CHA, int32_t N);

// Look-up: index of the first entry equal to the wanted item (exact bytes, case counts), -1 if
// none or when N is 0 or less.
void KEREQ1(char L, FSpan<const char> LL, int32_t N, int32_t& KEND);
void KEREQ6(const FStr<6>& L6, FSpan<const FStr<6>> LL6, int32_t N, int32_t& KEND);

// Character class: 0..9 digits, 10 blank, 11..36 letters of either case, 37..49 the signs and
// marks "+-.,*/=$'()?:", -1 any other character.
void KERC2I(char L, int32_t& KEND);

// Decimal digits of |I|, at most N (at most 6), left-justified and blank-filled; a value that
// does not fit is written as nines, the value 0 as six blanks.
void KERI2C(int32_t I, FStr<6>& CCC, int32_t N);

void KERI2F(FSpan<const int32_t> IA, FSpan<float> FA, int32_t N);
// Nearest integer, halves away from zero. A value beyond the 32-bit range gives the nearest
// end of the range; a value that is not a number gives 0.
void KERF2I(FSpan<const float> FA, FSpan<int32_t> IA, int32_t N);

// Upper or lower case of the letters a-z / A-Z in characters 1..N; CA and CB may be the same
// text (conversion in place). Characters of CB beyond N keep what they held.
void KERC2U(FSpan<const char> CA, FSpan<char> CB, int32_t N);
void KERC2L(FSpan<const char> CA, FSpan<char> CB, int32_t N);

// Two-way character code: for I up to 99, CH receives the character of code I (KEND unchanged);
// for I above 99, KEND receives the code of CH (CH only read).
void KERICH(int32_t I, char& CH, int32_t& KEND);

// The characters of a fixed-length field as a view, for the routines that take character arrays.
template <int N>
FSpan<char> char_view(FStr<N>& s) {
    return FSpan<char>(s.data(), N);
}
template <int N>
FSpan<const char> char_view(const FStr<N>& s) {
    return FSpan<const char>(s.data(), N);
}

}  // namespace tormex

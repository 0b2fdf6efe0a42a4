// Small array, look-up and conversion helpers used all over the system.
//
// Arrays are handed over as a pointer to their first element plus a count N; only the first N
// elements are touched, a count of 0 or less touches nothing. The copy and fill routines work
// one element at a time in ascending order, so closing up a list inside one array (destination
// at or before the source) moves every element intact. No routine keeps state or reports errors.
#pragma once

#include <cstdint>

#include "kernel/fstr.hpp"

namespace tormex {

// Copy: source first, destination second, count third.
void KERNAB(const float* A, float* B, int32_t N);
void KERNAI(const int32_t* IA, int32_t* IB, int32_t N);
void KERNAC(const FStr<6>* CHA, FStr<6>* CHB, int32_t N);

// Fill: value first, array second, count third.
void KERNZA(float X, float* A, int32_t N);
void KERNZI(int32_t IX, int32_t* IA, int32_t N);
void KERNZ1(char CH, char* CHA, int32_t N);
void KERNZ6(const FStr<6>& CH, FStr<6>* CHA, int32_t N);

// Look-up: index of the first entry equal to the wanted item (exact bytes, case counts), -1 if
// none or when N is 0 or less.
void KEREQ1(char L, const char* LL, int32_t N, int32_t& KEND);
void KEREQ6(const FStr<6>& L6, const FStr<6>* LL6, int32_t N, int32_t& KEND);

// Character class: 0..9 digits, 10 blank, 11..36 letters of either case, 37..49 the signs and
// marks "+-.,*/=$'()?:", -1 any other character.
void KERC2I(char L, int32_t& KEND);

// Decimal digits of |I|, at most N (at most 6), left-justified and blank-filled; a value that
// does not fit is written as nines, the value 0 as six blanks.
void KERI2C(int32_t I, FStr<6>& CCC, int32_t N);

void KERI2F(const int32_t* IA, float* FA, int32_t N);
// Nearest integer, halves away from zero. A value beyond the 32-bit range gives the nearest
// end of the range; a value that is not a number gives 0.
void KERF2I(const float* FA, int32_t* IA, int32_t N);

// Upper or lower case of the letters a-z / A-Z in characters 1..N; CA and CB may be the same
// text (conversion in place). Characters of CB beyond N keep what they held.
void KERC2U(const char* CA, char* CB, int32_t N);
void KERC2L(const char* CA, char* CB, int32_t N);

// Two-way character code: for I up to 99, CH receives the character of code I (KEND unchanged);
// for I above 99, KEND receives the code of CH (CH only read).
void KERICH(int32_t I, char& CH, int32_t& KEND);

}  // namespace tormex

// Symbolic phase codes: the letter part of a symbolic phase packed into one integer.
//
// A letter L is a signed symbol number, 1 <= |L| <= 10 (1 = A ... 10 = J); a negative L is the
// negated symbol. A letter list is 4 integers holding at most two letters in descending order of
// |L| from element 1 on, followed by 0; elements 3 and 4 stay 0 (the caller clears the list once).
// The code of a list is balanced base 21: 0 for no letter, L1 for one letter, 21*L1 + L2 for two
// letters (|L1| >= |L2| >= 1), so |code| <= 10 has one letter and 11..220 two. Negating a code
// negates every letter. Examples: +A 1, -C -3, B + A 43, -C + B -61, A + A 22, -J - J -220.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kLettersPerCode = 2;  // letters a code can carry

// Unpacks the code ICOL (-220..220) into LET(1), LET(2); LET(3), LET(4) are not touched.
void DECOL2(int32_t ICOL, FSpan<int32_t> LET);

// ICOL = the code of the sum of the letter lists LET1 and LET2 (as DECOL2 returns them).
// Letters of the same symbol with opposite signs cancel; with ICENT other than 1 (centrosymmetric)
// any two letters of the same symbol cancel, while with ICENT = 1 equal letters add (A + A = 22).
// A sum that needs three or more letters gives 0, as does a sum in which every letter cancelled.
void COLAD(FSpan<const int32_t> LET1, FSpan<const int32_t> LET2, int32_t& ICOL, int32_t ICENT);

}  // namespace tormex

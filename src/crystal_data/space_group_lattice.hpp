// Lattice, Laue class and axis analysis of a coded space-group symbol.
//
// Character codes are positions in " CBAPFIRMND123456-/H.": 1 blank, 2 C, 3 B, 4 A, 5 P, 6 F,
// 7 I, 8 R, 9 M, 10 N, 11 D, 12..17 the digits 1..6, 18 "-", 19 "/", 20 H, 21 ".". The coded
// symbol L(m, k) holds character m of field k (0 where the field is shorter); field 1 is the
// lattice letter. After the minus repacking a field that began with "-" holds its digit first
// and the bar marker 3 second.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

using SymbolCodes = FArray<int32_t, 4, 4>;
using GeneratorOffsets = FArray<float, 3, 3>;

namespace symbol_code {
inline constexpr int32_t C = 2, B = 3, A = 4, P = 5, F = 6, I = 7, R = 8, M = 9, N = 10, D = 11;
inline constexpr int32_t DIGIT1 = 12;  // the digit d has the code 11 + d
inline constexpr int32_t MINUS = 18, SLASH = 19, H = 20, POINT = 21;
inline constexpr int32_t BAR = 3;  // in position 2 after the minus repacking
inline constexpr int32_t digit(int d) { return 11 + d; }
}  // namespace symbol_code

// Repacks one field L(1..4) that begins with "-": the digit goes first, the bar marker second.
// IER = 4 when no digit follows the minus (the field is repacked all the same).
void SGLPAK(FSpan<int32_t> L, int32_t& IER);

// Laue class, monoclinic unique axis, generator translation table D (D(i, j): component i of the
// offset of the generator along or normal to axis j, returned unreduced), cubic flag I209 and
// diamond-glide count ID of a symbol whose lattice is not R. IER = 20, 21 or 23 on a symbol shape
// it rejects. D, LAUENO, NAXIS, IER, I209 and ID are zero on entry.
// L is the 4 x 4 coded symbol, D the 3 x 3 table.
void SGLATC(int32_t K, FSpan2<const int32_t> L, FSpan2<float> D, int32_t LCENT, int32_t& LAUENO,
            int32_t& NAXIS, int32_t& IER, int32_t& I209, int32_t& ID);

}  // namespace tormex

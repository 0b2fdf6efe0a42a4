// Assignments of element types to the atoms of a set, one per call, in lexicographic order: each
// atom (an item of a given size, the number of cell positions it takes) goes into one type (a bin
// with a capacity, the atoms of that type in the cell), and no type takes more than it holds.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Items of one enumeration.
inline constexpr int32_t MXCOM = 20;

// ICOMB(1, j) the code of the bin of item j (out), ICOMB(2, j) its size (in); IPOT(1, i) the code of
// bin i, IPOT(2, i) its remaining capacity. IN = 0 before the first call of an enumeration. READY
// true when no further combination exists (every bin then has its starting capacity); COVERF true
// when N > 20 (nothing else changes).
void COMBIS(FSpan2<int32_t> ICOMB, int32_t N, int32_t& IN, FSpan2<int32_t> IPOT, int32_t NP, bool& COVERF, bool& READY);

// Places items JJJ..N, each into the first bin with room, stepping back on a dead end; CONOTP true
// when they cannot all be placed (none of them then holds a bin). LIP(j) the bin index of item j.
void COMBIM(FSpan2<int32_t> ICOMB, int32_t N, FSpan2<int32_t> IPOT, int32_t NP, int32_t JJJ, bool& CONOTP,
            FSpan<int32_t> LIP);

}  // namespace tormex

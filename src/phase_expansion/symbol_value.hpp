// The value of a symbol from the best solutions of the two sign analyses, shared by the symbol
// relations (SYMREL) and the combination of solutions (SOLCOM).
#pragma once

#include <cstdint>

namespace tormex {

// The value in whole degrees of a symbol from the best symmetrical (s, 0 or 180) and
// antisymmetrical (a, 90 or 270) solution for the kind of ambiguity IDC:
//   IDC 1: a;   IDC 2: (s + a) / 2;   IDC 3: (s + 2a) / 3;   IDC 4: s
// where s = 0 with a = 270 counts as s = 360 (0 and 270 give 315, not 135). Also the phase of a
// combination of two solutions.
int32_t symbol_value(int32_t IDC, int32_t s, int32_t a);

}  // namespace tormex

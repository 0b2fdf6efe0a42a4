// Parity groups of reflections: reflections of one group change their phases in the same way under
// the origin shifts that the Laue class permits. Group 1 (all indices even) is the seminvariant
// group in every class.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// The parity class 1 + p(h) + 2 p(k) + 4 p(l), p(x) = |x mod 2|: 1 ggg, 2 ugg, 3 gug, 4 uug,
// 5 ggu, 6 ugu, 7 guu, 8 uuu.
int32_t parity_class(FSpan<const int32_t> IHKL);

// The parity group of IHKL in Laue class ILAUE with unique axis IUNIQ (the crystal data's codes):
// 1..8 up to orthorhombic, 1..4 tetragonal, 1..2 for the trigonal, hexagonal and cubic classes.
int32_t IGROUP(FSpan<const int32_t> IHKL, int32_t ILAUE, int32_t IUNIQ);

}  // namespace tormex

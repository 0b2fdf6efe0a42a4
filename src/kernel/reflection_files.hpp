// The reflection files of a compound by kind, in the order they are looked for: the first that
// exists is the one the reflection reader reads, so that the crystal-data program can tell which
// one that will be.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The type words of the kinds: the SHELX file <code>.hkl, the SHELX file shelx, the program's own
// frefb, frefc, frefa and fref, and the CIF <code>.cif.
inline constexpr FArray<FStr<6>, 7> XHKL = {"HKL", "SHELX", "FREFB", "FREFC", "FREFA", "FREF", "CIF"};
inline constexpr int32_t kReflectionKindCif = 7;

// The kind (1..7) of the first reflection file that exists, 0 when there is none.
int32_t first_reflection_file();

}  // namespace tormex

// Report of a rejected space-group symbol.
#pragma once

#include <cstdint>

#include "runtime/fstr.hpp"

namespace tormex {

// Writes the headline with the error number and the 30-character symbol copy SGP to the screen
// spool, followed by the explanation of that number when it has one. Numbers outside 0..23 are
// explained as 0.
void SGERRS(const FStr<30>& SGP, int32_t IER);

}  // namespace tormex

// The three ways output of the reflection steps goes: the screen spool (warnings, counts), the
// listing spool (results) and the auxiliary listing written directly (tables, plots, test
// records). A step flushes the spools before it writes into the auxiliary listing, so that the
// auxiliary listing keeps the order in which the lines were made.
#pragma once

#include <cstdint>

namespace tormex {

inline constexpr int32_t kScreenSpool = 9;
inline constexpr int32_t kListingSpool = 24;
inline constexpr int32_t kAuxListing = 8;

}  // namespace tormex

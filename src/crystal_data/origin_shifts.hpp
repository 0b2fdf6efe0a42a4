// Permitted origin shifts of the current space group.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// The shifts X by which the origin may move without changing the group of SPACE apart from
// lattice and centring translations: one vector per class of shifts that differ by a centring
// vector (plus a shift along a polar axis), components along polar axes 0, (0, 0, 0) first and
// the others in grid order (x slowest), in the columns of ORIG (3 x 8). NOR is the number of
// vectors (1..8).
void ORIGIN(FSpan2<float> ORIG, int32_t& NOR);

}  // namespace tormex

// Translation consistency of a generator whose rotation the group already holds.
#pragma once

#include <cstdint>

#include "crystal_data/space_group_operators.hpp"

namespace tormex {

// Decides whether the candidate in slot N and the stored operator M2 (equal or opposite
// rotation, different translation) agree, allowing for the centring of lattice LCENT. M is the
// position of the symbol field (2..4) that made the candidate. IER = 0 when they agree; 18 on a
// conflict, after two lines on the screen spool. RT is the stack of 5 x 4 operator slots.
void SGTRCF(int32_t M, FSpan3<const float> RT, int32_t N, int32_t M2, int32_t LCENT,
            int32_t LAUENO, int32_t& IER);

}  // namespace tormex

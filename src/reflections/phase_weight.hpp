// The probability that the first of two candidate normalised amplitudes of a reflection is the
// true one, under the distribution that fits its phase restriction (centric or acentric).
#pragma once

#include <cstdint>

namespace tormex {

// ITYP >= 1: restricted (centric) phase, <= 0 unrestricted. A and B are limited in place (B to
// 6; A to 4, and a negative A is taken as its size with PROB 1; an A above 4 makes both 4 and
// PROB 0.5); the limited values are part of the result.
void W1PROB(int32_t ITYP, float& A, float& B, float& PROB);

}  // namespace tormex

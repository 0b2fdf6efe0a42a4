// The signed difference of two phases in whole degrees, PHDIF, shared by the tangent cycle, the
// reference-phase rule, the enantiomorph test and the symbol relations. Inline, as the tangent
// cycle calls it for every reflection.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tormex {

// IDIF = IPHS - IP folded once into -179..180 (a difference of +-180 gives +180), IDABS = |IDIF|.
// The inputs are taken by value, so a caller may pass the variable it names as IDABS.
inline void PHDIF(int32_t IPHS, int32_t IP, int32_t& IDIF, int32_t& IDABS) {
    int32_t d = IPHS - IP;
    if (d < -179) d += 360;
    if (d > 180) d -= 360;
    IDIF = d;
    IDABS = std::abs(d);
}

}  // namespace tormex

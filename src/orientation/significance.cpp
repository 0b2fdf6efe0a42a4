#include "orientation/significance.hpp"

#include "runtime/intrinsics.hpp"

namespace tormex {

int32_t map_significance(int32_t V, float AAA, float SSS) {
    const float q = 100.1f * (static_cast<float>(V) - AAA) / SSS;
    const int32_t IV = INT(q);
    return IV > 0 ? IV : 0;
}

int32_t first_run_cut(int32_t MPARIN, int32_t NPOINT) {
    int32_t IMIN = MPARIN <= 0 ? 200 : 0;
    if (NPOINT < 1000) IMIN = NPOINT / 20;
    return IMIN;
}

void MAPSIG() {}

}  // namespace tormex

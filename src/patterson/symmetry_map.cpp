#include "patterson/symmetry_map.hpp"

#include <algorithm>
#include <cstdint>

#include "runtime/intrinsics.hpp"

namespace tormex {

int16_t symmetry_map_code(float v) {
    return static_cast<int16_t>(NINT_RANGE(static_cast<double>(v * kSymmetryMapUnits), 0, kSymmetryMapEmpty));
}

bool symmetry_map_layout(FSpan<const float> ASY, FSpan<const int32_t> NXYZ, int32_t NUMXYZ, int32_t CAPACITY,
                         SymdekRecord& S) {
    const int64_t MLEFT = static_cast<int64_t>(CAPACITY) - NUMXYZ;
    // The grid factors 2.0, 1.9, ..., 1.0, stepped in single precision: the step after 1.0 is
    // 0.8999997, below the last factor allowed.
    for (float f = 2.0f; f >= 0.9f; f -= 0.1f) {
        for (int i = 1; i <= 3; ++i) {
            S.NXYZS(i) = NINT(f * static_cast<float>(NXYZ(i)));
            S.GTXYZS(i) = static_cast<float>(S.NXYZS(i));
            S.FSTPSY(i) = 1.0f / S.GTXYZS(i);
            S.ISS(i) = INT(S.GTXYZS(i) * ASY(2 * i - 1) - 0.999f) - 2;
            S.LXYZS(i) = INT(S.GTXYZS(i) * ASY(2 * i) + 0.999f) + 2;
            S.NUMS(i) = S.LXYZS(i) - S.ISS(i) + 1;
        }
        const int64_t points = static_cast<int64_t>(S.NUMS(1)) * S.NUMS(2) * S.NUMS(3);
        S.NUSXY = S.NUMS(1) * S.NUMS(2);
        S.NUSXYZ = static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
        S.NUMSC = S.ISS(1) + S.NUMS(1) * S.ISS(2) + S.NUSXY * S.ISS(3) - NUMXYZ - 1;
        if (points <= MLEFT) return true;
    }
    return false;
}

}  // namespace tormex

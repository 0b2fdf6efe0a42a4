/*
 * Counts by brute force: it walks every index triple in a box around the resolution sphere and
 * drops those that fail a test, with the resolution test ahead of the symmetry work so that the
 * box corners cost little.
 */
#include "reflections/reflection_completeness.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

int32_t possible_reflections(float STLMAX) {
    if (!(STLMAX > 0.0f)) return 0;
    // |h| = |d* . a| <= 2 sin(theta)/lambda |a|: the box that holds the sphere
    const float limit = STLMAX * (1.0f + 1.0e-5f);
    int32_t hmax[3];
    // For a cell edge of 10 and STLMAX 0.6 the product is just above 12, so the indices run from
    // -13 to 13; the extra 1 covers rounding.
    for (int i = 0; i < 3; ++i) hmax[i] = INT(2.0f * limit * CRYSA.CELL(i + 1)) + 1;
    int32_t count = 0;
    Vec3f hkl;
    for (int32_t h = -hmax[0]; h <= hmax[0]; ++h) {
        for (int32_t k = -hmax[1]; k <= hmax[1]; ++k) {
            for (int32_t l = -hmax[2]; l <= hmax[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                hkl(1) = static_cast<float>(h);
                hkl(2) = static_cast<float>(k);
                hkl(3) = static_cast<float>(l);
                if (!packable_triple(hkl(1), hkl(2), hkl(3))) continue;
                float stl = 0.0f, stl2 = 0.0f;
                HKLSTL(CRYSA, hkl, stl, stl2);
                if (stl > limit) continue;
                // counted once, as the representative of its equivalents: the triple whose code is
                // the greatest of them
                float code = 0.0f;
                HKLEXS(true, hkl, code);
                if (packed_code(hkl(1), hkl(2), hkl(3)) != code) continue;
                int32_t absent = 0;
                HKLAXT(hkl, absent);
                // Both tests write the same flag, so the second runs only while it is still 0 and
                // cannot replace an absence already found.
                if (absent == 0) HKLEXT(hkl, absent);
                if (absent == 0) ++count;
            }
        }
    }
    return count;
}

}  // namespace tormex

/*
 * Zeroes the stored map points that lie inside a sphere around each lattice point whose sphere
 * reaches into the stored box. The grid step lengths give the sphere radius and an index
 * half-width per axis. Each centring vector is then shifted by whole cells towards the box, and
 * its 27 neighbouring copies are tested. REMORI does the same on the layout and table of a
 * StoredMap, changing the table in place.
 */
#include "patterson/origin_removal.hpp"

#include <algorithm>
#include <cmath>

#include "patterson/vector_arithmetic.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

void remove_origin_peaks(const HolvaCrystal& crystal, const DekdatRecord& D, FSpan<int16_t> ITAB, float DH1H2) {
    // The negated comparison also turns away a distance that is not a number.
    if (D.NUMXYZ <= 0 || !(DH1H2 > 0.0f)) return;
    const FArray<float, 3> origin{0.0f, 0.0f, 0.0f};
    FArray<int32_t, 3> IXR;
    FArray<float, 3> XYZS, XYZL;
    float sum = 0.0f;
    for (int32_t i = 1; i <= 3; ++i) {
        FArray<float, 3> step{0.0f, 0.0f, 0.0f};
        step(i) = 1.0f / D.GTXYZ(i);
        const float s = SQDIST(crystal, origin.flat(), step.flat());
        sum = sum + s;
        const float d = std::sqrt(s);
        // Leaving here also protects the division by d just below.
        if (!(d > 0.0f)) return;  // a cell without extent along this axis
        // a sphere wider than the cell is cut by the box anyway; the limit keeps the box ends
        // from overflowing
        IXR(i) = std::min(INT((DH1H2 - d / 2.0f) / d), D.NXYZ(i));
        XYZS(i) = static_cast<float>(D.IS(i)) / D.GTXYZ(i);
        XYZL(i) = static_cast<float>(D.LXYZ(i)) / D.GTXYZ(i);
    }
    // With three steps of 0.3 and DH1H2 = 2.5, R is 2.5 - 0.52 / 2 = 2.24, and IXR is INT(2.35 /
    // 0.3) = 7 points to either side.
    const float R = DH1H2 - std::sqrt(sum) / 2.0f;
    // A heavy-atom distance below half a grid diagonal leaves nothing to clear (its square would
    // clear a sphere of the wrong radius).
    if (!(R > 0.0f)) return;
    const float R2 = R * R;

    // At least one vector is handled even when the count is 0, and the index stays within the four
    // columns of TLATT.
    const int32_t NLATT = std::clamp(crystal.NLATT, 1, 4);
    for (int32_t n = 1; n <= NLATT; ++n) {
        FArray<float, 3> o;
        FArray<int32_t, 3> g;
        for (int32_t i = 1; i <= 3; ++i) {
            float t = crystal.TLATT(i, n);
            // Adding 0.999 before truncation rounds up to whole cells: a start of 0.25 with t = 0
            // gives INT(1.249) = 1, so t becomes 1.
            if (t < XYZS(i)) t = t + static_cast<float>(INT(XYZS(i) - t + 0.999f));
            if (t > XYZL(i)) t = t - static_cast<float>(INT(t - XYZL(i) + 0.999f));
            o(i) = t;
            g(i) = NINT(D.GTXYZ(i) * t);
        }
        // Neighbouring copies are needed because a sphere centred outside the box can still reach
        // into it.
        for (int32_t kx = -1; kx <= 1; ++kx) {
            for (int32_t ky = -1; ky <= 1; ++ky) {
                for (int32_t kz = -1; kz <= 1; ++kz) {
                    const int32_t k[3] = {kx, ky, kz};
                    FArray<float, 3> image;
                    FArray<int32_t, 3> lo, hi;
                    bool misses = false;
                    for (int32_t i = 1; i <= 3; ++i) {
                        image(i) = o(i) + static_cast<float>(k[i - 1]);
                        const int32_t c = g(i) + k[i - 1] * D.NXYZ(i);
                        lo(i) = c - IXR(i);
                        hi(i) = c + IXR(i);
                        if (hi(i) < D.IS(i) || lo(i) > D.LXYZ(i)) misses = true;
                        // Clipping comes before the loops so that only indices inside the stored
                        // box reach stored_map_address.
                        lo(i) = std::max(lo(i), D.IS(i));
                        hi(i) = std::min(hi(i), D.LXYZ(i));
                    }
                    if (misses) continue;
                    for (int32_t iz = lo(3); iz <= hi(3); ++iz) {
                        for (int32_t iy = lo(2); iy <= hi(2); ++iy) {
                            for (int32_t ix = lo(1); ix <= hi(1); ++ix) {
                                const FArray<float, 3> p{static_cast<float>(ix) / D.GTXYZ(1),
                                                         static_cast<float>(iy) / D.GTXYZ(2),
                                                         static_cast<float>(iz) / D.GTXYZ(3)};
                                // The distance runs to the exact image position; the rounded grid
                                // point g only places the index window.
                                if (SQDIST(crystal, p.flat(), image.flat()) < R2) ITAB(stored_map_address(D, ix, iy, iz)) = 0;
                            }
                        }
                    }
                }
            }
        }
    }
}

void REMORI(const HolvaCrystal& crystal, float DH1H2, StoredMap& map) {
    remove_origin_peaks(crystal, map.layout, map.table.flat(), DH1H2);
}

}  // namespace tormex

#include "orientation/patterson_lookup.hpp"

#include <algorithm>

#include "orientation/patterson_store.hpp"
#include "patterson/map_readout.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// The largest of the eight corners of the grid cell that holds the folded vector R. The lower
// corner per axis: INT(t) for t >= 0 (one step down at the upper face), INT(t) - 1 for t < 0 (so a
// negative whole t takes the cell below it, which holds t on its upper face; one step up at the
// lower face); then held inside the box, so that no corner leaves it.
float largest_of_cell(const DekdatRecord& D, FSpan<const int16_t> ITAB, const float (&R)[3]) {
    int32_t lo[3];
    for (int32_t J = 1; J <= 3; ++J) {
        const int32_t L = D.LXYZ(J);
        const float t = D.GTXYZ(J) * R[J - 1];
        int32_t i;
        if (t >= 0.0f) {
            i = INT(t);
            if (i == L) i = L - 1;
        } else {
            i = INT(t) - 1;
            if (i < -L) i = i + 1;
        }
        lo[J - 1] = std::clamp(i, D.IS(J), std::max(D.IS(J), L - 1));
    }
    int32_t best = 0;
    for (int32_t dz = 0; dz <= 1; ++dz)
        for (int32_t dy = 0; dy <= 1; ++dy)
            for (int32_t dx = 0; dx <= 1; ++dx) {
                const int32_t ix = std::min(lo[0] + dx, D.LXYZ(1));
                const int32_t iy = std::min(lo[1] + dy, D.LXYZ(2));
                const int32_t iz = std::min(lo[2] + dz, D.LXYZ(3));
                best = std::max(best, static_cast<int32_t>(ITAB(stored_map_address(D, ix, iy, iz))));
            }
    return static_cast<float>(best) / kStoreUnits;
}

}  // namespace

float patterson_store_lookup(const DekdatRecord& D, FSpan<const int16_t> ITAB, FSpan<const float> ARG, int32_t ITPL) {
    if (D.NUMXYZ <= 0) return 0.0f;  // no map stored
    float R[3];
    fold_patterson_vector(ARG, D.KLAUE, R);
    // every mode but 2 and 4 interpolates over eight points (the heavy-atom programs' modes 3 and
    // 10 are not modes of the scan)
    if (ITPL != 2) return stored_map_interpolation(D, ITAB, R, ITPL == 4 ? 4 : 8);
    return largest_of_cell(D, ITAB, R);
}

void RDOUT(const PattersonStore& S, int32_t ITPL, FSpan<const float> ARG, float& FUNF) {
    FUNF = patterson_store_lookup(S.layout, S.ITAB.flat(), ARG, ITPL);
}

}  // namespace tormex

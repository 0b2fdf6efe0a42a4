/*
 * Scores a trial position by the lowest stored-map value found at its Harker vectors. For each
 * operation symmetry_minimum forms the vector, reduces it to the cell around the origin and passes
 * over it near a lattice point; otherwise it reads the map and, when weighting is asked for, has
 * the height damped before comparing. SSMINF gives the same result with its arguments in another
 * order. No state is kept between calls.
 */
#include "patterson/symmetry_minimum.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Half-width of the region left out around a lattice point, in symmetry-map grid steps.
constexpr float kLatticeExclusionSteps = 1.5f;
// A weight below this leaves a value as it is.
constexpr float kUnweighted = 1.1f;
// Two images of the trial position closer than this (Angstrom) are one site.
constexpr float kCoincidence = 0.3f;

}  // namespace

// X is still read after XS(1) is written, so the two must not share storage.
void HARVEC(FSpan2<const int32_t> IRSY1, FSpan<const float> TSY1, FSpan<const float> X, FSpan<float> XS) {
    for (int i = 1; i <= 3; ++i) {
        float s = 0.0f;
        for (int j = 1; j <= 3; ++j) s += static_cast<float>(IRSY1(i, j)) * X(j);
        XS(i) = s + TSY1(i);
    }
}

bool harker_vector_at_lattice_point(const HolvaCrystal& crystal, FSpan<const float> V, const Vec3f& FSTPSY) {
    for (int32_t l = 1; l <= crystal.NLATT; ++l) {
        Vec3f W;
        for (int i = 1; i <= 3; ++i) W(i) = V(i) + crystal.TLATT(i, l);
        // Adding a centring vector can carry a component past one half, so it is reduced again:
        // 0.5 + 0.5 = 1.0 becomes 0 and counts as near.
        REDFCO(W, W, 3);
        bool near = true;
        for (int i = 1; i <= 3 && near; ++i) near = std::fabs(W(i)) <= kLatticeExclusionSteps * FSTPSY(i);
        if (near) return true;
    }
    return false;
}

float harker_weighted_value(const HolvaCrystal& crystal, const SelfwtRecord& T, float PATAD, int32_t NSY1,
                            FSpan<const float> X, int32_t KG, float FUNF) {
    float W = T.SWGT(NSY1);
    if (W < kUnweighted) return FUNF;
    if (KG != 1) {
        // The trial position and its further images under the pairs of the operation; an image
        // that coincides with one kept before it means a special position.
        FArray<float, 3, kMaxHarkerPairs + 1> XQ1;
        for (int i = 1; i <= 3; ++i) XQ1(i, 1) = X(i);
        int32_t n = 1;
        // The cap keeps column n within the kMaxHarkerPairs + 1 columns of XQ1. A weight of 4 asks
        // for three further images.
        const int32_t further = std::min(NINT(W) - 1, kMaxHarkerPairs);
        for (int32_t m = 1; m <= further; ++m) {
            const int32_t s = T.NSDH(m, NSY1);
            if (s == 0) break;
            ++n;
            Vec3f XS;
            SYMEQU(crystal, ImageOperation{std::abs(s), 1, 0, s < 0 ? -1 : 1}, true, X, XQ1.col(n), XS);
            bool coincides = false;
            for (int32_t l = 1; l <= crystal.NLATT && !coincides; ++l) {
                Vec3f Y;
                for (int i = 1; i <= 3; ++i) Y(i) = XQ1(i, n) + crystal.TLATT(i, l);
                for (int32_t k = 1; k <= n - 1 && !coincides; ++k) coincides = ISELFD(Y, XQ1.col(k), kCoincidence) == 1;
            }
            if (coincides) {
                W -= 1.0f;
                if (W < kUnweighted) return FUNF;
                // Frees the column, so the next image overwrites the coinciding one and is
                // compared only with images that were kept.
                --n;
            }
        }
    }
    // Half of the excess weight counts: W = 3 gives a divisor of 2, so a value 60 above PATAD ends
    // 30 above it. PATAD itself is unchanged by the weight.
    const float damped = 1.0f + 0.5f * (W - 1.0f);
    return (FUNF - PATAD) / damped + PATAD;
}

float symmetry_minimum(const SymmetryMinimumInputs& in, FSpan<const float> X, int32_t NREQP, bool WGTING,
                       int32_t& NEMIN) {
    float m = kPmax;
    NEMIN = 0;
    const int32_t first = NREQP > 1 ? NREQP : 2;
    const int32_t last = NREQP > 1 ? NREQP : in.table.NSSY;
    for (int32_t k = first; k <= last; ++k) {
        Vec3f V;
        HARVEC(in.table.IRSY1.mat(k), in.table.TSY1.col(k), X, V);
        REDFCO(V, V, 3);
        // An operation passed over keeps kPmax, which the strict comparison below can never take
        // as a new minimum.
        float F = kPmax;
        if (!harker_vector_at_lattice_point(in.crystal, V, in.FSTPSY)) {
            F = stored_map_grdout(in.map, V);
            if (WGTING) F = harker_weighted_value(in.crystal, in.table, in.PATAD, k, X, 0, F);
        }
        if (F < m) {
            m = F;
            NEMIN = k;
        }
    }
    return m;
}

float SSMINF(FSpan<const float> X, int32_t NREQP, bool WGTING, int32_t& NEMIN, const SymmetryMinimumInputs& in) {
    return symmetry_minimum(in, X, NREQP, WGTING, NEMIN);
}

}  // namespace tormex

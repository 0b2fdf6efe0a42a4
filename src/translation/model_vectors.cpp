/*
 * Builds the set of vectors between a model's atoms and their symmetry images, each weighted by
 * the product of the atomic numbers. VECCAL forms the vectors operation by operation and drops
 * those that ISELFG finds too close to a lattice point. ModelVectorState carries the short-vector
 * window between ISELFG calls and the first-call mark between models.
 */
#include "translation/model_vectors.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/intrinsics.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_window.hpp"

namespace tormex {

void VECCAL(const CrysaRecord& C, const ModelVectorInput& model, VctsetRecord& V, ModelVectorState& s, bool& ASYMNW) {
    const FSpan2<const float> FXYZ = model.FXYZ;
    const FSpan<const int32_t> IZATOM = model.IZATOM;
    const int32_t NAT = model.NAT;
    const FSpan<const bool> LALLOW = model.LALLOW;
    const float VMIN = model.VMIN;
    if (s.NSBEF == 0) {
        s.NSBEF = 1;
        KERNZI(0, V.IPOASV, MAXSYC);
        ASYMNW = true;
    }
    // Makes the first ISELFG call of this model derive the window from VMIN; the later calls reuse
    // it.
    bool DMINCH = true;
    V.NASV = 0;
    int32_t NS = 0;
    const int32_t signs = C.ICENT == 2 ? 2 : 1;
    const Vec3f origin;
    Vec3f RJ, XS;
    float work = 0.0f;
    for (int32_t k = 1; k <= signs; ++k) {
        const int32_t IN = k == 1 ? 1 : -1;
        for (int32_t NSA = 1; NSA <= C.NSYMM; ++NSA) {
            NS = NS + 1;
            // Restarts for each operation and skips J = K, so it matches the pair order of LALLOW:
            // for four atoms, pairs 1-2, 1-3, 1-4 are 1 to 3 and 2-3 is 4.
            int32_t NALL = 0;
            for (int32_t J = 1; J <= NAT; ++J) {
                SYMEQU(C, ImageOperation{NSA, 1, 0, IN}, true, FXYZ.col(J), RJ, XS);
                for (int32_t K = NS == 1 ? J + 1 : J; K <= NAT; ++K) {
                    if (K != J) NALL = NALL + 1;
                    if (K != J && !LALLOW(NALL)) continue;
                    // The window keeps the set within its capacity; a model that would pass it
                    // is a broken invariant, never a silent overrun.
                    if (V.NASV >= MAXVEC)
                        throw InternalError("VECCAL: more than " + std::to_string(MAXVEC) + " vectors for a model of " +
                                            std::to_string(NAT) + " atoms");
                    V.NASV = V.NASV + 1;
                    const FSpan<float> vec = V.ASVECT.col(V.NASV).sub(1, 3);
                    VMINV(FXYZ.col(K), RJ, vec, 3);
                    // The vector was built in its final slot, so lowering the count frees that
                    // slot for the next one.
                    if (ISELFG(C, s, vec, origin, DMINCH, VMIN, work) == 1) {
                        V.NASV = V.NASV - 1;
                        continue;
                    }
                    // Each pair is visited once with K >= J, so an atom with its own image gets
                    // half weight. Atomic numbers 6 and 8 give 48; 6 with itself gives 18. Both
                    // double when ICENT is 2.
                    float w = static_cast<float>(IZATOM(J) * IZATOM(K));
                    if (J == K) w = w / 2.0f;
                    if (C.ICENT == 2) w = w * 2.0f;
                    V.ASVECT(VectorRow::base_weight, V.NASV) = w;
                }
            }
            // Compared before the old end position is overwritten; the flag is raised here but not
            // cleared.
            ASYMNW = ASYMNW || V.IPOASV(NS) != V.NASV;
            V.IPOASV(NS) = V.NASV;
        }
    }
}

// Gives 1 when X and Y, taken to the nearest lattice translation, lie within DMIN. DISTSQ is set
// only if the box test passes.
int32_t ISELFG(const CrysaRecord& crystal, ModelVectorState& s, FSpan<const float> X, FSpan<const float> Y, bool& DMINCH,
               float DMIN, float& DISTSQ) {
    if (DMINCH) {
        // A vector no longer than DMIN cannot exceed DMIN times the reciprocal axis in a
        // fractional component, so this box loses no close pair and spares most of the metric
        // work.
        for (int i = 1; i <= 3; ++i) s.DM(i) = std::fabs(DMIN * crystal.RCELL(i));
        s.DMINSQ = DMIN * DMIN;
        DMINCH = false;
    }
    Vec3f d;
    for (int i = 1; i <= 3; ++i) {
        const float u = X(i) - Y(i);
        // Brings the difference to the nearest lattice point: 0.9 becomes -0.1.
        d(i) = u - ANINT(u);
        if (std::fabs(d(i)) > s.DM(i)) return 0;
    }
    float sum = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        float row = 0.0f;
        for (int k = 1; k <= 3; ++k) row = row + crystal.RRMAT(k, i) * d(k);
        sum = sum + d(i) * row;
    }
    DISTSQ = sum;
    return DISTSQ <= s.DMINSQ ? 1 : 0;
}

}  // namespace tormex

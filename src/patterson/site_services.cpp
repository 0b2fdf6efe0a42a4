/*
 * Both functions pass once through a list and compare each position, through ISELFD, only with
 * those already accepted as distinct, so the result depends on list order.
 */
#include "patterson/site_services.hpp"

#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"

namespace tormex {

namespace {
// Images of a position under the space-group operators: 24 operators, doubled by the inversion.
constexpr int32_t kMaxImages = 48;
}  // namespace

float OCCUPX(const HolvaCrystal& crystal, FSpan<const float> X) {
    FArray<float, 3, kMaxImages> XEQ;
    FArray<int32_t, kMaxImages> IXSELF;
    float OCC = static_cast<float>(crystal.IMULT);
    int32_t NEQP = 0;
    ALLEQP(crystal, X, XEQ, kMaxImages, false, false, NEQP);
    KERNZI(0, IXSELF, NEQP);
    Vec3f XEQM;
    for (int32_t N = 1; N <= NEQP; ++N) {
        // Only earlier images set this flag, so it is final here. With IMULT 8, NLATT 2 and two of
        // four images flagged, OCC falls from 8 to 4, giving 0.5.
        OCC = OCC - static_cast<float>(crystal.NLATT * IXSELF(N));
        if (IXSELF(N) != 0) continue;
        for (int32_t M = N + 1; M <= NEQP; ++M) {
            for (int32_t L = 1; L <= crystal.NLATT; ++L) {
                // Stops at the first match; the next translation would otherwise overwrite the
                // flag.
                if (IXSELF(M) != 0) break;
                VPLUSV(XEQ.col(M), crystal.TLATT.col(L), XEQM, 3);
                IXSELF(M) = ISELFD(XEQ.col(N), XEQM, kSiteCoincidence);
            }
        }
    }
    return OCC / static_cast<float>(crystal.IMULT);
}

void DELIPO(FSpan<float> X, int32_t& N, float DMAX) {
    if (N < 1 || 5L * N > X.size()) throw InternalError("DELIPO: list of " + std::to_string(N) + " entries beyond its view");
    const FSpan2<float> list(X, 5);
    // The first entry is always kept, so N never falls below 1.
    int32_t K = 1;
    for (int32_t n = 2; n <= N; ++n) {
        bool close = false;
        for (int32_t k = 1; k <= K && !close; ++k) close = ISELFD(list.col(n), list.col(k), DMAX) == 1;
        if (close) continue;
        K = K + 1;
        // K never exceeds n here, so no unread entry is overwritten.
        KERNAB(list.col(n), list.col(K), 5);
    }
    N = K;
}

}  // namespace tormex

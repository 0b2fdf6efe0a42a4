#include "translation/verification_window.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "translation/ordered_selection.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

void VECLCO(const CrysaRecord& C, const CaratpRecord& CARATP, int32_t NAT, FSpan<bool> LALLOW, float& VMAX) {
    int32_t NSMXX = C.NSYMM;
    if (C.ICENT != 1) NSMXX = 2 * NSMXX;
    const int32_t NVALLM = MAXVEC / NSMXX - NAT;
    // With more operations times atoms than the vector set holds, even the vectors of each atom
    // with its own images overflow it, whatever VMAX: no window can make the model fit.
    if (NVALLM < 0) {
        listing(" Dimension of ASVECT in VECLCO is too small!");
        listing(" DUNSEL is bypassed.");
        VMAX = -99.0f;
        return;
    }
    const FSpan2<const float> XYZ = CARATP.CARXYZ;
    // Lengths for the ranking of a reset: row 1 the length, row 2 its inverse.
    HArray<float, 2> VECLEN(2, MAXVEC);
    HArray<int32_t, 1> order(MAXVEC);
    for (;;) {
        const float VMAXRE = 1.0f / VMAX;
        int32_t N = 0;
        int32_t NVALL = 0;
        for (int32_t J = 1; J <= NAT - 1; ++J) {
            for (int32_t K = J + 1; K <= NAT; ++K) {
                N = N + 1;
                if (N > MAXVEC) {
                    listing(" Dimension of LALLOW in VECLCO is too small!");
                    listing(" DUNSEL is bypassed.");
                    VMAX = -99.0f;
                    return;
                }
                float DSTNCE = 0.0f;
                const int32_t NALLOW = ISELFC(XYZ.col(J), XYZ.col(K), VMAX, DSTNCE);
                if (NALLOW == 1 && DSTNCE < 0.7f) {
                    LALLOW(N) = false;
                    VECLEN(1, N) = 0.1f;
                    VECLEN(2, N) = 10.0f;
                } else if (NALLOW == 1) {
                    NVALL = NVALL + 1;
                    LALLOW(N) = true;
                    VECLEN(1, N) = DSTNCE;
                    VECLEN(2, N) = 1.0f / DSTNCE;
                } else {
                    LALLOW(N) = false;
                    VECLEN(1, N) = VMAX;
                    VECLEN(2, N) = VMAXRE;
                }
            }
        }
        if (NVALL <= NVALLM) return;
        // Too many pairs: VMAX goes just below the first pair that does not fit, so the next
        // pass keeps at most NVALLM of them.
        const int32_t NHIG1 = NVALLM + 1;
        DETSET(order, NHIG1, VECLEN, 2, N, 2, 0);
        VMAX = VECLEN(1, order(NHIG1)) + -0.0001f;
        if (VMAX < 9.0f) aux(" TEMP: VMAX reset: NVALL=" + edit_I(NVALL, 5) + " new VMAX=" + edit_F(VMAX, 6, 2));
    }
}

int32_t ISELFC(FSpan<const float> XC1, FSpan<const float> XC2, float DMIN, float& DOUT) {
    DOUT = 0.0f;
    Vec3f d;
    for (int i = 1; i <= 3; ++i) {
        d(i) = std::fabs(XC2(i) - XC1(i));
        if (d(i) > DMIN) return 0;
    }
    DOUT = d(3) * d(3) + d(2) * d(2) + d(1) * d(1);
    if (DOUT > DMIN * DMIN) return 0;
    DOUT = std::sqrt(DOUT);
    return 1;
}

}  // namespace tormex

/*
 * Plain element loops, a distance between points modulo cell translations, and the addressing of a
 * packed triangular table. AR2SYM stores through the position IPOIN1 computes, which is itself
 * unchecked.
 */
#include "patterson/vector_arithmetic.hpp"

#include <string>

#include "runtime/intrinsics.hpp"

namespace tormex {

void INVAB(FSpan<const float> A, FSpan<float> B, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) B(i) = -A(i);
}

void VPLUSV(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> VOUT, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) VOUT(i) = V1(i) + V2(i);
}

void VMINV(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> VOUT, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) VOUT(i) = V1(i) - V2(i);
}

void REDFCO(FSpan<const float> X, FSpan<float> XOUT, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) XOUT(i) = X(i) - ANINT(X(i));
}

float squared_lattice_distance(FSpan<const float> X, FSpan<const float> Y, FSpan2<const float> RR) {
    Vec3f D;
    for (int k = 1; k <= 3; ++k) {
        const float E = X(k) - Y(k);
        // The nearest whole number is taken off, so a difference of 0.9 counts as -0.1.
        D(k) = E - ANINT(E);
    }
    float S = 0.0f;
    for (int i = 1; i <= 3; ++i) S = S + D(i) * (RR(1, i) * D(1) + RR(2, i) * D(2) + RR(3, i) * D(3));
    return S;
}

// Ordering the pair first makes (I, J) and (J, I) share one entry. For IJMAX = 4 the pair (3, 2)
// gives 1 * 4 - 1 + 3 = 6, after four entries of row 1 and the pair (2, 2).
int32_t IPOIN1(int32_t I, int32_t J, int32_t IJMAX) {
    const int32_t m = I >= J ? J : I;
    const int32_t M = I >= J ? I : J;
    return (m - 1) * IJMAX - (m * m - m) / 2 + M;
}

void AR2SYM(float AIJ, int32_t I, int32_t J, int32_t IJMAX, FSpan<float> ARRAYS, int32_t NMAX) {
    const int32_t k = IPOIN1(I, J, IJMAX);
    // A pair outside the table would write into a neighbour's storage: refused in every build.
    if (k < 1 || k > NMAX || k > ARRAYS.size())
        throw InternalError("pair (" + std::to_string(I) + ", " + std::to_string(J) + ") of " +
                            std::to_string(IJMAX) + " items outside the pair table of " + std::to_string(NMAX));
    ARRAYS(k) = AIJ;
}

}  // namespace tormex

// The small routines of the fragment clustering and the pictures: the sort of integer codes, the
// symmetry image of one atom next to another, and the principal axes of a symmetric 3x3 matrix.
#include <algorithm>
#include <cmath>

#include "fourier/fourier_records.hpp"
#include "fourier/peak_helpers.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

void ISORT(FSpan<int32_t> N, int32_t M) {
    if (M < 2) return;
    int32_t gap = 2;
    do {
        gap *= 2;
    } while (gap < M);
    gap = std::min(M, 3 * gap / 4 - 1);
    while (gap > 1) {
        gap /= 2;
        for (int32_t p = 1; p <= M - gap; ++p) {
            if (N(p) <= N(p + gap)) continue;
            const int32_t held = N(p + gap);
            int32_t q = p;
            // Move the larger chain elements up by one gap until the chain start is passed.
            while (q >= 1 && N(q) > held) {
                N(q + gap) = N(q);
                q -= gap;
            }
            N(q + gap) = held;
        }
    }
}

namespace {

// Below this size a coordinate keeps a fraction finer than a cell and a step of one cell changes
// it; the models the readers take stay far below it.
constexpr float kExactRange = 4194304.0f;  // 2^22

// y after n steps y = y + s (s = +1 or -1) in single precision, as steps of one cell give it,
// found a binade at a time: within the binade of y, y + j is exact as long as |y + j| stays
// below the binade's top (y and j are multiples of y's ulp and the sum has no more bits), so
// only the step that crosses the top rounds. About 25 binades lie below 2^22.
float unit_steps(float y, float s, int32_t n) {
    while (n > 0) {
        if (y == 0.0f) {
            y = s;  // 0 + 1 is exact
            --n;
            continue;
        }
        const double a = std::fabs(static_cast<double>(y));
        const double ulp = static_cast<double>(std::nextafter(std::fabs(y), INFINITY)) - a;
        const double top = ulp * 16777216.0;  // 2^24 ulps: the top of the binade of y
        const double room = s > 0.0f ? top - static_cast<double>(y) : top + static_cast<double>(y);
        const double exact = std::min(std::ceil(room) - 1.0, static_cast<double>(n));
        const int32_t j = exact > 0.0 ? static_cast<int32_t>(exact) : 0;
        y += s * static_cast<float>(j);
        n -= j;
        if (n > 0) {
            y += s;  // the step across the top, rounded
            --n;
        }
    }
    return y;
}

}  // namespace

float cells_to_within_half(float d) {
    if (!(std::fabs(d) > 0.5f) || !std::isfinite(d)) return 0.0f;
    return std::copysign(std::ceil(std::fabs(d) - 0.5f), d);
}

int32_t move_next_to(float A, float& XS) {
    const float d = A - XS;
    const float estimate = cells_to_within_half(d);
    if (estimate == 0.0f) return 0;
    if (!(std::fabs(A) < kExactRange && std::fabs(XS) < kExactRange)) {
        // far out (only garbage gets here): at once, no exactness to keep
        XS += estimate;
        return NINT(estimate);
    }
    // Steps of one cell end at the first image whose difference is at most half a cell; the
    // roundings of the steps can move that end one cell from the estimate, never more.
    const float s = d > 0.0f ? 1.0f : -1.0f;
    const int32_t k = NINT(std::fabs(estimate));
    int32_t n = std::max(1, k - 1);
    float moved = unit_steps(XS, s, n);
    while (n < k + 1 && !(std::fabs(A - moved) <= 0.5f)) moved = unit_steps(XS, s, ++n);
    XS = moved;
    return static_cast<int32_t>(s) * n;
}

// The window of a contact: the caller needs every image closer than the larger of 2.8 and the
// current bond limit, and the interpretation may raise that limit from one cycle to the next in
// one process, so the window follows it at every call.
int32_t JSYMM(int32_t I, int32_t J, int32_t K, FSpan<int32_t> IB, FSpan<float> XS, FSpan<float> X1) {
    const float DM = std::max(2.8f, SEARDA.DMAXB);
    const ConstPeakList peaks = ATOMX.ATX4;
    // The untyped OPER1: XS is the caller's view, and a typed call would copy peak J per operator.
    OPER1(K, XS, ATOMX.ATX4.col(J));
    for (int L = 1; L <= 3; ++L) {
        IB(L) = 5 + move_next_to(peaks.coord(L, I), XS(L));
        X1(L) = peaks.coord(L, I) - XS(L);
        // NaN and infinities are no contact (a NaN distance would pass every "farther than" test)
        if (!(std::fabs(X1(L)) <= DM * CRYSA.RCELL(L))) return 1;
    }
    return 0;
}

// Cyclic Jacobi rotations with the half-angle tangent G = T / (2T^2 + 2): each rotation reduces
// the treated element; convergence comes from the sweeps.
void EIGEN(FSpan2<float> B, FSpan2<float> V, FSpan<int32_t> IND) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) V(i, j) = i == j ? 1.0f : 0.0f;
    int32_t IND1 = 1;
    int32_t IND3 = 1;
    for (int sweep = 1; sweep <= 17; ++sweep) {
        int32_t KNT = 0;
        IND1 = 1;
        IND3 = 1;
        for (int I = 1; I <= 2; ++I) {
            for (int J = I + 1; J <= 3; ++J) {
                if (std::fabs(B(I, J)) < 1.0E-6f * B(IND1, IND1)) ++KNT;
                const float D = B(I, I) - B(J, J);
                float T;
                if (std::fabs(B(I, J)) < std::fabs(D)) {
                    T = B(I, J) / D;
                } else if (std::fabs(D) >= 1.0E-12f) {
                    T = (B(I, J) * D) >= 0.0f ? 1.0f : -1.0f;
                } else {
                    T = 1.0f;
                }
                float S = 0.0f;
                float C = 1.0f;
                if (std::fabs(T) > 1.0E-6f) {
                    const float G = T / (2.0f * T * T + 2.0f);
                    S = 2.0f * G / (1.0f + G * G);
                    C = 1.0f - G * S;
                }
                for (int K = 1; K <= 3; ++K) {
                    const float bik = B(I, K);
                    B(I, K) = C * bik + S * B(J, K);
                    B(J, K) = C * B(J, K) - S * bik;
                }
                for (int K = 1; K <= 3; ++K) {
                    const float bki = B(K, I);
                    B(K, I) = C * bki + S * B(K, J);
                    B(K, J) = C * B(K, J) - S * bki;
                    const float vki = V(K, I);
                    V(K, I) = C * vki + S * V(K, J);
                    V(K, J) = C * V(K, J) - S * vki;
                }
            }
            const int P = I + 1;
            if (B(P, P) > B(IND1, IND1)) IND1 = P;
            if (B(IND3, IND3) > B(P, P)) IND3 = P;
        }
        if (KNT == 3) break;
    }
    IND(1) = IND1;
    IND(3) = IND3;
    for (int k = 1; k <= 3; ++k) {
        if (k != IND1 && k != IND3) {
            IND(2) = k;
            break;
        }
    }
}

}  // namespace tormex

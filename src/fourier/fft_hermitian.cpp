#include "fourier/fft_hermitian.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fourier/fft_complex.hpp"
#include "fourier/fft_kernels.hpp"
#include "fourier/fft_lanes.hpp"
#include "runtime/spool.hpp"

namespace tormex {
namespace {

using fft_lanes::Lanes;
using fft_lanes::Layout;

// The arithmetic of a pair: from points k (xi, yi) and N - k (xj, yj) the new values of both; V
// is float for one line or Lanes for four, T the same or float for one factor in every lane.
template <class V, class T>
inline void fold(V xi, V yi, V xj, V yj, T CO, T SI, V& XI, V& YI, V& XJ, V& YJ) {
    const V A = xi + xj;
    const V B = xi - xj;
    const V C = yi + yj;
    const V D = yi - yj;
    const V E = B * CO + C * SI;
    const V F = B * SI - C * CO;
    XI = A + F;
    XJ = A - F;
    YI = E + D;
    YJ = E - D;
}

// Points k and N - k of one line, at the words i and j (counted from 0).
inline void fold_pair(float* x, float* y, std::ptrdiff_t i, std::ptrdiff_t j, float CO, float SI) {
    float XI, YI, XJ, YJ;
    fold(x[i], y[i], x[j], y[j], CO, SI, XI, YI, XJ, YJ);
    x[i] = XI;
    x[j] = XJ;
    y[i] = YI;
    y[j] = YJ;
}

// Points k and N - k of one run of lines, formed together from the same four inputs:
// Z(k) = [F(k) + F*(N-k)] + i w^k [F(k) - F*(N-k)], w = exp(-i pi/N). I and J are the words of
// the two points in the first line (counted from 0); when they coincide (the middle of an even
// N) the later stores win, as in the scalar order.
template <Layout L>
void fold_pair_run(float* x, float* y, std::ptrdiff_t I, std::ptrdiff_t J, std::ptrdiff_t step, std::ptrdiff_t count,
                   float CO, float SI) {
    std::ptrdiff_t t = 0;
    for (; t + fft_lanes::kWidth <= count; t += fft_lanes::kWidth) {
        const std::ptrdiff_t i = I + t * step;
        const std::ptrdiff_t j = J + t * step;
        Lanes xi, yi, xj, yj;
        fft_lanes::load<L>(x, y, i, step, xi, yi);
        fft_lanes::load<L>(x, y, j, step, xj, yj);
        Lanes XI, YI, XJ, YJ;
        fold(xi, yi, xj, yj, CO, SI, XI, YI, XJ, YJ);
        fft_lanes::store<L>(x, y, i, step, XI, YI);
        fft_lanes::store<L>(x, y, j, step, XJ, YJ);
    }
    for (; t < count; ++t) fold_pair(x, y, I + t * step, J + t * step, CO, SI);
}

// Points side by side (one interleaved array, point spacing 2): the pairs k, N - k of four
// neighbouring k of a line go together, the points k in ascending and the points N - k in
// descending lanes, each lane with its own cosine and sine; the pairs left over one by one. The
// pairs are independent, and where k and N - k meet (the middle of an even N) the later stores
// still win, lane by lane.
void fold_pairs_along_line(float* x, std::ptrdiff_t s, int32_t N, const std::vector<float>& CO,
                           const std::vector<float>& SI) {
    float* y = x + 1;
    const int32_t last = N / 2;  // the largest k of a pair
    int32_t k = 1;
    for (; k + fft_lanes::kWidth - 1 <= last; k += fft_lanes::kWidth) {
        const std::ptrdiff_t i = s + 2 * k;
        const std::ptrdiff_t j = s + 2 * (N - k - (fft_lanes::kWidth - 1));  // the lowest of the points N - k
        Lanes xi, yi, xj, yj;
        fft_lanes::load<fft_lanes::kInterleavedRun>(x, y, i, 2, xi, yi);
        fft_lanes::load<fft_lanes::kInterleavedRun>(x, y, j, 2, xj, yj);
        xj = __builtin_shufflevector(xj, xj, 3, 2, 1, 0);
        yj = __builtin_shufflevector(yj, yj, 3, 2, 1, 0);
        Lanes co, si;
        std::memcpy(&co, &CO[static_cast<std::size_t>(k)], sizeof co);
        std::memcpy(&si, &SI[static_cast<std::size_t>(k)], sizeof si);
        Lanes XI, YI, XJ, YJ;
        fold(xi, yi, xj, yj, co, si, XI, YI, XJ, YJ);
        fft_lanes::store<fft_lanes::kInterleavedRun>(x, y, i, 2, XI, YI);
        fft_lanes::store<fft_lanes::kInterleavedRun>(x, y, j, 2, __builtin_shufflevector(XJ, XJ, 3, 2, 1, 0),
                                                     __builtin_shufflevector(YJ, YJ, 3, 2, 1, 0));
    }
    for (; k <= last; ++k) {
        fold_pair(x, y, s + 2 * k, s + 2 * (N - k), CO[static_cast<std::size_t>(k)], SI[static_cast<std::size_t>(k)]);
    }
}

}  // namespace

void HERMFT(FSpan<float> X, FSpan<float> Y, int32_t NSIZE, int32_t N, FSpan<const int32_t> DIM) {
    // Everything that can refuse the call is asked before the first point changes: the length
    // (through the factorization) and the layout of the lines.
    if (N < 1) KERROR(" Hermitian transform of no points", 200, "HERMFT");
    if (N >= 2) {
        FftFactors f;
        SRFP(N, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
    }
    const std::string fault = fft_layout_fault(X, Y, NSIZE, N, DIM);
    if (!fault.empty()) KERROR(fault, 200, "HERMFT");

    const float TWON = static_cast<float>(2 * N);
    const int64_t NT = DIM(1);
    const int64_t D2 = DIM(2);
    const int64_t D3 = DIM(3);
    const int64_t D4 = static_cast<int64_t>(DIM(4)) - 1;
    const int64_t D5 = DIM(5);
    float* x = X.data();
    float* y = Y.data();
    const std::ptrdiff_t runs = D4 / D5 + 1;
    const Layout layout = fft_lanes::layout_of(x, y, D5);

    // Point 0: F(0) and the real F(N) kept beside it.
    for (int64_t I0 = 1; I0 <= NT; I0 += D3) {
        for (int64_t s = I0; s <= I0 + D4; s += D5) {
            const float A = x[s - 1];
            const float B = y[s - 1];
            x[s - 1] = A + B;
            y[s - 1] = A - B;
        }
    }
    const int32_t NOVER2 = N / 2 + 1;
    if (NOVER2 < 2) return;

    if (layout != fft_lanes::kSplit && D2 == 2) {
        // the cosine and sine of pair k (= I0 - 1), formed as below, then line by line
        std::vector<float> CO(static_cast<std::size_t>(NOVER2) + fft_lanes::kWidth, 0.0f);
        std::vector<float> SI(CO.size(), 0.0f);
        for (int32_t I0 = 2; I0 <= NOVER2; ++I0) {
            const float ANGLE = static_cast<float>(I0 - 1) * kTwoPi / TWON;
            CO[static_cast<std::size_t>(I0 - 1)] = std::cos(ANGLE);
            SI[static_cast<std::size_t>(I0 - 1)] = std::sin(ANGLE);
        }
        for (int64_t B = 1; B <= NT; B += D3) {
            for (std::ptrdiff_t t = 0; t < runs; ++t) fold_pairs_along_line(x, B - 1 + t * D5, N, CO, SI);
        }
        CMPLFT(X, Y, NSIZE, N, DIM);
        return;
    }

    // The pair index is the outer loop: one cosine and one sine serve all lines.
    for (int32_t I0 = 2; I0 <= NOVER2; ++I0) {
        const float ANGLE = static_cast<float>(I0 - 1) * kTwoPi / TWON;
        const float CO = std::cos(ANGLE);
        const float SI = std::sin(ANGLE);
        const int64_t K = static_cast<int64_t>(N + 2 - 2 * I0) * D2;
        const int64_t K1 = static_cast<int64_t>(I0 - 1) * D2 + 1;
        for (int64_t I1 = K1; I1 <= NT; I1 += D3) {
            switch (layout) {
                case fft_lanes::kInterleavedRun:
                    fold_pair_run<fft_lanes::kInterleavedRun>(x, y, I1 - 1, I1 - 1 + K, D5, runs, CO, SI);
                    break;
                case fft_lanes::kInterleaved:
                    fold_pair_run<fft_lanes::kInterleaved>(x, y, I1 - 1, I1 - 1 + K, D5, runs, CO, SI);
                    break;
                case fft_lanes::kSplit:
                    fold_pair_run<fft_lanes::kSplit>(x, y, I1 - 1, I1 - 1 + K, D5, runs, CO, SI);
                    break;
            }
        }
    }
    CMPLFT(X, Y, NSIZE, N, DIM);
}

}  // namespace tormex

#include "fourier/fft_hermitian.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fourier/fft_complex.hpp"
#include "fourier/fft_kernels.hpp"
#include "fourier/fft_lanes.hpp"
#include "runtime/spool.hpp"

namespace tormex {
namespace {

using fft_lanes::Lanes;
using fft_lanes::Layout;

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
        const Lanes A = xi + xj;
        const Lanes B = xi - xj;
        const Lanes C = yi + yj;
        const Lanes D = yi - yj;
        const Lanes E = B * CO + C * SI;
        const Lanes F = B * SI - C * CO;
        fft_lanes::store<L>(x, y, i, step, A + F, E + D);
        fft_lanes::store<L>(x, y, j, step, A - F, E - D);
    }
    for (; t < count; ++t) {
        const std::ptrdiff_t i = I + t * step;
        const std::ptrdiff_t j = J + t * step;
        const float A = x[i] + x[j];
        const float B = x[i] - x[j];
        const float C = y[i] + y[j];
        const float D = y[i] - y[j];
        const float E = B * CO + C * SI;
        const float F = B * SI - C * CO;
        x[i] = A + F;
        x[j] = A - F;
        y[i] = E + D;
        y[j] = E - D;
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

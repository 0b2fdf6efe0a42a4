#include "fourier/fft_kernels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fourier/fft_lanes.hpp"

namespace tormex {
namespace {

using fft_lanes::Lanes;
using fft_lanes::Layout;

// ---- Twiddle factors, butterflies and mirror rules of the four radices ------------------------
// A butterfly takes the P points of one butterfly (element K of views 0..P-1) in re/im and leaves
// its outputs there; V is float for one line or Lanes for four. Zero: twiddle index 1, nothing is
// multiplied.

struct Radix2 {
    static constexpr int P = 2;
    float C = 0.0f;
    float S = 0.0f;
    void twiddles(float angle) {
        C = std::cos(angle);
        S = std::sin(angle);
    }
    // Mirror angle pi - ANGLE.
    void mirror() { C = -C; }
    template <bool Zero, class V>
    void butterfly(V (&re)[P], V (&im)[P]) const {
        const V RS = re[0] + re[1];
        const V IS = im[0] + im[1];
        const V RU = re[0] - re[1];
        const V IU = im[0] - im[1];
        re[0] = RS;
        im[0] = IS;
        if constexpr (Zero) {
            re[1] = RU;
            im[1] = IU;
        } else {
            re[1] = RU * C + IU * S;
            im[1] = IU * C - RU * S;
        }
    }
};

struct Radix4 {
    static constexpr int P = 4;
    float C1 = 0.0f, S1 = 0.0f, C2 = 0.0f, S2 = 0.0f, C3 = 0.0f, S3 = 0.0f;
    void twiddles(float angle) {
        C1 = std::cos(angle);
        S1 = std::sin(angle);
        C2 = C1 * C1 - S1 * S1;
        S2 = S1 * C1 + S1 * C1;
        C3 = C2 * C1 - S2 * S1;
        S3 = S2 * C1 + C2 * S1;
    }
    // Mirror angle pi/2 - ANGLE: exchanges and sign changes only.
    void mirror() {
        float T = C1;
        C1 = S1;
        S1 = T;
        C2 = -C2;
        T = C3;
        C3 = -S3;
        S3 = -T;
    }
    template <bool Zero, class V>
    void butterfly(V (&re)[P], V (&im)[P]) const {
        const V RS0 = re[0] + re[2];
        const V IS0 = im[0] + im[2];
        const V RU0 = re[0] - re[2];
        const V IU0 = im[0] - im[2];
        const V RS1 = re[1] + re[3];
        const V IS1 = im[1] + im[3];
        const V RU1 = re[1] - re[3];
        const V IU1 = im[1] - im[3];
        re[0] = RS0 + RS1;
        im[0] = IS0 + IS1;
        // harmonic 1 goes to view 2 and harmonic 2 to view 1
        if constexpr (Zero) {
            re[2] = RU0 + IU1;
            im[2] = IU0 - RU1;
            re[1] = RS0 - RS1;
            im[1] = IS0 - IS1;
            re[3] = RU0 - IU1;
            im[3] = IU0 + RU1;
        } else {
            const V R1 = RU0 + IU1;
            const V I1 = IU0 - RU1;
            const V R2 = RS0 - RS1;
            const V I2 = IS0 - IS1;
            const V R3 = RU0 - IU1;
            const V I3 = IU0 + RU1;
            re[2] = R1 * C1 + I1 * S1;
            im[2] = I1 * C1 - R1 * S1;
            re[1] = R2 * C2 + I2 * S2;
            im[1] = I2 * C2 - R2 * S2;
            re[3] = R3 * C3 + I3 * S3;
            im[3] = I3 * C3 - R3 * S3;
        }
    }
};

struct Radix3 {
    static constexpr int P = 3;
    float C1 = 0.0f, S1 = 0.0f, C2 = 0.0f, S2 = 0.0f;
    void twiddles(float angle) {
        C1 = std::cos(angle);
        S1 = std::sin(angle);
        C2 = C1 * C1 - S1 * S1;
        const float product = C1 * S1;
        S2 = product + product;
    }
    // Mirror angle 2 pi/3 - ANGLE by the angle-difference identities with the stored constants;
    // each new cosine waits so that the new sine is formed from the old one.
    void mirror() {
        float T = C1 * kR3A + S1 * kR3B;
        S1 = C1 * kR3B - S1 * kR3A;
        C1 = T;
        T = C2 * kR3A - S2 * kR3B;
        S2 = -S2 * kR3A - C2 * kR3B;
        C2 = T;
    }
    template <bool Zero, class V>
    void butterfly(V (&re)[P], V (&im)[P]) const {
        const V R0 = re[0];
        const V I0 = im[0];
        const V RS = re[1] + re[2];
        const V IS = im[1] + im[2];
        re[0] = R0 + RS;
        im[0] = I0 + IS;
        const V RA = R0 + RS * kR3A;
        const V IA = I0 + IS * kR3A;
        const V RB = (re[1] - re[2]) * kR3B;
        const V IB = (im[1] - im[2]) * kR3B;
        if constexpr (Zero) {
            re[1] = RA + IB;
            im[1] = IA - RB;
            re[2] = RA - IB;
            im[2] = IA + RB;
        } else {
            const V R1 = RA + IB;
            const V I1 = IA - RB;
            const V R2 = RA - IB;
            const V I2 = IA + RB;
            re[1] = R1 * C1 + I1 * S1;
            im[1] = I1 * C1 - R1 * S1;
            re[2] = R2 * C2 + I2 * S2;
            im[2] = I2 * C2 - R2 * S2;
        }
    }
};

struct Radix5 {
    static constexpr int P = 5;
    float C1 = 0.0f, S1 = 0.0f, C2 = 0.0f, S2 = 0.0f, C3 = 0.0f, S3 = 0.0f, C4 = 0.0f, S4 = 0.0f;
    void twiddles(float angle) {
        C1 = std::cos(angle);
        S1 = std::sin(angle);
        C2 = C1 * C1 - S1 * S1;
        S2 = C1 * S1 + C1 * S1;
        C3 = C2 * C1 - S2 * S1;
        S3 = S2 * C1 + C2 * S1;
        C4 = C2 * C2 - S2 * S2;
        S4 = C2 * S2 + C2 * S2;
    }
    // Mirror angle 2 pi/5 - ANGLE, harmonic h: 2 pi h/5 - h ANGLE.
    void mirror() {
        float T = C1 * kR5A1 + S1 * kR5B1;
        S1 = C1 * kR5B1 - S1 * kR5A1;
        C1 = T;
        T = C2 * kR5A2 + S2 * kR5B2;
        S2 = C2 * kR5B2 - S2 * kR5A2;
        C2 = T;
        T = C3 * kR5A2 - S3 * kR5B2;
        S3 = -S3 * kR5A2 - C3 * kR5B2;
        C3 = T;
        T = C4 * kR5A1 - S4 * kR5B1;
        S4 = -S4 * kR5A1 - C4 * kR5B1;
        C4 = T;
    }
    template <bool Zero, class V>
    void butterfly(V (&re)[P], V (&im)[P]) const {
        const V R0 = re[0];
        const V I0 = im[0];
        const V RS1 = re[1] + re[4];
        const V IS1 = im[1] + im[4];
        const V RU1 = re[1] - re[4];
        const V IU1 = im[1] - im[4];
        const V RS2 = re[2] + re[3];
        const V IS2 = im[2] + im[3];
        const V RU2 = re[2] - re[3];
        const V IU2 = im[2] - im[3];
        re[0] = R0 + RS1 + RS2;
        im[0] = I0 + IS1 + IS2;
        const V RA1 = R0 + RS1 * kR5A1 + RS2 * kR5A2;
        const V IA1 = I0 + IS1 * kR5A1 + IS2 * kR5A2;
        const V RA2 = R0 + RS1 * kR5A2 + RS2 * kR5A1;
        const V IA2 = I0 + IS1 * kR5A2 + IS2 * kR5A1;
        const V RB1 = RU1 * kR5B1 + RU2 * kR5B2;
        const V IB1 = IU1 * kR5B1 + IU2 * kR5B2;
        const V RB2 = RU1 * kR5B2 - RU2 * kR5B1;
        const V IB2 = IU1 * kR5B2 - IU2 * kR5B1;
        const V R1 = RA1 + IB1;
        const V I1 = IA1 - RB1;
        const V R2 = RA2 + IB2;
        const V I2 = IA2 - RB2;
        const V R3 = RA2 - IB2;
        const V I3 = IA2 + RB2;
        const V R4 = RA1 - IB1;
        const V I4 = IA1 + RB1;
        if constexpr (Zero) {
            re[1] = R1;
            im[1] = I1;
            re[2] = R2;
            im[2] = I2;
            re[3] = R3;
            im[3] = I3;
            re[4] = R4;
            im[4] = I4;
        } else {
            re[1] = R1 * C1 + I1 * S1;
            im[1] = I1 * C1 - R1 * S1;
            re[2] = R2 * C2 + I2 * S2;
            im[2] = I2 * C2 - R2 * S2;
            re[3] = R3 * C3 + I3 * S3;
            im[3] = I3 * C3 - R3 * S3;
            re[4] = R4 * C4 + I4 * S4;
            im[4] = I4 * C4 - R4 * S4;
        }
    }
};

// ---- The frame -------------------------------------------------------------------------------

template <int P>
struct KernelViews {
    std::array<float*, P> x;  // element 1 of each view
    std::array<float*, P> y;
};

// One run of butterflies: the first points at the words w, w + step, ... (from element 1, counted
// from 0) of every view; four lines at a time, the rest one by one.
template <class Radix, bool Zero, Layout L>
void run_butterflies(const Radix& radix, const KernelViews<Radix::P>& v, std::ptrdiff_t w, std::ptrdiff_t step,
                     std::ptrdiff_t count) {
    constexpr int P = Radix::P;
    std::ptrdiff_t t = 0;
    for (; t + fft_lanes::kWidth <= count; t += fft_lanes::kWidth, w += fft_lanes::kWidth * step) {
        Lanes re[P];
        Lanes im[P];
        for (int q = 0; q < P; ++q) fft_lanes::load<L>(v.x[q], v.y[q], w, step, re[q], im[q]);
        radix.template butterfly<Zero>(re, im);
        for (int q = 0; q < P; ++q) fft_lanes::store<L>(v.x[q], v.y[q], w, step, re[q], im[q]);
    }
    for (; t < count; ++t, w += step) {
        float re[P];
        float im[P];
        for (int q = 0; q < P; ++q) {
            re[q] = v.x[q][w];
            im[q] = v.y[q][w];
        }
        radix.template butterfly<Zero>(re, im);
        for (int q = 0; q < P; ++q) {
            v.x[q][w] = re[q];
            v.y[q][w] = im[q];
        }
    }
}

template <class Radix, bool Zero>
void run_butterflies(const Radix& radix, const KernelViews<Radix::P>& v, Layout layout, std::ptrdiff_t w,
                     std::ptrdiff_t step, std::ptrdiff_t count) {
    switch (layout) {
        case fft_lanes::kInterleavedRun:
            run_butterflies<Radix, Zero, fft_lanes::kInterleavedRun>(radix, v, w, step, count);
            break;
        case fft_lanes::kInterleaved:
            run_butterflies<Radix, Zero, fft_lanes::kInterleaved>(radix, v, w, step, count);
            break;
        case fft_lanes::kSplit:
            run_butterflies<Radix, Zero, fft_lanes::kSplit>(radix, v, w, step, count);
            break;
    }
}

// The frame shared by the four kernels: the twiddle index J with its angle, the zero angle, the
// walk over butterflies, line blocks and runs, and the mirror pass of J.
template <class Radix>
void kernel_frame(Radix radix, const char* name, int32_t N, int32_t M, const std::array<FSpan<float>, Radix::P>& X,
                  const std::array<FSpan<float>, Radix::P>& Y, FSpan<const int32_t> DIM,
                  const std::array<int32_t, Radix::P>& NDIR) {
    constexpr int P = Radix::P;
    const int32_t NT = DIM(1);
    const int32_t SEP = DIM(2);
    const int32_t L1 = DIM(3);
    const int32_t SIZE = DIM(4) - 1;
    const int32_t K2 = DIM(5);
    // Steps that are not positive would never end the walk.
    if (SEP < 1 || L1 < 1 || K2 < 1 || SIZE < 0 || M < 1 || N < 1) {
        throw InternalError(std::string(name) + ": dimension record or stage that cannot be walked");
    }

    // Element K of every view must lie within its extent and within the view handed over.
    std::ptrdiff_t limit = NDIR[0];
    KernelViews<P> v;
    for (int q = 0; q < P; ++q) {
        limit = std::min<std::ptrdiff_t>({limit, NDIR[q], X[q].size(), Y[q].size()});
        v.x[q] = X[q].data();
        v.y[q] = Y[q].data();
    }
    // The kernels compute the twiddle factors in the order of the frame and keep their views in
    // step: interleaved only when every pair of views is.
    bool interleaved = true;
    for (int q = 0; q < P; ++q) interleaved = interleaved && v.y[q] == v.x[q] + 1;
    const Layout layout = interleaved ? (K2 == 2 ? fft_lanes::kInterleavedRun : fft_lanes::kInterleaved)
                                      : fft_lanes::kSplit;

    const int64_t NS = static_cast<int64_t>(N) * SEP;
    const int32_t MP = P * M;                       // sub-transform length
    const float FMP = static_cast<float>(MP);       // ... as a real, for the angle
    const int64_t MMP = static_cast<int64_t>(SEP) * MP;  // words between sub-transforms
    const int32_t MOVER2 = M / 2 + 1;
    const std::ptrdiff_t runs = SIZE / K2 + 1;

    // The walk of one twiddle index over the runs first .. first + count - 1 of every block.
    auto walk = [&](const Radix& tw, int64_t K0, bool zero, std::ptrdiff_t first, std::ptrdiff_t count) {
        for (int64_t KK = K0; KK <= NS; KK += MMP) {
            for (int64_t L = KK; L <= NT; L += L1) {
                const int64_t last = L + static_cast<int64_t>(first + count - 1) * K2;
                if (last > limit) bounds_failure(name, static_cast<long>(last), static_cast<long>(limit));
                const std::ptrdiff_t w = L - 1 + first * K2;
                if (zero) {
                    run_butterflies<Radix, true>(tw, v, layout, w, K2, count);
                } else {
                    run_butterflies<Radix, false>(tw, v, layout, w, K2, count);
                }
            }
        }
    };

    // Twiddle factors of every index in the order of the frame: a direct pass for each J, and
    // after it the mirror pass of J where there is one.
    struct Pass {
        Radix tw;
        int64_t K0;
        bool zero;
    };
    std::vector<Pass> passes;
    passes.reserve(static_cast<std::size_t>(M) + 1);
    float FJM1 = -1.0f;
    for (int32_t J = 1; J <= MOVER2; ++J) {
        bool FOLD = J > 1 && 2 * J < M + 2;
        int64_t K0 = static_cast<int64_t>(J - 1) * SEP + 1;
        FJM1 = FJM1 + 1.0f;
        const float ANGLE = kTwoPi * FJM1 / FMP;
        const bool ZERO = std::fabs(ANGLE) < kFftZeroAngle;
        if (!ZERO) radix.twiddles(ANGLE);
        passes.push_back({radix, K0, ZERO});
        if (FOLD) {
            FOLD = false;
            K0 = static_cast<int64_t>(M + 1 - J) * SEP + 1;
            radix.mirror();
            passes.push_back({radix, K0, false});
        }
    }

    // Lines side by side (2 words apart) are walked whole for each twiddle index, as the frame
    // reads. Lines further apart are taken a slice of runs at a time through every twiddle index
    // while the slice (32 KB, within the first-level cache) stays there: each butterfly still sees
    // the same inputs and twiddle factors, since the butterflies of one stage are independent.
    const int64_t line_bytes = static_cast<int64_t>(N) * SEP * 4;
    const std::ptrdiff_t slice =
        layout == fft_lanes::kInterleavedRun ? runs : std::max<std::ptrdiff_t>(4, (32768 / line_bytes) / 4 * 4);
    for (std::ptrdiff_t first = 0; first < runs; first += slice) {
        const std::ptrdiff_t count = std::min(slice, runs - first);
        for (const Pass& p : passes) walk(p.tw, p.K0, p.zero, first, count);
    }
}

}  // namespace

void R2CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<const int32_t> DIM, int32_t NDIR0, int32_t NDIR1) {
    kernel_frame(Radix2{}, "R2CFTK", N, M, {X0, X1}, {Y0, Y1}, DIM, {NDIR0, NDIR1});
}

void R3CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<float> X2, FSpan<float> Y2, FSpan<const int32_t> DIM, int32_t NDIR0, int32_t NDIR1,
            int32_t NDIR2) {
    kernel_frame(Radix3{}, "R3CFTK", N, M, {X0, X1, X2}, {Y0, Y1, Y2}, DIM, {NDIR0, NDIR1, NDIR2});
}

void R4CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<float> X2, FSpan<float> Y2, FSpan<float> X3, FSpan<float> Y3, FSpan<const int32_t> DIM,
            int32_t NDIR0, int32_t NDIR1, int32_t NDIR2, int32_t NDIR3) {
    kernel_frame(Radix4{}, "R4CFTK", N, M, {X0, X1, X2, X3}, {Y0, Y1, Y2, Y3}, DIM, {NDIR0, NDIR1, NDIR2, NDIR3});
}

void R5CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<float> X2, FSpan<float> Y2, FSpan<float> X3, FSpan<float> Y3, FSpan<float> X4,
            FSpan<float> Y4, FSpan<const int32_t> DIM, int32_t NDIR0, int32_t NDIR1, int32_t NDIR2,
            int32_t NDIR3, int32_t NDIR4) {
    kernel_frame(Radix5{}, "R5CFTK", N, M, {X0, X1, X2, X3, X4}, {Y0, Y1, Y2, Y3, Y4}, DIM,
                 {NDIR0, NDIR1, NDIR2, NDIR3, NDIR4});
}

}  // namespace tormex

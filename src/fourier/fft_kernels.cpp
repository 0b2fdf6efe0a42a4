#include "fourier/fft_kernels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

template <class Tw>
struct Radix2T {
    static constexpr int P = 2;
    Tw C{}, S{};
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
using Radix2 = Radix2T<float>;

template <class Tw>
struct Radix4T {
    static constexpr int P = 4;
    Tw C1{}, S1{}, C2{}, S2{}, C3{}, S3{};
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
using Radix4 = Radix4T<float>;

template <class Tw>
struct Radix3T {
    static constexpr int P = 3;
    Tw C1{}, S1{}, C2{}, S2{};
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
using Radix3 = Radix3T<float>;

template <class Tw>
struct Radix5T {
    static constexpr int P = 5;
    Tw C1{}, S1{}, C2{}, S2{}, C3{}, S3{}, C4{}, S4{};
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
using Radix5 = Radix5T<float>;

// The twiddle factors of four indices side by side, one lane each: every radix holds nothing but
// its factors, in the same order for floats and for lanes.
template <template <class> class Radix>
Radix<Lanes> lanes_of(const Radix<float>* t) {
    constexpr std::size_t K = sizeof(Radix<float>) / sizeof(float);
    static_assert(sizeof(Radix<Lanes>) == K * sizeof(Lanes));
    float f[fft_lanes::kWidth][K];
    for (int u = 0; u < fft_lanes::kWidth; ++u) std::memcpy(f[u], &t[u], sizeof f[u]);
    Lanes l[K];
    for (std::size_t i = 0; i < K; ++i) l[i] = Lanes{f[0][i], f[1][i], f[2][i], f[3][i]};
    Radix<Lanes> r;
    std::memcpy(&r, l, sizeof r);
    return r;
}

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

// The walk for lines whose points are side by side in one interleaved array (point spacing 2):
// the butterflies of four neighbouring twiddle indices of a line are eight consecutive words, so
// they go together, each lane with the twiddle factors of its own index (TW, indexed by the
// butterfly's offset j in its sub-transform; ZERO marks the indices that are not multiplied).
// One line at a time stays in the first-level cache through all its butterflies. Each butterfly
// sees the same inputs and factors as in the walk by twiddle index: the butterflies of one stage
// are independent, so the order in which they are formed changes no value.
template <class Radix>
void walk_along_lines(const std::vector<Radix>& TW, const std::vector<char>& ZERO, const KernelViews<Radix::P>& v,
                      int64_t NS, int64_t MMP, int64_t NT, int64_t L1, std::ptrdiff_t runs, int64_t K2,
                      std::ptrdiff_t limit, const char* name) {
    constexpr int P = Radix::P;
    constexpr int W = fft_lanes::kWidth;
    const int32_t M = static_cast<int32_t>(TW.size());
    using Wide = decltype(lanes_of(TW.data()));
    std::vector<Wide> wide;
    int32_t grouped = 1;  // indices 1 .. grouped - 1 go four at a time
    for (; grouped + W <= M; grouped += W) {
        bool any_zero = false;
        for (int u = 0; u < W; ++u) any_zero = any_zero || ZERO[static_cast<std::size_t>(grouped + u)] != 0;
        if (any_zero) break;
        wide.push_back(lanes_of(&TW[static_cast<std::size_t>(grouped)]));
    }
    auto one = [&](std::ptrdiff_t w, int32_t j) {
        float re[P];
        float im[P];
        for (int q = 0; q < P; ++q) {
            re[q] = v.x[q][w];
            im[q] = v.y[q][w];
        }
        if (ZERO[static_cast<std::size_t>(j)] != 0) {
            TW[static_cast<std::size_t>(j)].template butterfly<true>(re, im);
        } else {
            TW[static_cast<std::size_t>(j)].template butterfly<false>(re, im);
        }
        for (int q = 0; q < P; ++q) {
            v.x[q][w] = re[q];
            v.y[q][w] = im[q];
        }
    };
    // The indices left over (0 and those after the last group of four) of four lines at once.
    auto four_lines = [&](std::ptrdiff_t w, int32_t j) {
        Lanes re[P];
        Lanes im[P];
        for (int q = 0; q < P; ++q) fft_lanes::load<fft_lanes::kInterleaved>(v.x[q], v.y[q], w, K2, re[q], im[q]);
        if (ZERO[static_cast<std::size_t>(j)] != 0) {
            TW[static_cast<std::size_t>(j)].template butterfly<true>(re, im);
        } else {
            TW[static_cast<std::size_t>(j)].template butterfly<false>(re, im);
        }
        for (int q = 0; q < P; ++q) fft_lanes::store<fft_lanes::kInterleaved>(v.x[q], v.y[q], w, K2, re[q], im[q]);
    };
    auto groups = [&](std::ptrdiff_t w0) {
        for (std::size_t g = 0; g < wide.size(); ++g) {
            const std::ptrdiff_t w = w0 + 2 * (1 + W * static_cast<std::ptrdiff_t>(g));
            Lanes re[P];
            Lanes im[P];
            for (int q = 0; q < P; ++q) fft_lanes::load<fft_lanes::kInterleavedRun>(v.x[q], v.y[q], w, 2, re[q], im[q]);
            wide[g].template butterfly<false>(re, im);
            for (int q = 0; q < P; ++q) fft_lanes::store<fft_lanes::kInterleavedRun>(v.x[q], v.y[q], w, 2, re[q], im[q]);
        }
    };
    for (int64_t B = 1; B <= NT; B += L1) {
        std::ptrdiff_t t = 0;
        for (; t + W <= runs; t += W) {
            for (int64_t KK = 1; KK <= NS; KK += MMP) {
                const std::ptrdiff_t w0 = (B - 1) + t * K2 + (KK - 1);  // word of index 0 of line t, from 0
                const int64_t last = w0 + (W - 1) * K2 + 2 * static_cast<int64_t>(M - 1) + 1;
                if (last > limit) bounds_failure(name, static_cast<long>(last), static_cast<long>(limit));
                four_lines(w0, 0);
                for (int32_t j = grouped; j < M; ++j) four_lines(w0 + 2 * j, j);
                for (int u = 0; u < W; ++u) groups(w0 + u * K2);
            }
        }
        for (; t < runs; ++t) {
            for (int64_t KK = 1; KK <= NS; KK += MMP) {
                const std::ptrdiff_t w0 = (B - 1) + t * K2 + (KK - 1);
                const int64_t last = w0 + 2 * static_cast<int64_t>(M - 1) + 1;
                if (last > limit) bounds_failure(name, static_cast<long>(last), static_cast<long>(limit));
                one(w0, 0);
                groups(w0);
                for (int32_t j = grouped; j < M; ++j) one(w0 + 2 * j, j);
            }
        }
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

    // Points side by side, and lines that share no word and that every point of them finds in the
    // same blocks (as the transform entries check): along the lines, four twiddle indices at a
    // time, where a sub-transform has more than four.
    const int64_t blocks = (NT - 1) / L1 + 1;
    const int64_t line_span = NS - SEP;
    const bool separate_lines = (runs == 1 || line_span < K2) && (blocks == 1 || (runs - 1) * K2 + line_span < L1);
    if (interleaved && SEP == 2 && M > fft_lanes::kWidth && separate_lines && 1 + line_span + (blocks - 1) * L1 <= NT) {
        std::vector<Radix> TW(static_cast<std::size_t>(M));
        std::vector<char> ZERO(static_cast<std::size_t>(M), 0);
        for (const Pass& p : passes) {
            const auto j = static_cast<std::size_t>((p.K0 - 1) / SEP);
            TW[j] = p.tw;
            ZERO[j] = p.zero ? 1 : 0;
        }
        walk_along_lines(TW, ZERO, v, NS, MMP, NT, L1, runs, K2, limit, name);
        return;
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

// ---- The last stage in natural order ----------------------------------------------------------

// One group of lines of the last stage: `count` lines (four, or one) whose point 0 is word `first`
// (from 0), lines `step` words apart, points `sep` words apart. The butterflies go into the
// scratch area at the points' final places, which are then stored in order.
template <class Radix, Layout L>
void last_stage_group(const Radix& radix, float* x, float* y, std::ptrdiff_t first, std::ptrdiff_t sep,
                      std::ptrdiff_t step, int32_t N, const int32_t* order, Lanes* sre, Lanes* sim) {
    constexpr int P = Radix::P;
    for (int32_t b = 0; b < N; b += P) {
        Lanes re[P];
        Lanes im[P];
        for (int q = 0; q < P; ++q) fft_lanes::load<L>(x, y, first + (b + q) * sep, step, re[q], im[q]);
        radix.template butterfly<true>(re, im);
        for (int q = 0; q < P; ++q) {
            sre[order[b + q]] = re[q];
            sim[order[b + q]] = im[q];
        }
    }
    for (int32_t k = 0; k < N; ++k) fft_lanes::store<L>(x, y, first + k * sep, step, sre[k], sim[k]);
}

template <class Radix>
void last_stage_line(const Radix& radix, float* x, float* y, std::ptrdiff_t first, std::ptrdiff_t sep, int32_t N,
                     const int32_t* order, float* sre, float* sim) {
    constexpr int P = Radix::P;
    for (int32_t b = 0; b < N; b += P) {
        float re[P];
        float im[P];
        for (int q = 0; q < P; ++q) {
            re[q] = x[first + (b + q) * sep];
            im[q] = y[first + (b + q) * sep];
        }
        radix.template butterfly<true>(re, im);
        for (int q = 0; q < P; ++q) {
            sre[order[b + q]] = re[q];
            sim[order[b + q]] = im[q];
        }
    }
    for (int32_t k = 0; k < N; ++k) {
        x[first + k * sep] = sre[k];
        y[first + k * sep] = sim[k];
    }
}

// Points side by side in one interleaved array: a line at a time. The butterflies are taken in
// the order of the place of their first result, so that four of them whose results land side by
// side, harmonic by harmonic, go together (one lane each) and store whole vectors into a copy of
// the line in natural order, which then replaces the line. Butterflies that do not fall into such
// groups go one by one.
template <class Radix>
class LastStageAlongLines {
public:
    static constexpr int P = Radix::P;
    static constexpr int W = fft_lanes::kWidth;

    LastStageAlongLines(int32_t N, const int32_t* order) : N_(N), order_(order), copy_(2 * static_cast<std::size_t>(N)) {
        const int32_t butterflies = N / P;
        std::vector<int32_t> by_place(static_cast<std::size_t>(butterflies));
        for (int32_t b = 0; b < butterflies; ++b) by_place[static_cast<std::size_t>(b)] = b;
        std::sort(by_place.begin(), by_place.end(),
                  [&](int32_t a, int32_t b) { return order[a * P] < order[b * P]; });
        std::size_t g = 0;
        for (; g + W <= by_place.size(); g += W) {
            Group group;
            bool side_by_side = true;
            for (int q = 0; q < P; ++q) {
                const int32_t first = order[by_place[g] * P + q];
                group.to[q] = 2 * static_cast<std::ptrdiff_t>(first);
                for (int u = 1; u < W; ++u) side_by_side = side_by_side && order[by_place[g + u] * P + q] == first + u;
            }
            if (!side_by_side) break;
            for (int u = 0; u < W; ++u) group.from[u] = 2 * static_cast<std::ptrdiff_t>(by_place[g + u]) * P;
            groups_.push_back(group);
        }
        for (; g < by_place.size(); ++g) single_.push_back(by_place[g]);
    }

    // The line whose point 0 is word s of x (from 0); its imaginary parts are the words after.
    void line(const Radix& radix, float* x, std::ptrdiff_t s) {
        float* to = copy_.data();
        float* const line = x + s;
        for (const Group& group : groups_) {
            Lanes re[P];
            Lanes im[P];
            for (int q = 0; q < P; ++q) {
                const std::ptrdiff_t w[W] = {group.from[0] + 2 * q, group.from[1] + 2 * q, group.from[2] + 2 * q,
                                             group.from[3] + 2 * q};
                fft_lanes::load_pairs(line, w, re[q], im[q]);
            }
            radix.template butterfly<true>(re, im);
            for (int q = 0; q < P; ++q) {
                fft_lanes::store<fft_lanes::kInterleavedRun>(to, to + 1, group.to[q], 2, re[q], im[q]);
            }
        }
        for (const int32_t b : single_) {
            float re[P];
            float im[P];
            for (int q = 0; q < P; ++q) {
                re[q] = line[2 * (b * P + q)];
                im[q] = line[2 * (b * P + q) + 1];
            }
            radix.template butterfly<true>(re, im);
            for (int q = 0; q < P; ++q) {
                const std::ptrdiff_t w = 2 * static_cast<std::ptrdiff_t>(order_[b * P + q]);
                to[w] = re[q];
                to[w + 1] = im[q];
            }
        }
        std::memcpy(line, to, sizeof(float) * copy_.size());
    }

private:
    struct Group {
        std::ptrdiff_t from[W];  // word of the first point of each butterfly in the line
        std::ptrdiff_t to[P];    // word of the results of harmonic q of the first butterfly
    };
    int32_t N_;
    const int32_t* order_;
    std::vector<float> copy_;
    std::vector<Group> groups_;
    std::vector<int32_t> single_;
};

template <class Radix>
void last_stage(const Radix& radix, int32_t N, FSpan<float> X, FSpan<float> Y, FSpan<const int32_t> DIM,
                int32_t NSIZE, FSpan<const int32_t> ORDER) {
    const int64_t NT = DIM(1);
    const int64_t SEP = DIM(2);
    const int64_t L1 = DIM(3);
    const int64_t SIZE = static_cast<int64_t>(DIM(4)) - 1;
    const int64_t K2 = DIM(5);
    if (SEP < 1 || L1 < 1 || K2 < 1 || SIZE < 0 || N < 1 || N % Radix::P != 0 || ORDER.size() < N) {
        throw InternalError("last_stage_in_order: dimension record or stage that cannot be walked");
    }
    // Each line is formed apart from the others, so no two may share a word.
    const int64_t line_span = static_cast<int64_t>(N - 1) * SEP;
    const int64_t line_count = SIZE / K2 + 1;
    const int64_t block_count = (NT - 1) / L1 + 1;
    if ((line_count > 1 && line_span >= K2 && (line_count - 1) * K2 >= SEP) ||
        (block_count > 1 && (line_count - 1) * K2 + line_span >= L1)) {
        throw InternalError("last_stage_in_order: lines sharing words");
    }
    const std::ptrdiff_t limit = std::min<std::ptrdiff_t>({NSIZE, X.size(), Y.size()});
    float* x = X.data();
    float* y = Y.data();
    const int32_t* order = ORDER.data();
    const Layout layout = fft_lanes::layout_of(x, y, K2);
    const int64_t blocks = (NT - 1) / L1 + 1;
    const int64_t runs = SIZE / K2 + 1;
    if (layout != fft_lanes::kSplit && SEP == 2 && N / Radix::P >= fft_lanes::kWidth) {
        LastStageAlongLines<Radix> along(N, order);
        for (int64_t block = 0; block < blocks; ++block) {
            if (1 + (N - 1) * SEP + block * L1 > NT) throw InternalError("last_stage_in_order: lines cut by the extent");
            for (int64_t t = 0; t < runs; ++t) {
                const std::ptrdiff_t first = block * L1 + t * K2;
                const int64_t last = first + (N - 1) * SEP + 1;
                if (last > limit) bounds_failure("last_stage_in_order", static_cast<long>(last), static_cast<long>(limit));
                along.line(radix, x, first);
            }
        }
        return;
    }
    std::vector<Lanes> sre(static_cast<std::size_t>(N));
    std::vector<Lanes> sim(static_cast<std::size_t>(N));
    std::vector<float> lre(static_cast<std::size_t>(N));
    std::vector<float> lim(static_cast<std::size_t>(N));
    for (int64_t block = 0; block < blocks; ++block) {
        // every point of a line must lie within the extent, as the walk of the stages has it
        if (1 + (N - 1) * SEP + block * L1 > NT) throw InternalError("last_stage_in_order: lines cut by the extent");
        int64_t t = 0;
        for (; t < runs; t += fft_lanes::kWidth) {
            const int64_t count = std::min<int64_t>(fft_lanes::kWidth, runs - t);
            const std::ptrdiff_t first = block * L1 + t * K2;
            const int64_t last = first + (N - 1) * SEP + (count - 1) * K2 + 1;
            if (last > limit) bounds_failure("last_stage_in_order", static_cast<long>(last), static_cast<long>(limit));
            if (count < fft_lanes::kWidth) {
                for (int64_t u = 0; u < count; ++u) {
                    last_stage_line(radix, x, y, first + u * K2, SEP, N, order, lre.data(), lim.data());
                }
                continue;
            }
            switch (layout) {
                case fft_lanes::kInterleavedRun:
                    last_stage_group<Radix, fft_lanes::kInterleavedRun>(radix, x, y, first, SEP, K2, N, order,
                                                                         sre.data(), sim.data());
                    break;
                case fft_lanes::kInterleaved:
                    last_stage_group<Radix, fft_lanes::kInterleaved>(radix, x, y, first, SEP, K2, N, order,
                                                                      sre.data(), sim.data());
                    break;
                case fft_lanes::kSplit:
                    last_stage_group<Radix, fft_lanes::kSplit>(radix, x, y, first, SEP, K2, N, order, sre.data(),
                                                               sim.data());
                    break;
            }
        }
    }
}

}  // namespace

void last_stage_in_order(int32_t P, int32_t N, FSpan<float> X, FSpan<float> Y, FSpan<const int32_t> DIM,
                         int32_t NSIZE, FSpan<const int32_t> ORDER) {
    switch (P) {
        case 2:
            last_stage(Radix2{}, N, X, Y, DIM, NSIZE, ORDER);
            break;
        case 3:
            last_stage(Radix3{}, N, X, Y, DIM, NSIZE, ORDER);
            break;
        case 4:
            last_stage(Radix4{}, N, X, Y, DIM, NSIZE, ORDER);
            break;
        case 5:
            last_stage(Radix5{}, N, X, Y, DIM, NSIZE, ORDER);
            break;
        default:
            throw InternalError("last_stage_in_order: factor " + std::to_string(P) + " has no kernel");
    }
}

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

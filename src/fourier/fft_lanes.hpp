// Four lines at a time: the transform routines apply the same arithmetic to the same point of
// many lines, so the points of four neighbouring lines travel as one vector of four reals (one
// for the real parts, one for the imaginary parts). Every lane does exactly the single-precision
// operations of the scalar code, so the results do not depend on how the lines are grouped.
//
// Three layouts of the four points:
// - kInterleavedRun: X and Y one interleaved array and the lines 2 words apart (the columns of the
//   passes along x): the four points are 8 consecutive words;
// - kInterleaved: X and Y one interleaved array, lines further apart: four pairs of words;
// - kSplit: anything else, element by element.
#pragma once

#include <cstddef>
#include <cstring>

namespace tormex::fft_lanes {

using Lanes = float __attribute__((vector_size(16)));
using PairLanes = double __attribute__((vector_size(16)));
inline constexpr int kWidth = 4;

enum Layout { kInterleavedRun, kInterleaved, kSplit };

inline Layout layout_of(const float* x, const float* y, std::ptrdiff_t step) {
    if (y == x + 1) return step == 2 ? kInterleavedRun : kInterleaved;
    return kSplit;
}

// Points at words w, w + step, w + 2 step, w + 3 step (counted from 0).
template <Layout L>
inline void load(const float* x, const float* y, std::ptrdiff_t w, std::ptrdiff_t step, Lanes& re, Lanes& im) {
    if constexpr (L == kSplit) {
        re = Lanes{x[w], x[w + step], x[w + 2 * step], x[w + 3 * step]};
        im = Lanes{y[w], y[w + step], y[w + 2 * step], y[w + 3 * step]};
    } else {
        Lanes a;
        Lanes b;
        if constexpr (L == kInterleavedRun) {
            std::memcpy(&a, x + w, sizeof a);
            std::memcpy(&b, x + w + 4, sizeof b);
        } else {
            double d[4];
            for (int i = 0; i < 4; ++i) std::memcpy(&d[i], x + w + i * step, sizeof(double));
            a = reinterpret_cast<Lanes>(PairLanes{d[0], d[1]});
            b = reinterpret_cast<Lanes>(PairLanes{d[2], d[3]});
        }
        re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
        im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
    }
}

// Points of one interleaved array at the words w[0..3] (counted from 0), anywhere.
inline void load_pairs(const float* x, const std::ptrdiff_t (&w)[4], Lanes& re, Lanes& im) {
    double d[4];
    for (int i = 0; i < 4; ++i) std::memcpy(&d[i], x + w[i], sizeof(double));
    const Lanes a = reinterpret_cast<Lanes>(PairLanes{d[0], d[1]});
    const Lanes b = reinterpret_cast<Lanes>(PairLanes{d[2], d[3]});
    re = __builtin_shufflevector(a, b, 0, 2, 4, 6);
    im = __builtin_shufflevector(a, b, 1, 3, 5, 7);
}

template <Layout L>
inline void store(float* x, float* y, std::ptrdiff_t w, std::ptrdiff_t step, Lanes re, Lanes im) {
    if constexpr (L == kSplit) {
        for (int i = 0; i < 4; ++i) {
            x[w + i * step] = re[i];
            y[w + i * step] = im[i];
        }
    } else {
        const Lanes a = __builtin_shufflevector(re, im, 0, 4, 1, 5);
        const Lanes b = __builtin_shufflevector(re, im, 2, 6, 3, 7);
        if constexpr (L == kInterleavedRun) {
            std::memcpy(x + w, &a, sizeof a);
            std::memcpy(x + w + 4, &b, sizeof b);
        } else {
            const PairLanes pa = reinterpret_cast<PairLanes>(a);
            const PairLanes pb = reinterpret_cast<PairLanes>(b);
            const double d[4] = {pa[0], pa[1], pb[0], pb[1]};
            for (int i = 0; i < 4; ++i) std::memcpy(x + w + i * step, &d[i], sizeof(double));
        }
    }
}

}  // namespace tormex::fft_lanes

#include "fourier/fft_complex.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fourier/fft_kernels.hpp"
#include "fourier/fft_lanes.hpp"
#include "runtime/spool.hpp"

namespace tormex {
namespace {

// Levels of the odometer of the symmetric part, and the most entries of SYM and UNSYM read.
constexpr int32_t kNest = 14;

// Whether [a, a + n) and [b, b + m) share a word.
bool ranges_overlap(const float* a, std::ptrdiff_t n, const float* b, std::ptrdiff_t m) {
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    const auto na = static_cast<std::uintptr_t>(n) * sizeof(float);
    const auto nb = static_cast<std::uintptr_t>(m) * sizeof(float);
    return pa < pb + nb && pb < pa + na;
}

// The record as the walks read it.
struct LineWalk {
    int64_t NT, SEP, P2, SIZE, P4;
};

LineWalk line_walk(FSpan<const int32_t> DIM) {
    return {DIM(1), DIM(2), DIM(3), static_cast<int64_t>(DIM(4)) - 1, DIM(5)};
}

// Exchanges point a with point b (numbered from 0) in every line of the record.
void exchange_in_every_line(const LineWalk& r, float* x, float* y, std::ptrdiff_t limit, int32_t a, int32_t b) {
    const int64_t DELTA = static_cast<int64_t>(b - a) * r.SEP;
    const int64_t P1 = static_cast<int64_t>(a) * r.SEP + 1;
    const int64_t runs = r.SIZE / r.P4 + 1;
    const fft_lanes::Layout layout = fft_lanes::layout_of(x, y, r.P4);
    for (int64_t P0 = P1; P0 <= r.NT; P0 += r.P2) {
        const int64_t first = std::min(P0, P0 + DELTA);
        const int64_t last = std::max(P0, P0 + DELTA) + (runs - 1) * r.P4;
        if (first < 1 || last > limit) bounds_failure("DIPRP", static_cast<long>(last), static_cast<long>(limit));
        float* xa = x + (P0 - 1);
        float* xb = xa + DELTA;
        if (layout == fft_lanes::kInterleavedRun) {
            // the runs of both points are 2*runs consecutive words each
            std::swap_ranges(xa, xa + 2 * runs, xb);
        } else if (layout == fft_lanes::kInterleaved) {
            for (int64_t t = 0; t < runs; ++t) {
                float* pa = xa + t * r.P4;
                float* pb = xb + t * r.P4;
                std::swap(pa[0], pb[0]);
                std::swap(pa[1], pb[1]);
            }
        } else {
            float* ya = y + (P0 - 1);
            float* yb = ya + DELTA;
            for (int64_t t = 0; t < runs; ++t) {
                std::swap(xa[t * r.P4], xb[t * r.P4]);
                std::swap(ya[t * r.P4], yb[t * r.P4]);
            }
        }
    }
}

}  // namespace

// ---- Factorization ---------------------------------------------------------------------------

void SRFP(int32_t PTS, int32_t PMAX, int32_t TWOGRP, FSpan<int32_t> FACTOR, FSpan<int32_t> SYM, int32_t& PSYM,
          FSpan<int32_t> UNSYM) {
    FArray<int32_t, 14> PP;
    FArray<int32_t, 7> QQ;
    int32_t N = PTS;
    PSYM = 1;
    int32_t F = 2;
    int32_t P = 0;
    int32_t Q = 0;
    while (N > 1) {
        int32_t J = F;
        while (J <= PMAX && N % J != 0) ++J;
        if (J > PMAX) KERNER(200, "SRFP");  // a prime factor above PMAX
        F = J;
        N = N / F;
        const bool pair = N % F == 0;
        // each pair takes two slots and an unpaired factor one of the 14 before the closing 0
        if (2 * P + Q + (pair ? 2 : 1) > kNest) KERNER(200, "SRFP");
        if (pair) {
            N = N / F;
            P = P + 1;
            PP(P) = F;
            PSYM = PSYM * F;
        } else {
            Q = Q + 1;
            QQ(Q) = F;
        }
    }
    int32_t R = Q >= 1 ? 1 : 0;
    for (int32_t J = 1; J <= P; ++J) {
        SYM(J) = PP(P + 1 - J);
        FACTOR(J) = PP(P + 1 - J);
        FACTOR(P + Q + J) = PP(J);
        SYM(P + R + J) = PP(J);
    }
    if (Q >= 1) {
        for (int32_t J = 1; J <= Q; ++J) {
            UNSYM(J) = QQ(J);
            FACTOR(P + J) = QQ(J);
        }
        SYM(P + 1) = PTS / (PSYM * PSYM);
    }
    FACTOR(2 * P + Q + 1) = 0;

    // neighbouring factors 2 become groups of up to TWOGRP: 2, 2 -> 1, 4
    int32_t PTWO = 1;
    for (int32_t J = 1; FACTOR(J) != 0; ++J) {
        if (FACTOR(J) != 2) continue;
        PTWO = 2 * PTWO;
        FACTOR(J) = 1;
        if (PTWO >= TWOGRP || FACTOR(J + 1) != 2) {
            FACTOR(J) = PTWO;
            PTWO = 1;
        }
    }
    if (P == 0) R = 0;
    SYM(2 * P + R + 1) = 0;
    if (Q <= 1) Q = 0;
    UNSYM(Q + 1) = 0;
}

// ---- Stages ----------------------------------------------------------------------------------

namespace {

// The stages of the entries 1 .. STAGES of FACTOR (the closing 0 ends them earlier).
void run_stages(int32_t N, FSpan<const int32_t> FACTOR, int32_t STAGES, FSpan<const int32_t> DIM, FSpan<float> X,
                FSpan<float> Y, int32_t NSIZE) {
    if (NSIZE > X.size() || NSIZE > Y.size()) bounds_failure("MDFTKD NSIZE", NSIZE, std::min(X.size(), Y.size()));
    const int32_t S = DIM(2);
    int32_t M = N;
    for (int32_t F = 1; F <= STAGES; ++F) {
        const int32_t P = FACTOR(F);
        if (P == 0) return;
        if (P < 1 || P > 5) throw InternalError("MDFTKD: factor " + std::to_string(P) + " has no kernel");
        M = M / P;
        const int32_t R = M * S;
        // view q starts at word q*R + 1 and runs to the end of the array
        auto xv = [&](int32_t q) { return X.sub(q * R + 1, NSIZE - q * R); };
        auto yv = [&](int32_t q) { return Y.sub(q * R + 1, NSIZE - q * R); };
        const int32_t NDIR1 = NSIZE - R;
        const int32_t NDIR2 = NDIR1 - R;
        const int32_t NDIR3 = NDIR2 - R;
        const int32_t NDIR4 = NDIR3 - R;
        switch (P) {
            case 2:
                R2CFTK(N, M, xv(0), yv(0), xv(1), yv(1), DIM, NSIZE, NDIR1);
                break;
            case 3:
                R3CFTK(N, M, xv(0), yv(0), xv(1), yv(1), xv(2), yv(2), DIM, NSIZE, NDIR1, NDIR2);
                break;
            case 4:
                R4CFTK(N, M, xv(0), yv(0), xv(1), yv(1), xv(2), yv(2), xv(3), yv(3), DIM, NSIZE, NDIR1, NDIR2, NDIR3);
                break;
            case 5:
                R5CFTK(N, M, xv(0), yv(0), xv(1), yv(1), xv(2), yv(2), xv(3), yv(3), xv(4), yv(4), DIM, NSIZE,
                       NDIR1, NDIR2, NDIR3, NDIR4);
                break;
            default:  // 1: a factor 2 merged into the following 4
                break;
        }
    }
}

}  // namespace

void MDFTKD(int32_t N, FSpan<const int32_t> FACTOR, FSpan<const int32_t> DIM, FSpan<float> X, FSpan<float> Y,
            int32_t NSIZE) {
    run_stages(N, FACTOR, kFftTableSlots, DIM, X, Y, NSIZE);
}

// ---- Digit reversal --------------------------------------------------------------------------

UnsymmetricConstants unsymmetric_constants(int32_t PTS, int32_t PSYM, FSpan<const int32_t> UNSYM) {
    UnsymmetricConstants c;
    FArray<int32_t, kNest> U;
    c.PUNSYM = PTS / (PSYM * PSYM);
    c.MULT = c.PUNSYM / UNSYM(1);
    c.TEST = (UNSYM(1) * UNSYM(2) - 1) * c.MULT * PSYM;
    int32_t LK = c.MULT;
    int32_t DK = c.MULT;
    for (int32_t K = 2; K <= kNest && UNSYM(K) != 0; ++K) {
        LK = LK * UNSYM(K - 1);
        DK = DK / UNSYM(K);
        U(K) = (LK - DK) * PSYM;
        c.MODS = K;
    }
    if (c.MODS >= 3) {
        for (int32_t J = 3; J <= c.MODS; ++J) c.MODULO(c.MODS + 3 - J) = U(J);
    }
    c.MODULO(2) = U(2);
    c.JL = (c.PUNSYM - 3) * PSYM;
    c.MS = c.PUNSYM * PSYM;
    return c;
}

void digit_reversal_exchanges(int32_t PTS, FSpan<const int32_t> SYM, int32_t PSYM, FSpan<const int32_t> UNSYM,
                              const std::function<void(int32_t, int32_t)>& exchange) {
    if (SYM(1) != 0) {
        // Odometer: level 15 - j counts the digit of SYM(j); at visit i it shows r(i) + 1, the
        // index with the digits reversed. Each pair is exchanged once, from its smaller member.
        FArray<int32_t, kNest> U;
        FArray<int32_t, kNest> S;
        FArray<int32_t, kNest> V;
        U.fill(1);
        S.fill(1);
        int32_t N = PTS;
        for (int32_t J = 1; J <= kNest && SYM(J) != 0; ++J) {
            const int32_t JJ = kNest + 1 - J;
            U(JJ) = N;
            N = N / SYM(J);
            S(JJ) = N;
        }
        int32_t JJ = 0;
        int32_t L = 1;
        V(1) = 1;
        for (;;) {
            while (L < kNest) {
                L = L + 1;
                V(L) = V(L - 1);
            }
            N = V(kNest);
            JJ = JJ + 1;
            if (JJ < N) exchange(JJ - 1, N - 1);
            bool next_visit = false;
            while (!next_visit) {
                V(L) = V(L) + S(L);
                if (V(L) <= U(L)) {
                    next_visit = true;
                } else {
                    L = L - 1;
                    if (L == 0) break;
                }
            }
            if (!next_visit) break;
        }
    }

    if (UNSYM(1) != 0) {
        // The middle digit t (below PUNSYM) goes to its reversal sigma(t) by multiplication and
        // reductions; each cycle is worked from its smallest member. The products are formed in
        // 64 bits: K times MULT outgrows 32 bits for long lines.
        const UnsymmetricConstants c = unsymmetric_constants(PTS, PSYM, UNSYM);
        const bool ONEMOD = c.MODS < 3;
        for (int32_t J = PSYM; J <= c.JL; J += PSYM) {
            int64_t K = J;
            do {
                K = K * c.MULT;
                if (!ONEMOD) {
                    for (int32_t I = 3; I <= c.MODS; ++I) K = K % c.MODULO(I);
                }
                K = K < c.TEST ? K % c.MODULO(2) : K % c.MODULO(2) + c.MODULO(2);
            } while (K < J);
            if (K == J) continue;
            for (int32_t L = 1; L <= PSYM; ++L) {
                for (int32_t M = L; M <= PTS; M += c.MS) {
                    exchange(M + J - 1, M + static_cast<int32_t>(K) - 1);
                }
            }
        }
    }
}

void DIPRP(int32_t PTS, FSpan<const int32_t> SYM, int32_t PSYM, FSpan<const int32_t> UNSYM, FSpan<const int32_t> DIM,
           FSpan<float> X, FSpan<float> Y, int32_t NSIZE) {
    const LineWalk r = line_walk(DIM);
    if (r.SEP < 1 || r.P2 < 1 || r.P4 < 1 || r.SIZE < 0) {
        throw InternalError("DIPRP: dimension record that cannot be walked");
    }
    const std::ptrdiff_t limit = std::min<std::ptrdiff_t>({NSIZE, X.size(), Y.size()});
    float* x = X.data();
    float* y = Y.data();
    std::vector<std::pair<int32_t, int32_t>> exchanges;
    digit_reversal_exchanges(PTS, SYM, PSYM, UNSYM, [&](int32_t a, int32_t b) { exchanges.emplace_back(a, b); });
    if (exchanges.empty()) return;

    // Lines side by side (2 words apart) exchange whole runs at once. Otherwise each line takes
    // all its exchanges in turn while it is in the cache: the lines are disjoint, so the order of
    // the lines does not matter as long as every line sees the exchanges in their order. That
    // needs every point to find the same line blocks, as the transform entry checks.
    const fft_lanes::Layout layout = fft_lanes::layout_of(x, y, r.P4);
    const int64_t blocks = (r.NT - 1) / r.P2 + 1;
    const bool same_blocks = 1 + static_cast<int64_t>(PTS - 1) * r.SEP + (blocks - 1) * r.P2 <= r.NT;
    if (layout == fft_lanes::kInterleavedRun || !same_blocks) {
        for (auto [a, b] : exchanges) exchange_in_every_line(r, x, y, limit, a, b);
        return;
    }
    const int64_t runs = r.SIZE / r.P4 + 1;
    for (int64_t block = 0; block < blocks; ++block) {
        for (int64_t t = 0; t < runs; ++t) {
            const int64_t start = block * r.P2 + t * r.P4;  // word of point 0, from 0
            const int64_t last = start + static_cast<int64_t>(PTS - 1) * r.SEP + 1;
            if (last > limit) bounds_failure("DIPRP", static_cast<long>(last), static_cast<long>(limit));
            float* xl = x + start;
            float* yl = y + start;
            if (layout == fft_lanes::kInterleaved) {
                for (auto [a, b] : exchanges) {
                    double pa, pb;
                    std::memcpy(&pa, xl + a * r.SEP, sizeof pa);
                    std::memcpy(&pb, xl + b * r.SEP, sizeof pb);
                    std::memcpy(xl + a * r.SEP, &pb, sizeof pb);
                    std::memcpy(xl + b * r.SEP, &pa, sizeof pa);
                }
            } else {
                for (auto [a, b] : exchanges) {
                    std::swap(xl[a * r.SEP], xl[b * r.SEP]);
                    std::swap(yl[a * r.SEP], yl[b * r.SEP]);
                }
            }
        }
    }
}

// ---- Layout of the lines ---------------------------------------------------------------------

std::string fft_layout_fault(FSpan<const float> X, FSpan<const float> Y, int32_t NSIZE, int32_t N,
                             FSpan<const int32_t> D) {
    if (D.size() < 5) return " FFT dimension record shorter than 5 words";
    const int64_t D1 = D(1), D2 = D(2), D3 = D(3), D4 = D(4), D5 = D(5);
    if (D1 < 1 || D2 < 1 || D3 < 1 || D4 < 1 || D5 < 1) return " FFT dimension record with a step below 1";
    if (NSIZE < 1 || NSIZE > X.size() || NSIZE > Y.size()) return " FFT work area shorter than its size";
    const int64_t n = std::max<int64_t>(N, 1);
    const int64_t blocks = (D1 - 1) / D3 + 1;
    const int64_t runs = (D4 - 1) / D5 + 1;
    const int64_t line_span = (n - 1) * D2;  // words from a line's first point to its last
    // every point of a line must find the same line blocks below the extent
    if (1 + line_span + (blocks - 1) * D3 > D1) return " FFT lines cut by the extent of the record";
    const int64_t last_word = 1 + line_span + (blocks - 1) * D3 + (runs - 1) * D5;
    if (last_word > NSIZE) return " FFT lines beyond the work area";
    const bool runs_interleaved = (runs - 1) * D5 < D2 || n == 1;
    const bool runs_consecutive = line_span < D5;
    if (runs > 1 && !runs_interleaved && !runs_consecutive) return " FFT lines sharing words";
    if (blocks > 1 && (runs - 1) * D5 + line_span >= D3) return " FFT line blocks sharing words";
    if (ranges_overlap(X.data(), NSIZE, Y.data(), NSIZE)) {
        // one storage for both parts: only real and imaginary parts side by side, in words of one
        // parity each, keep the two apart
        const bool side_by_side = Y.data() == X.data() + 1 || X.data() == Y.data() + 1;
        const bool even_steps =
            (n == 1 || D2 % 2 == 0) && (blocks == 1 || D3 % 2 == 0) && (runs == 1 || D5 % 2 == 0);
        if (!side_by_side || !even_steps) return " FFT real and imaginary parts sharing words";
    }
    return {};
}

// ---- Entry -----------------------------------------------------------------------------------

void CMPLFT(FSpan<float> X, FSpan<float> Y, int32_t NSIZE, int32_t N, FSpan<const int32_t> D) {
    const int32_t PMAX = kFftPmax;
    const int32_t TWOGRP = kFftTwoGroup;
    FftFactors f;
    SRFP(N, PMAX, TWOGRP, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
    if (N <= 1) return;  // no stage and no exchange: nothing is touched
    const std::string fault = fft_layout_fault(X, Y, NSIZE, N, D);
    if (!fault.empty()) KERROR(fault, 200, "CMPLFT");
    // Where the stages leave each frequency. The last stage (M = 1, nothing multiplied) writes its
    // results there directly instead of leaving them for the exchanges of DIPRP: the same values,
    // without a second walk over every line.
    HArray<int32_t, 1> order(N);
    for (int32_t p = 1; p <= N; ++p) order(p) = p - 1;
    bool moved = false;
    digit_reversal_exchanges(N, f.SYM, f.PSYM, f.UNSYM, [&](int32_t a, int32_t b) {
        std::swap(order(a + 1), order(b + 1));
        moved = true;
    });
    if (!moved) {
        MDFTKD(N, f.FACTOR, D, X, Y, NSIZE);
        return;
    }
    // order(k + 1) is now the point whose value frequency k takes; the stage needs the inverse
    HArray<int32_t, 1> to(N);
    for (int32_t k = 1; k <= N; ++k) to(order(k) + 1) = k - 1;
    int32_t last = 1;
    while (f.FACTOR(last + 1) != 0) ++last;
    run_stages(N, f.FACTOR, last - 1, D, X, Y, NSIZE);
    last_stage_in_order(f.FACTOR(last), N, X, Y, D, NSIZE, to);
}

}  // namespace tormex

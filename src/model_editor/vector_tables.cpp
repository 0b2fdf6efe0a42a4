/*
 * Keeps a table of directions free of collinear duplicates. The caller fills a vector into the
 * newest column and VECIN derives its length, direction and tolerance, which must be done before
 * VECAT or VECEQ compares it with the earlier columns. VECAT just drops a duplicate, whereas VECEQ
 * merges it into the earlier column and has VECUP refresh that one.
 */
#include "model_editor/vector_tables.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr float kLeastUncertainty = 0.2f;
constexpr float kRelativeUncertainty = 0.03f;
constexpr float kShortestCandidate = 0.8f;
constexpr float kShortestFold = 0.1f;

float length_of(FSpan2<const float> A, int32_t I) {
    using R = DirectionRow;
    return std::sqrt(A(R::x, I) * A(R::x, I) + A(R::y, I) * A(R::y, I) + A(R::z, I) * A(R::z, I));
}

// The squared tolerance sum of columns P and Q, and whether they point the same way or the
// opposite way within it.
struct Collinearity {
    bool same = false;
    bool opposite = false;
};
Collinearity collinearity(FSpan2<const float> A, int32_t P, int32_t Q) {
    using R = DirectionRow;
    // Kept squared, like the two sums below, so that no roots are needed.
    const float d = (A(R::tolerance, P) + A(R::tolerance, Q)) * (A(R::tolerance, P) + A(R::tolerance, Q));
    float diff = 0.0f;
    float sum = 0.0f;
    for (int32_t k = R::direction; k <= R::direction + 2; ++k) {
        diff = diff + (A(k, P) - A(k, Q)) * (A(k, P) - A(k, Q));
        sum = sum + (A(k, P) + A(k, Q)) * (A(k, P) + A(k, Q));
    }
    Collinearity c;
    c.same = diff <= d;
    // With wide tolerances both tests can hold; the same sense then wins, so VECEQ adds rather
    // than subtracts.
    c.opposite = !c.same && sum <= d;
    return c;
}

}  // namespace

void VECIN(int32_t I, FSpan2<float> A) {
    using R = DirectionRow;
    const float L = length_of(A, I);
    A(R::length, I) = L;
    if (!(L > 0.0f)) {
        for (int32_t k = R::direction; k <= R::tolerance; ++k) A(k, I) = 0.0f;
        return;
    }
    for (int32_t k = 0; k < 3; ++k) A(R::direction + k, I) = A(R::x + k, I) / L;
    // The floor of 0.2 rules up to a length of about 6.7. A length of 10 gives 0.3 and a tolerance
    // of 0.03.
    const float ESD = std::max(kLeastUncertainty, kRelativeUncertainty * L);
    A(R::tolerance, I) = ESD / L;
}

void VECAT(int32_t& N, FSpan2<const float> A) {
    if (N <= 1) return;
    for (int32_t L = 1; L <= N - 1; ++L) {
        const Collinearity c = collinearity(A, N, L);
        if (c.same || c.opposite) {
            N = N - 1;
            return;
        }
    }
}

void VECEQ(int32_t& N, FSpan2<float> A) {
    using R = DirectionRow;
    if (N <= 1) return;
    if (A(R::length, N) < kShortestCandidate) {
        N = N - 1;
        return;
    }
    for (int32_t L = 1; L <= N - 1; ++L) {
        const Collinearity c = collinearity(A, N, L);
        if (!c.same && !c.opposite) continue;
        // An opposite vector is subtracted, so that the fold lengthens the earlier column instead
        // of cancelling it.
        const float sign = c.same ? 1.0f : -1.0f;
        for (int32_t k = R::x; k <= R::z; ++k) A(k, L) = A(k, L) + sign * A(k, N);
        VECUP(L, A);
        N = N - 1;
        return;
    }
}

void VECUP(int32_t I, FSpan2<float> A) {
    using R = DirectionRow;
    const float T = length_of(A, I);
    if (T < kShortestFold) KERROR("Impossible atoms..", 1, "VECUP");
    for (int32_t k = 0; k < 3; ++k) A(R::direction + k, I) = A(R::x + k, I) / T;
    const float TDIF = T - A(R::length, I);
    const float ESD = std::max(kLeastUncertainty, kRelativeUncertainty * TDIF);
    // Old length times old tolerance recovers the old uncertainty, so row 5 must not be
    // overwritten before this. Folding two equal vectors of length 10 gives (0.3 + 0.3) / 20 =
    // 0.03.
    A(R::tolerance, I) = (ESD + A(R::length, I) * A(R::tolerance, I)) / T;
    A(R::length, I) = T;
}

}  // namespace tormex

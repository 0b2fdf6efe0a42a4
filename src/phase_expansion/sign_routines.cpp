#include "phase_expansion/sign_routines.hpp"

#include <algorithm>
#include <string>

#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"

namespace tormex {

namespace {

// Reliability of a phase against its index, decreasing; entry m is what a pair must beat to be
// worth the combined reliability m.
const FArray<int32_t, 50> IK = {10149, 9510, 8887, 8286, 7711, 7161, 6641, 6151, 5693, 5266,
                                    4871,  4505, 4169, 3863, 3581, 3324, 3090, 2878, 2685, 2510,
                                    2350,  2206, 2075, 1956, 1848, 1749, 1659, 1577, 1502, 1433,
                                    1388,  1332, 1296, 1243, 1190, 1139, 1089, 1056, 1008, 961,
                                    941,   920,  899,  879,  866,  853,  840,  827,  814,  801};

}  // namespace

void SYMAN(FSpan<int32_t> A) {
    const int32_t n = A(1);
    if (n < 0 || n > kMaxSignSymbols || A.size() < 1 + (1 << n)) {
        throw InternalError("SYMAN: " + std::to_string(n) + " symbols for a score array of " +
                            std::to_string(A.size()));
    }
    const int32_t M = 1 << n;
    // The scores A(2 .. M + 1), checked once as a view: every butterfly below pairs two of them
    // (block K, K + KM <= M, and its halves), so the transform, a hot loop of the symbolic
    // addition, runs on their storage without a check of each word. s[j] is A(2 + j).
    int32_t* const s = A.sub(2, M).data();
    // butterflies from the widest block down; the caller's scaling keeps every sum within 32 bits
    for (int32_t KM = M; KM >= 2; KM /= 2) {
        const int32_t LM = KM / 2;
        for (int32_t K = 0; K < M; K += KM) {
            for (int32_t L = 0; L < LM; ++L) {
                const int32_t u = s[K + L];
                const int32_t v = s[K + LM + L];
                s[K + L] = u + v;
                s[K + LM + L] = u - v;
            }
        }
    }
}

int32_t IITAB5(const DiftbRecord& DIFTB, const int32_t& I51, int32_t& I52) {
    // With one variable for both arguments the result is the link of the entry reached, so the
    // second read must see the moved position; the test makes that explicit.
    const bool one_variable = &I51 == &I52;
    const int32_t link = store_entry(DIFTB, I51).link();
    I52 = I51 + DIFTB.INCA5 * link;
    return one_variable ? static_cast<int32_t>(store_entry(DIFTB, I52).link()) : link;
}

int32_t IITAB5(const DiftbRecord& DIFTB, int32_t& J) { return IITAB5(DIFTB, J, J); }

int32_t IALP(int32_t IA, int32_t IB) {
    if (std::max(IA, IB) >= 51) return std::min({IA, IB, (IA + IB) / 4});
    const int32_t m = std::min(IA, IB);
    if (m < 3) return 0;
    const int32_t K = IK(IA) + IK(IB);
    if (K > IK(1)) return 0;
    for (int32_t II = m - 2; II >= 1; --II) {
        if (IK(II) > K) return II;
    }
    return 0;
}

}  // namespace tormex

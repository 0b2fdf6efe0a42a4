/*
 * Enumerates the ways to put sized items into bins of limited capacity by backtracking, one per
 * call. COMBIS gets the first from COMBIM; later it moves the last item that can go to a later bin
 * and has COMBIM refill those after it. ICOMB and the capacities in IPOT carry the state, so the
 * caller must leave them untouched between calls.
 */
#include "patterson/type_combinations.hpp"

#include <string>

namespace tormex {

void COMBIM(FSpan2<int32_t> ICOMB, int32_t N, FSpan2<int32_t> IPOT, int32_t NP, int32_t JJJ, bool& CONOTP,
            FSpan<int32_t> LIP) {
    CONOTP = false;
    int32_t J = JJJ;
    int32_t start = 1;  // first bin tried for item J
    while (J <= N) {
        int32_t found = 0;
        for (int32_t I = start; I <= NP && found == 0; ++I)
            if (IPOT(2, I) >= ICOMB(2, J)) found = I;
        if (found != 0) {
            ICOMB(1, J) = IPOT(1, found);
            IPOT(2, found) -= ICOMB(2, J);
            LIP(J) = found;
            ++J;
            start = 1;
            continue;
        }
        // no room for item J: release the item before it and retry it from the next bin
        --J;
        if (J < JJJ) {
            CONOTP = true;
            return;
        }
        // With capacities 3 and 1 and sizes 1 and 3, item 1 first takes bin 1, item 2 finds no
        // room, and item 1 moves to bin 2.
        IPOT(2, LIP(J)) += ICOMB(2, J);
        start = LIP(J) + 1;
    }
}

void COMBIS(FSpan2<int32_t> ICOMB, int32_t N, int32_t& IN, FSpan2<int32_t> IPOT, int32_t NP, bool& COVERF, bool& READY) {
    if (N > MXCOM) {
        COVERF = true;
        return;
    }
    COVERF = false;
    FArray<int32_t, MXCOM> LIP;
    if (IN == 0) {
        bool CONOTP = false;
        COMBIM(ICOMB, N, IPOT, NP, 1, CONOTP, LIP.flat());
        READY = CONOTP;
        if (!CONOTP) IN = N;
        return;
    }
    for (int32_t JJ = N; JJ >= 1; --JJ) {
        // The bin is recovered from its code, so codes must differ between bins.
        int32_t I = 1;
        while (I <= NP && IPOT(1, I) != ICOMB(1, JJ)) ++I;
        if (I > NP) throw InternalError("COMBIS: item " + std::to_string(JJ) + " is in no bin");
        int32_t current = I;  // the bin item JJ is in
        for (int32_t I1 = I + 1; I1 <= NP; ++I1) {
            if (IPOT(2, I1) < ICOMB(2, JJ)) continue;
            IPOT(2, current) += ICOMB(2, JJ);
            ICOMB(1, JJ) = IPOT(1, I1);
            IPOT(2, I1) -= ICOMB(2, JJ);
            current = I1;
            bool CONOTP = false;
            COMBIM(ICOMB, N, IPOT, NP, JJ + 1, CONOTP, LIP.flat());
            if (!CONOTP) {
                READY = false;
                return;
            }
        }
        // Item JJ has no later place; its room must be free before an earlier item is moved.
        IPOT(2, current) += ICOMB(2, JJ);
    }
    READY = true;
}

}  // namespace tormex

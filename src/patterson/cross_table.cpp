/*
 * Fills blocks of the packed pair table, bounds the set size by site weights, and tests how many
 * leading levels of a combination can stand. WRCROS needs NPCT set first, since it fixes the row
 * length of the packing. MULSET and NRATY both answer with the first failing level, or one past
 * the last, so a caller can pass the levels before the first answer on to the second.
 */
#include "patterson/cross_table.hpp"

#include <string>

#include "patterson/holva_setup.hpp"
#include "patterson/scan_records.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/vector_arithmetic.hpp"

namespace tormex {

namespace {

// Value k of the ranked list, 0.0 beyond it.
float ranked_value(ConstScanRecords XNO, int32_t NX, int32_t k) { return k <= NX ? XNO.height(k) : 0.0f; }

}  // namespace

int32_t ConcomRecord::offsets(int32_t place) const {
    const int32_t v = NSET(place);
    // The division rounds up because -v is never a multiple of ICD: with ICD = 10, entry 3
    // excluded twice is -17, and 27 / 10 gives 2.
    if (v > 0 || ICD < 1) return 0;
    // e - c ICD with 1 <= e < ICD: c = ceil(-v / ICD), and -v > 0.
    return (-v + ICD) / ICD;
}

void WRCROS(int32_t N, int32_t NMULN, int32_t N2, int32_t NMULN2, FSpan2<const float> XNO, int32_t NX,
            Cros2Record& CROS2) {
    const int32_t NPKS = CROS2.NPCT;
    const FSpan<float> P1X2 = CROS2.P1X2.flat();
    if (NMULN <= 0 || NMULN2 <= 0) return;
    // The packed position of a pair is only unique for entries within the row length.
    if (NPKS < 1 || NPKS > MXPKS || N < 1 || N2 < 1 || N + NMULN - 1 > NPKS || N2 + NMULN2 - 1 > NPKS)
        throw InternalError("WRCROS: block of entries " + std::to_string(N) + "+" + std::to_string(NMULN) + " x " +
                            std::to_string(N2) + "+" + std::to_string(NMULN2) + " outside " + std::to_string(NPKS));
    for (int32_t J = 0; J < NMULN; ++J) {
        for (int32_t K = 0; K < NMULN2; ++K) {
            float v = 0.0f;
            // This case must come first, as equal repeated entries also meet the next one. A 3 x 2
            // block gets ranks 1 2, 2 1 and 3 2.
            if (J == K) v = ranked_value(XNO, NX, 1);
            else if (J > 0 && K > 0) v = ranked_value(XNO, NX, 2);
            else if (K == 0) v = ranked_value(XNO, NX, J + 1);
            else v = ranked_value(XNO, NX, K + 1);
            AR2SYM(v, N + J, N2 + K, NPKS, P1X2, kCrossTableCapacity);
        }
    }
}

int32_t MXESUM(FSpan2<const float> X, int32_t NX, float SUMMX) {
    const ConstSearchPeaks peaks(X);
    FArray<float, MXE> E;
    float sum = 0.0f;
    int32_t M = 0;
    int32_t JMAX = 1;
    for (int32_t N = 1; N <= NX; ++N) {
        if (M == MXE) return -MXE;
        const float w = peaks.multiplicity(N);
        M = M + 1;
        E(M) = w;
        // The new weight sits in a trial slot; the small tolerance lets a sum equal to SUMMX still
        // fit.
        if (sum + w < SUMMX + 0.0001f) {
            sum = sum + w;
            if (w > E(JMAX)) JMAX = M;
            continue;
        }
        // A swap keeps the count but frees room: with SUMMX = 2, weights 1, 1, 0.5, 0.5 go from 1
        // + 1 to 1 + 0.5, and the last 0.5 then makes three.
        if (w < E(JMAX)) {
            sum = sum - E(JMAX);
            sum = sum + w;
            E(JMAX) = w;
            for (int32_t k = 1; k <= M - 1; ++k)
                if (E(k) > E(JMAX)) JMAX = k;
        }
        M = M - 1;
    }
    return M;
}

int32_t largest_set_size(FSpan2<const float> X, int32_t NX, float HEAVYN) {
    const int32_t M = MXESUM(X, NX, HEAVYN);
    if (M < 0 || M > kMaxSetSize) return kMaxSetSize;
    return M;
}

int32_t MULSET(FSpan<const int32_t> NPSET, int32_t NP, FSpan<const int32_t> NMUL, int32_t /*N*/) {
    int32_t M = 0;
    for (int32_t NN = 1; NN <= NP; ++NN) {
        const int32_t p = NPSET(NN);
        if (NMUL(p) > 0) {
            M = NN;
            continue;
        }
        // If entry 5 has copies 6 and 7, levels 5, 6 pass but 5, 7 break at level 2.
        if (M != 0 && p == NPSET(M) + (NN - M)) continue;
        return NN;
    }
    return NP + 1;
}

int32_t NRATY(int32_t& J, FSpan<const int32_t> NCONST, int32_t LT, FSpan<const int32_t> IPKSET, int32_t NPS,
              FSpan<const int32_t> ICANPK, int32_t /*NP*/) {
    FArray<int32_t, 10> NPTY;
    NPTY.flat().fill(0);
    if (LT > NPTY.flat().size())
        throw InternalError("NRATY: " + std::to_string(LT) + " heavy types, room for " + std::to_string(NPTY.flat().size()));
    auto has_room = [&](int32_t t) { return t >= 1 && t <= LT && NPTY(t) < NCONST(t); };
    for (int32_t M = 1; M <= NPS - 1; ++M) {
        int32_t t = ICANPK(IPKSET(M));
        if (t < 1) t = 1;
        while (t <= LT && !has_room(t)) ++t;
        if (t > LT) return M;
        NPTY(t) = NPTY(t) + 1;
    }
    const int32_t bound = ICANPK(IPKSET(NPS));
    // J changes only on success. With NCONST 1 and 2 and three members bound to type 1, the first
    // two take types 1 and 2, and the last gets type 2.
    for (int32_t t = J; t >= bound && t >= 1; --t) {
        if (has_room(t)) {
            J = t;
            return NPS + 1;
        }
    }
    return NPS;
}

}  // namespace tormex

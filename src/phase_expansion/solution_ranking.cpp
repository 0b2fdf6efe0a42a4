#include "phase_expansion/solution_ranking.hpp"

#include <string>

#include "phase_expansion/consistency_codes.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Inserts value v of solution i into the list ORD/IORD of n entries, before the first entry
// for which before(v, entry) holds (at the end when none does).
template <typename Before>
void insert_in_order(FSpan<float> ORD, FSpan<int32_t> IORD, int32_t n, float v, int32_t i, Before before) {
    int32_t j = n + 1;
    for (int32_t k = 1; k <= n; ++k) {
        if (before(v, ORD(k))) {
            j = k;
            break;
        }
    }
    for (int32_t k = n; k >= j; --k) {
        ORD(k + 1) = ORD(k);
        IORD(k + 1) = IORD(k);
    }
    ORD(j) = v;
    IORD(j) = i;
}

}  // namespace

void ORDTAB(FSpan<float> URD, FSpan<int32_t> IORD, int32_t& IOMAX) {
    if (IOMAX > kRankedSolutions) IOMAX = kRankedSolutions;
    const int32_t N = IOMAX;
    FArray<float, kRankedSolutions> ORD;
    KERNZI(0, IORD, N);
    KERNZA(0.0f, ORD, N);
    for (int32_t i = 1; i <= N; ++i) {
        insert_in_order(ORD, IORD, i - 1, URD(i), i, [](float v, float placed) { return placed >= v; });
    }
    KERNAB(ORD, URD, N);
}

ComfomWeights comfom_weights(int32_t triplets, int32_t quartets) {
    float WC1 = 2.0f;
    float WC2 = 4.0f;
    float WPSI = 4.0f;
    float WNEQ = 6.0f;
    if (triplets < 20) WPSI = 2.0f;
    if (triplets == 0) WPSI = 0.0f;
    if (quartets > 290) WNEQ = 7.0f;
    if (quartets < 20) WNEQ = 2.0f;
    if (quartets < 5) WNEQ = 0.0f;
    const float WSUM = WC1 + WC2 + WPSI + WNEQ;
    return {WC1 / WSUM, WC2 / WSUM, WPSI / WSUM, WNEQ / WSUM};
}

void COMFOM(const DiftbRecord& DIFTB, FSpan<const float> P1SOL, FSpan<const float> Q1SOL, FSpan<int32_t> IPQSOL,
            int32_t IBEST) {
    const int32_t N = IBEST;
    const ComfomWeights w = comfom_weights(IPQSOL(1), IPQSOL(2));
    KERNZI(0, IPQSOL, N);

    FArray<float, kRankedSolutions> C1SOL, C2SOL, CFSOL, C3SOL;
    FArray<int32_t, kRankedSolutions> order;  // solution numbers in ranked order
    // CFOM(j) = WC1 CONS1(j) + WC2 CONS2(j) + WPSI P1SOL(j) + WNEQ Q1SOL(j), the weights summing to
    // 1 (comfom_weights); CONS1 and CONS2 relative figures of the symbolic addition in thousandths,
    // P1SOL and Q1SOL the relative PSI0 and negative-quartet figures. The largest CFOM ranks first.
    for (int32_t j = 1; j <= N; ++j) {
        C1SOL(j) = cons1_value(DIFTB.KB10X(kCons1Row, j));
        C2SOL(j) = cons2_value(DIFTB.KB10X(kCons2Row, j));
        float cfom = w.WC1 * C1SOL(j) + w.WC2 * C2SOL(j);
        cfom = cfom + w.WPSI * P1SOL(j);
        cfom = cfom + w.WNEQ * Q1SOL(j);
        CFSOL(j) = cfom;
    }

    // Largest first; a solution goes before the first one placed whose figure is not larger.
    for (int32_t j = 1; j <= N; ++j) {
        insert_in_order(C3SOL, order, j - 1, CFSOL(j), j, [](float v, float placed) { return placed <= v; });
    }
    for (int32_t place = 1; place <= N; ++place) C3SOL(order(place)) = static_cast<float>(place);
    KERF2I(C3SOL, IPQSOL, N);

    aux(" Combined FOM:");
    aux("                 CONS1   CONS2    PSI0    NEQ ");
    aux(" Rel.weights " + edit_F(w.WC1, 8, 3) + edit_F(w.WC2, 8, 3) + edit_F(w.WPSI, 8, 3) + edit_F(w.WNEQ, 8, 3));
    aux(" No  orig.No" + edit_X(40) + "CFOM  Range");
    for (int32_t j = 1; j <= N; ++j) {
        aux(edit_I(j, 3) + edit_I(DIFTB.KB10X(11, j), 6) + edit_F(C1SOL(j), 13, 3) + edit_F(C2SOL(j), 8, 3) +
            edit_F(P1SOL(j), 8, 3) + edit_F(Q1SOL(j), 8, 3) + edit_F(CFSOL(j), 8, 3) + edit_I(IPQSOL(j), 4));
    }

    int32_t IPQMIN = N;
    for (int32_t j = 1; j <= N; ++j) {
        if (IPQSOL(j) < IPQSOL(IPQMIN)) IPQMIN = j;
    }
    IPQSOL(1) = IPQMIN;
}

}  // namespace tormex

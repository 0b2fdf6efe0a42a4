/*
 * Appends scan sets to a model's table and sorts points held as four parallel arrays. STOPAR takes
 * the next slot from the counter MPAR, fills it from the caller's grid and from the increments
 * already standing in the record, and can print it. SORT4 works in place on the caller's arrays
 * with the gaps from sort4_gaps; it shares no state with STOPAR.
 */
#include "orientation/scan_sets.hpp"

#include <algorithm>
#include <string>

#include "orientation/orientation_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

void STOPAR(ScandaRecord& s, const ScanSetGrid& g, int32_t ISIG, bool SWPRI) {
    const float AI = g.AI, BI = g.BI, CI = g.CI;
    const int32_t NA = g.NA, NB = g.NB, NC = g.NC;
    // The callers keep below the capacity; a call beyond it is a fault of the program.
    if (s.MPAR >= MAXPA || s.MPAR < 0) {
        KERROR(" Table of scan sets full (" + std::to_string(MAXPA) + " sets): no room for another set", 0,
               "STOPAR");
    }
    // Slots count from 1, so the raised counter is itself the index of the new set; the capacity
    // check has to come before it.
    const int32_t M = ++s.MPAR;
    s.PAR1(SetAngle::A, M) = AI;
    s.PAR1(SetAngle::B, M) = BI;
    s.PAR1(SetAngle::C, M) = CI;
    s.PAR2(SetAngle::A, M) = s.DELA;
    s.PAR2(SetAngle::B, M) = s.DELB;
    s.PAR2(SetAngle::C, M) = s.DELC;
    s.NPAR(SetAngle::A, M) = NA;
    s.NPAR(SetAngle::B, M) = NB;
    s.NPAR(SetAngle::C, M) = NC;
    if (!SWPRI) return;
    if (M == 1) {
        aux(edit_X(16) + "New ABC parameters");
        aux(edit_X(16) + "Set   Ast  Ainc NA    Bst  Binc NB    Cst  Cinc NC  ISIG");
    }
    aux(edit_I(M, 19) + edit_F(AI, 7, 2) + edit_F(s.DELA, 6, 2) + edit_I(NA, 3) + edit_F(BI, 7, 2) +
        edit_F(s.DELB, 6, 2) + edit_I(NB, 3) + edit_F(CI, 7, 2) + edit_F(s.DELC, 6, 2) + edit_I(NC, 3) +
        edit_I(ISIG, 5));
}

std::vector<int32_t> sort4_gaps(int32_t N) {
    std::vector<int32_t> gaps;
    if (N <= 1) return gaps;
    int64_t P = 2;
    do {
        P *= 2;
    } while (P < N);
    // P is now a power of two not below N. For N = 10 it is 16, so K starts at min(11, 10) = 10
    // and the gaps are 5, 2, 1. K starts at 2 or more, so the halving always ends on gap 1, the
    // pass that completes the order.
    int32_t K = static_cast<int32_t>(std::min<int64_t>((3 * P) / 4 - 1, N));
    do {
        K /= 2;
        gaps.push_back(K);
    } while (K != 1);
    return gaps;
}

void SORT4(FSpan<int32_t> IX, FSpan<float> A, FSpan<float> B, FSpan<float> C, int32_t N) {
    for (const int32_t K : sort4_gaps(N)) {
        for (int32_t II = 1; II <= N - K; ++II) {
            int32_t I = II;
            int32_t J = I + K;
            if (IX(I) >= IX(J)) continue;
            const int32_t key = IX(J);
            const float a = A(J), b = B(J), c = C(J);
            // the saved element moves ahead only past strictly smaller keys
            do {
                IX(J) = IX(I);
                A(J) = A(I);
                B(J) = B(I);
                C(J) = C(I);
                J = I;
                I -= K;
            } while (I > 0 && IX(I) < key);
            IX(J) = key;
            A(J) = a;
            B(J) = b;
            C(J) = c;
        }
    }
}

}  // namespace tormex

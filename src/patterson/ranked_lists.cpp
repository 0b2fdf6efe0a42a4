/*
 * Keeps records in rank order by moving column numbers, not the records, until SORTIN puts the
 * columns themselves in list order. SRSEQN finds a place by bisection, DETSEQ enters columns there
 * one by one, and EL2AR2 writes a record into its store and has DETSEQ rank that column. The
 * entries already held must be in descending key order.
 */
#include "patterson/ranked_lists.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "runtime/conversions.hpp"

namespace tormex {

namespace {

// The record array as NE columns of I1 values, refused when the view is shorter.
template <typename T>
FSpan2<T> records_of(FSpan<T> a, int32_t I1, int32_t NE, const char* who) {
    if (I1 < 1 || NE < 0 || static_cast<long>(I1) * NE > a.size())
        throw InternalError(std::string(who) + ": record array of " + std::to_string(a.size()) + " values holds no " +
                            std::to_string(NE) + " records of " + std::to_string(I1));
    return FSpan2<T>(a.data(), I1, NE);
}

}  // namespace

int32_t SRSEQN(FSpan<const int32_t> INDX, int32_t NX, FSpan<const float> EL, FSpan<const float> AR, int32_t I1,
               int32_t NE, int32_t I) {
    const FSpan2<const float> A = records_of(AR, I1, NE, "SRSEQN");
    require(NX <= INDX.size(), "SRSEQN", "list length beyond its view");
    const float key = EL(I);
    int32_t NG = 0;
    int32_t N = NX + 1;
    // Entries 1..NG have keys at or above the new one, entries from N on lie below it. NLG stays
    // strictly between, so places 0 and NX+1 are not read. Keys 9, 7, 7, 3 and a new 7: NG goes 0,
    // 2, 3, then N drops to 4, the result.
    while (NG != N - 1) {
        const int32_t NLG = NG + (N - NG) / 2;
        if (key <= A(I, INDX(NLG))) NG = NLG;
        else N = NLG;
    }
    return N;
}

void DETSEQ(FSpan<int32_t> INDXHV, int32_t NHIGST, FSpan<const float> ARRAY, int32_t NDIM1, int32_t NE,
            int32_t ISQ, int32_t N1) {
    const FSpan2<const float> A = records_of(ARRAY, NDIM1, NE, "DETSEQ");
    require(NHIGST >= 1 && NHIGST <= INDXHV.size(), "DETSEQ", "list capacity outside its view");
    int32_t NRE = N1 < NHIGST ? N1 : NHIGST;
    int32_t NRE1 = NRE - 1;
    for (int32_t N = N1 + 1; N <= NE; ++N) {
        if (N > NHIGST) {
            if (A(ISQ, N) <= A(ISQ, INDXHV(NRE))) continue;
        } else {
            // While the list grows, NRE1 counts the earlier entries; once full it stays at NRE -
            // 1, so the last entry is left out of the search and overwritten.
            NRE1 = NRE;
            NRE = N;
        }
        if (NRE1 == 0) {
            INDXHV(1) = N;
            continue;
        }
        const int32_t NR = SRSEQN(INDXHV, NRE1, A.col(N), ARRAY, NDIM1, NE, ISQ);
        // The entries NR..NRE1 move one place on (a full list drops its last): the places they
        // take are checked once as a view and the move runs within it, as one block move.
        const FSpan<int32_t> moved = INDXHV.sub(NR, NRE1 - NR + 2);
        if (moved.size() > 1) std::copy_backward(moved.begin(), moved.end() - 1, moved.end());
        INDXHV(NR) = N;
    }
}

void EL2AR2(FSpan<const float> EL, int32_t I1, int32_t ISQ, FSpan<float> AR2, int32_t MAX2, int32_t& NELS,
            FSpan<int32_t> INDAR2) {
    const FSpan2<float> A = records_of(AR2, I1, MAX2, "EL2AR2");
    require(MAX2 >= 1 && MAX2 <= INDAR2.size(), "EL2AR2", "store capacity outside its list");
    require(NELS >= 0 && NELS <= MAX2, "EL2AR2", "record count outside the store");
    if (NELS == MAX2) {
        if (EL(ISQ) < A(ISQ, INDAR2(NELS))) return;
        const int32_t c = INDAR2(NELS);
        // DETSEQ will rank column NELS as the newcomer, so its present record first moves into the
        // dropped record's column c and its entry is renamed. List 3, 1, 2 gives c = 2 and then
        // starts 2, 1.
        if (c != NELS) {
            KERNAB(A.col(NELS), A.col(c), I1);
            for (int32_t k = 1; k <= NELS; ++k) {
                if (INDAR2(k) == NELS) {
                    INDAR2(k) = c;
                    break;
                }
            }
        }
    } else {
        NELS = NELS + 1;
    }
    KERNAB(EL, A.col(NELS), I1);
    DETSEQ(INDAR2, NELS, AR2, I1, NELS, ISQ, NELS - 1);
}

void SORTIN(FSpan<int32_t> INDXHV, int32_t NIND, int32_t NHIGST, FSpan<float> ARRAY, int32_t NDIM1, int32_t NE) {
    const FSpan2<float> A = records_of(ARRAY, NDIM1, NE, "SORTIN");
    require(NHIGST <= NIND && NIND <= INDXHV.size() && NHIGST <= NE, "SORTIN", "places beyond the list or the records");
    for (int32_t N = 1; N <= NHIGST; ++N) {
        const int32_t NR = INDXHV(N);
        if (NR == N) continue;
        for (int32_t k = 1; k <= NDIM1; ++k) std::swap(A(k, N), A(k, NR));
        INDXHV(N) = N;
        // The record displaced from column N now stands in NR, so a later entry naming N must
        // follow it: list 3, 1, 2 becomes 1, 3, 2 after the first swap.
        for (int32_t M = N + 1; M <= NHIGST; ++M) {
            if (INDXHV(M) == N) {
                INDXHV(M) = NR;
                break;
            }
        }
    }
}

}  // namespace tormex

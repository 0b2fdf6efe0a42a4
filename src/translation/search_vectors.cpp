/*
 * Derives a common quota from the operations' vector counts, then fills INDXHV in one ascending
 * pass, and finally bounds MSUM by the numbers kept. IPOASV must already hold the cumulative last
 * column of each operation. The list refers to vectors by their column in ASVECT.
 */
#include "translation/search_vectors.hpp"

#include <string>

#include "translation/ordered_selection.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

constexpr int32_t MXV = 100;   // largest quota of one operation
constexpr int32_t MXAV4 = 100;
constexpr int32_t MSUMI = 3;   // smallest MSUM where the quotas allow it

}  // namespace

void SELVEC(const ConvarRecord& CONVAR, VctsetRecord& VCTSET, SearchVectorLimits& L, ImsefuRecord& IMSEFU) {
    VctsetRecord& V = VCTSET;
    const int32_t NSMAX = V.NSMAX;
    if (NSMAX < 1 || NSMAX > MAXSYC) throw InternalError("SELVEC: " + std::to_string(NSMAX) + " vector sets");
    const int32_t per_operation = MAXSV / NSMAX;
    // MXAV1 is touched only when this cap lowers MXAV2, and then stays below it.
    if (L.MXAV2 > per_operation) {
        L.MXAV2 = per_operation;
        if (L.MXAV1 >= L.MXAV2) L.MXAV1 = L.MXAV2 - 1;
    }
    auto first_vector = [&](int32_t s) { return s == 1 ? 0 : V.IPOASV(s - 1); };
    auto count = [&](int32_t s) { return V.IPOASV(s) - first_vector(s); };

    int32_t MINASV = MAXVEC;
    int32_t MAXXAV = 0;
    for (int32_t s = 1; s <= NSMAX; ++s) {
        const int32_t n = count(s);
        if (n < MINASV) MINASV = n;
        if (n > MAXXAV) MAXXAV = n;
    }
    int32_t MAXNVS = 0;
    if (MINASV > MXAV4) MAXNVS = MXV;
    else if (MINASV > L.MXAV1) MAXNVS = MINASV;
    else MAXNVS = MAXXAV < L.MXAV1 ? MAXXAV : L.MXAV1;
    if (MAXNVS > per_operation) MAXNVS = per_operation;

    int32_t MINVCS = 0;
    if (MINASV > L.MXAV2) MINVCS = L.MXAV2;
    else if (MINASV > L.MXAV1) MINVCS = MINASV;
    else MINVCS = L.MXAV1;

    // MINNV2 leaves out operation 1; with a single operation it stays at MAXNVS.
    int32_t MINNVS = MAXNVS;
    int32_t MINNV2 = MAXNVS;
    for (int32_t s = 1; s <= NSMAX; ++s) {
        const int32_t n = count(s);
        const int32_t JA1 = first_vector(s) + 1;
        const int32_t JVEC1 = (s == 1 ? 0 : V.IPVECT(s - 1)) + 1;
        int32_t K = 0;
        if (n > 0) {
            // The operation's columns, ordered by weight in place in the list from JVEC1 on.
            DETSET(V.INDXHV.from(JVEC1), n, V.ASVECT.from(1, JA1), 6, n, VectorRow::combined_weight, 0);
            // With MXAV1 = 20, MXAV2 = 40 and a smallest count of 30, MINVCS is 30: an operation
            // of 75 drops 45 and keeps 30.
            const int32_t NDELV = n - MINVCS > 0 ? n - MINVCS : 0;
            int32_t NDVMIN = MINASV <= L.MXAV2 ? NDELV : n - MAXNVS;
            if (NDVMIN < 0) NDVMIN = 0;
            K = n - NDVMIN;
            // The sorted numbers count from the operation's own first column; the offset makes
            // them columns of the whole ASVECT.
            for (int32_t r = 1; r <= K; ++r) V.INDXHV(JVEC1 + r - 1) = V.INDXHV(JVEC1 + r - 1) + JA1 - 1;
        }
        if (K < MINNVS) MINNVS = K;
        if (s >= 2 && K < MINNV2) MINNV2 = K;
        // The next operation starts right behind the K kept entries, so its sort overwrites the
        // dropped tail.
        V.IPVECT(s) = JVEC1 + K - 1;
    }
    V.NVV = V.IPVECT(NSMAX);
    V.MINNVS = MINNVS;

    int32_t& MSUM = IMSEFU.MSUM;
    const double share = static_cast<double>(CONVAR.FRACM) * MINNV2;
    if (static_cast<double>(MSUM) > share) MSUM = static_cast<int32_t>(share);
    if (MSUM < MSUMI) MSUM = MSUMI;
    // This cap comes after the floor of MSUMI and can undercut it: MINNV2 = 4 gives 2.
    if (MSUM > MINNV2 - 2) MSUM = MINNV2 - 2;
    if (MSUM > MINNVS) MSUM = MINNVS;
    if (MSUM <= 0) MSUM = 1;
}

}  // namespace tormex

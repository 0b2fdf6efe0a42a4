/*
 * Scores a placed model against the stored Patterson map in two stages that share the columns of
 * VECT. SUPTAM splits the vectors into symmetry groups, and MINMVS writes the map value and its
 * quotient by the weight into each column. ISFT then ranks those quotients across all groups, so
 * it must run after SUPTAM.
 */
#include "translation/image_seeking_function.hpp"

#include <string>

#include "translation/ordered_selection.hpp"
#include "translation/verification_map.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

void CALISF(const StoredMap& map, VctsetRecord& VCTSET, int32_t MSUM, FSpan<float> VALISF) {
    VctsetRecord& V = VCTSET;
    SUPTAM(map, V.VECT, V.NVV, V.IPVECT, V.NSMAX);
    // NSMAX 0 makes MALL 0, for which ISFT gives 0.
    int32_t MALL = MSUM * V.NSMAX;
    if (MALL > kMaxLowestValues) MALL = kMaxLowestValues;
    float TMINM = 0.0f;
    ISFT(MALL, V.VECT, V.NVV, TMINM);
    VALISF.fill(0.0f);
    VALISF(kImageSeekingValue) = TMINM;
}

void SUPTAM(const StoredMap& map, FSpan2<float> VECT, int32_t NVV, FSpan<const int32_t> IPVECT, int32_t NSM) {
    if (NSM < 0 || NSM > IPVECT.size() || (NSM > 0 && IPVECT(NSM) != NVV))
        throw InternalError("SUPTAM: the groups of " + std::to_string(NSM) + " operations do not end at search vector " +
                            std::to_string(NVV));
    for (int32_t NS = 1; NS <= NSM; ++NS) {
        // Group ends 4, 4, 9 give columns 1 to 4, an empty group that is skipped, then columns 5
        // to 9.
        const int32_t J1 = NS == 1 ? 1 : IPVECT(NS - 1) + 1;
        const int32_t NVECS = IPVECT(NS) - J1 + 1;
        if (NVECS <= 0) continue;
        MINMVS(map, FSpan2<float>(VECT.col(J1).data(), 6, NVECS), NVECS);
    }
}

void MINMVS(const StoredMap& map, FSpan2<float> VECT, int32_t NVECS) {
    using R = SearchVectorRow;
    for (int32_t i = 1; i <= NVECS; ++i) {
        // Every atom of a model has a type, so every weight is positive; a weight that is not
        // would make the weighted value no number.
        if (!(VECT(R::weight, i) > 0.0f))
            throw InternalError("MINMVS: search vector of weight " + std::to_string(VECT(R::weight, i)));
        float P = 0.0f;
        RDFUN(map, VECT.col(i).sub(1, 3), P);
        VECT(R::patterson, i) = P;
        VECT(R::weighted_value, i) = VECT(R::patterson, i) / VECT(R::weight, i);
    }
}

void ISFT(int32_t M, FSpan2<float> VECT, int32_t NVV, float& TMINM) {
    // No vector to sum: the value is 0, never a quotient of empty sums.
    if (M < 1 || NVV < 1) {
        TMINM = 0.0f;
        return;
    }
    // Cutting M to NVV first means the capacity test fails only when both exceed 200.
    if (M > NVV) M = NVV;
    if (M > kMaxLowestValues) throw InternalError("ISFT: " + std::to_string(M) + " lowest values asked for");
    using R = SearchVectorRow;
    FArray<int32_t, kMaxLowestValues> INXLPW;
    // The selection ranks highest first, so the sign is flipped to get the lowest; the second flip
    // restores each value exactly.
    for (int32_t n = 1; n <= NVV; ++n) VECT(R::weighted_value, n) = -VECT(R::weighted_value, n);
    DETSET(INXLPW, M, VECT.flat(), 6, NVV, R::weighted_value, 0);
    for (int32_t n = 1; n <= NVV; ++n) VECT(R::weighted_value, n) = -VECT(R::weighted_value, n);
    float TSUMP = 0.0f;
    float TSUMW = 0.0f;
    for (int32_t IN = 1; IN <= M; ++IN) {
        const int32_t N = INXLPW(IN);
        TSUMP = TSUMP + VECT(R::patterson, N);
        TSUMW = TSUMW + VECT(R::weight, N);
    }
    // P 2 and 9 with w 1 and 3 give 11 / 4 = 2.75, not the mean quotient 2.5.
    TMINM = TSUMP / TSUMW;
}

}  // namespace tormex

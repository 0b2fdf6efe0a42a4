/*
 * Predicts the map height at each vector of a set and measures how well the map bears it out.
 * OVLWGT finds which pairs of cell positions overlap which vectors; this depends on geometry
 * alone, so OVLWBT can weight the same table for several assignments of atomic numbers. ISFP then
 * compares the expected heights with map values that must already be in the vector list.
 */
#include "patterson/vector_fit.hpp"

#include <algorithm>
#include <string>

#include "kernel/lattice_geometry.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/set_vectors.hpp"

namespace tormex {

void INTWGT(FSpan<const int32_t> NAXCEL, int32_t NP, FSpan<const int32_t> IZAT, int32_t N, float& SUMINW) {
    SUMINW = 0.0f;
    for (int32_t N1 = 1; N1 <= NP; ++N1) {
        const int32_t J1 = NAXCEL(N1);
        if (J1 < 1 || J1 > N) throw InternalError("INTWGT: position " + std::to_string(N1) + " of atom " + std::to_string(J1));
        // Two positions with atomic numbers 8 and 6 give 64 + 48 + 48 + 36 = 196, the square of
        // their sum.
        for (int32_t N2 = 1; N2 <= NP; ++N2) SUMINW += static_cast<float>(IZAT(J1) * IZAT(NAXCEL(N2)));
    }
}

void OVLWGT(const ProfixRecord& profile, FSpan2<const float> ASVECT, int32_t NASV, const CellPositions& cells,
            OverlapTable& table, int32_t& NT) {
    const ProfixRecord& P = profile;
    const FSpan2<const float> XCELL = cells.XCELL;
    const FSpan<const int32_t> NAXCEL = cells.NAXCEL;
    const int32_t NP = cells.NP;
    table.clear();
    NT = 0;
    FArray<float, 3> V;
    FArray<float, 3> Z;
    for (int32_t N1 = 1; N1 <= NP; ++N1) {
        for (int32_t N2 = 1; N2 <= NP; ++N2) {
            if (N2 == N1) continue;
            for (int32_t i = 1; i <= 3; ++i) V(i) = XCELL(i, N1) - XCELL(i, N2);
            for (int32_t I = 1; I <= NASV; ++I) {
                float R2 = 0.0f;
                DISTSQ(V.flat(), ASVECT.col(I).sub(1, 3), P.RMAX, Z.flat(), R2);
                if (!(R2 < P.RMAX2)) continue;
                // The profile is tabulated in steps of DEL in squared distance, entry 1 at zero,
                // so no square root is needed. With DEL = 0.5 and R2 = 1.2, G is 3.4 and the value
                // lies 0.4 of the way from TAB(3) to TAB(4).
                const float G = R2 / P.DEL + 1.0f;
                const auto IG = static_cast<int32_t>(G);
                const float F = G - static_cast<float>(IG);
                table.push_back({P.TAB(IG) + F * (P.TAB(IG + 1) - P.TAB(IG)), I, NAXCEL(N1), NAXCEL(N2)});
            }
        }
    }
    NT = static_cast<int32_t>(table.size());
}

void OVLWBT(FSpan2<float> ASVECT, int32_t NASV, const OverlapTable& table, int32_t NT, FSpan<const int32_t> IZAT) {
    const SetVectors vectors(ASVECT);
    for (int32_t I = 1; I <= NASV; ++I) vectors.expected(I) = 0.0f;
    for (int32_t N = 1; N <= NT; ++N) {
        const OverlapEntry& e = table[static_cast<std::size_t>(N - 1)];
        vectors.expected(e.I) += e.OVRLTA * static_cast<float>(IZAT(e.J1)) * static_cast<float>(IZAT(e.J2));
    }
}

void ISFP(FSpan2<const float> ASVECT, int32_t NASV, int32_t& MSUM, float& AMINM, float& AMINM1, int32_t& SKIPPED) {
    // minus the ratio of every vector that has an expected height, worst first when ranked
    std::vector<float> PW;
    PW.reserve(static_cast<std::size_t>(std::max(NASV, 0)));
    SKIPPED = 0;
    const ConstSetVectors vectors(ASVECT);
    for (int32_t N = 1; N <= NASV; ++N) {
        const float expected = vectors.expected(N);
        if (!(expected > 0.0f)) {
            ++SKIPPED;
            continue;
        }
        const float value = vectors.map_value(N);
        // Supported vectors get a negative entry, so the 0 of an unsupported one is the largest
        // and ranks as worst.
        PW.push_back(value > kUnsupportedLevel ? -(value / expected) : 0.0f);
    }
    const auto counted = static_cast<int32_t>(PW.size());
    AMINM = 0.0f;
    AMINM1 = 0.0f;
    if (counted == 0) return;
    if (MSUM == 0) {
        // With 30 counted vectors this gives 7, with 2 it gives 1, and with 200 the cap of 20.
        MSUM = std::min({std::max(static_cast<int32_t>(PNCV * static_cast<float>(counted)), 1), counted, MXMSUM});
    }
    // An MSUM kept from an earlier call can exceed the vectors counted now; the mean then covers
    // fewer and MSUM is unchanged.
    const int32_t take = std::min(MSUM, counted);
    FArray<int32_t, MXMSUM> IPW;
    DETSEQ(IPW.flat(), take, FSpan<const float>(PW.data(), counted), 1, counted, 1, 0);
    float sum = 0.0f;
    for (int32_t k = 1; k <= take; ++k) sum += -PW[static_cast<std::size_t>(IPW(k) - 1)];
    AMINM = sum / static_cast<float>(take);
    AMINM1 = -PW[static_cast<std::size_t>(IPW(1) - 1)];
}

}  // namespace tormex

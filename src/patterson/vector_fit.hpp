// How high the Patterson map should be at the vectors of a set for one assignment of atomic numbers
// (INTWGT, OVLWGT, OVLWBT), and how well the map supports them (ISFP).
//
// The overlap table is sized to the set: its length grows with the square of the cell list and with
// the vector list (four atoms on general positions of R-3c already need more than 1800 entries), so
// it is never cut at a fixed capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Fraction of the vectors averaged when ISFP chooses the count, and the largest count.
inline constexpr float PNCV = 0.25f;
inline constexpr int32_t MXMSUM = 20;
// A map value at or below this counts as no support for the vector.
inline constexpr float kUnsupportedLevel = 0.1f;

// One entry of the overlap table: a pair of distinct cell positions whose difference lies within the
// profile radius of vector I, with the profile value there and the atoms J1, J2 of the pair.
struct OverlapEntry {
    float OVRLTA = 0.0f;
    int32_t I = 0;
    int32_t J1 = 0;
    int32_t J2 = 0;
};
using OverlapTable = std::vector<OverlapEntry>;

// SUMINW = the sum of IZAT(J1) x IZAT(J2) over all ordered pairs of the NP cell positions (a position
// with itself included); J = NAXCEL(position).
void INTWGT(FSpan<const int32_t> NAXCEL, int32_t NP, FSpan<const int32_t> IZAT, int32_t N, float& SUMINW);

// The NP cell positions of a set: XCELL(3, NP), and the atom NAXCEL of each.
struct CellPositions {
    FSpan2<const float> XCELL;
    FSpan<const int32_t> NAXCEL;
    int32_t NP = 0;
};

// The overlap table of the set: pairs N1 != N2 of cell positions against vectors I of ASVECT(5, NASV),
// in the order N1, N2, I ascending, with the peak profile of the stored map. NT = the number of
// entries.
void OVLWGT(const ProfixRecord& profile, FSpan2<const float> ASVECT, int32_t NASV, const CellPositions& cells,
            OverlapTable& table, int32_t& NT);

// ASVECT(4, I) = the expected height of vector I for the atomic numbers IZAT(atom).
void OVLWBT(FSpan2<float> ASVECT, int32_t NASV, const OverlapTable& table, int32_t NT, FSpan<const int32_t> IZAT);

// The MSUM smallest ratios (map value ASVECT(5, n) over expected height ASVECT(4, n), 0 where the map
// is at or below 0.1): AMINM their mean, AMINM1 the smallest. MSUM 0 on entry: chosen (a quarter of
// the vectors, 1 to 20) and returned. A vector with no expected height (<= 0) has no ratio: it is
// left out and counted in SKIPPED; when every vector is left out, AMINM = AMINM1 = 0 and MSUM stays.
void ISFP(FSpan2<const float> ASVECT, int32_t NASV, int32_t& MSUM, float& AMINM, float& AMINM1, int32_t& SKIPPED);

}  // namespace tormex

// Small services of the peak search: the map-section reader RDSECT, the peak-list sort SORT, the
// metric product QUAD2 and the symmetry operation OPER1.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/peak_list.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Puts section Y (counted from 0; NNZ rows of NNXP2 - 2 values) of the map, packed to 16 bits as
// the map file holds it, into the next slot of the ring of three sections (NR3D, NXZ3 words), with
// two copy columns and two copy rows; MAX goes from the last word filled to the last word of the
// new slot.
void RDSECT(int32_t& MAX, int32_t NNXP2, int32_t NNZ, int32_t NXZ3, const FourierMap& map, int32_t Y,
            FSpan<int16_t> NR3D);

// Sorts the records X(1..4, 1..NAT) into decreasing order of row N, by insertion with diminishing
// increments; equal keys are never exchanged directly.
void SORT(FSpan2<float> X, int32_t MAXAT, int32_t NAT, int32_t N);
// The peaks 1..NAT of the list into decreasing order of their value: the same exchanges as SORT
// on the value row.
void SORT(PeakList X, int32_t NAT);
// The increments SORT uses for NAT records, largest first (for the listing of tests).
int32_t sort_first_increment(int32_t NAT);

// X1 . RRMAT . X2 of the cell of the crystal data; the second form in the loaded cell.
float QUAD2(const CrysaRecord& crystal, FSpan<const float> X1, FSpan<const float> X2);
float QUAD2(FSpan<const float> X1, FSpan<const float> X2);

// X . RRMAT . X of a difference of fractional positions; the same bits as QUAD2(X, X).
inline float QUAD2(const CrysaRecord& crystal, const FracDelta& X) { return QUAD2(crystal, X.span(), X.span()); }
inline float QUAD2(const FracDelta& X) { return QUAD2(X.span(), X.span()); }

// Real copies of the rotation matrices, refreshed whenever the operators applied change.
struct Oper1State {
    int32_t NCONV = 0;                    // operators converted; 0 none
    FArray<int32_t, 3, 3, 24> IRCOPY;     // the integer matrices they were made from
    FArray<float, 3, 3, 24> FS;
};
TORMEX_SAVED(Oper1State, oper1_state);

// XN = operation J of the space group of the crystal data applied to XYZ: operator mod(J, NSYMM),
// centring vector mod((J - 1)/NSYMM, NLATT) + 1, inverted for (J - 1)/NSYMM >= NLATT; not reduced
// into the cell. The form without crystal data applies the loaded group.
void OPER1(const CrysaRecord& crystal, int32_t J, FSpan<float> XN, FSpan<const float> XYZ);
void OPER1(int32_t J, FSpan<float> XN, FSpan<const float> XYZ);
// The same on typed coordinates, forwarded to the routines above.
inline void OPER1(const CrysaRecord& crystal, int32_t J, Fractional& XN, const Fractional& XYZ) {
    OPER1(crystal, J, XN.span(), XYZ.span());
}
inline void OPER1(int32_t J, Fractional& XN, const Fractional& XYZ) { OPER1(J, XN.span(), XYZ.span()); }

}  // namespace tormex

// Distances modulo lattice translations, symmetry images of a position, lock-in onto special
// positions and folding of Patterson vectors. Positions are fractional coordinates; the cell
// and the symmetry come from CRYSA.
#pragma once

#include <cstdint>

#include "kernel/coordinates.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Per-axis bounds DM(i) = DMAX * RCELL(i) (and DMAX squared) kept for the last DMAX; they are
// recomputed when DMAX moves by more than 0.0001, and after a new load of the crystal data.
struct DistanceBounds {
    float DMOLD = -999.0f;
    FArray<float, 3> DM;
    float DMAX2 = 0.0f;
    int32_t load = -1;  // the crystal-data load the bounds were made for
};

struct LatticeGeometryState {
    DistanceBounds iselfd;  // each routine keeps its own bounds
    DistanceBounds iselfx;
    DistanceBounds distsq;
    FArray<float, 3, 3, 24> RSYMM;  // SYMOP1's rotations as reals, made at its first call after a load
    bool symop1_copied = false;
    int32_t symop1_load = -1;
};
TORMEX_SAVED(LatticeGeometryState, lattice_geometry_state);

// 1 when Y lies within DMAX (Angstrom) of X or of a lattice translate of X, else 0.
int32_t ISELFD(FSpan<const float> X, FSpan<const float> Y, float DMAX);

// As ISELFD; on 1 Y is also moved to its lattice translate next to X.
int32_t ISELFX(FSpan<const float> X, FSpan<float> Y, float DMAX);

// Z = Y - X reduced to the translate next to X, DIST2 its squared length; DIST2 = 9999.9 when a
// component already shows the pair farther apart than DMAX (Z is then only partly written).
void DISTSQ(FSpan<const float> X, FSpan<const float> Y, float DMAX, FSpan<float> Z, float& DIST2);

// XS = image of X under operator IS (1 = identity, X copied).
void SYMOP1(int32_t IS, FSpan<const float> X, FSpan<float> XS);

// XST = XS + TLATT(IL) for IC = 1, TLATT(IL) - XS for any other IC.
void SYMOP2(int32_t IC, int32_t IL, FSpan<const float> XS, FSpan<float> XST);

// ATOUT = mean of the images of ATIN within DMAX (ATIN moved onto a nearby special position),
// DIST its distance from ATIN in Angstrom, NPOS the number of images averaged (1: general).
void LOCKIN(FSpan<const float> ATIN, float DMAX, FSpan<float> ATOUT, float& DIST, int32_t& NPOS);

// The same routines on typed coordinates: each forwards its values, by reference, to the untyped
// one above, so the arithmetic and the bits are the same (the untyped ones go once no caller is
// left). The arguments are the caller's own: nothing is copied inside a loop over atoms and peaks.
inline int32_t ISELFD(const Fractional& X, const Fractional& Y, float DMAX) {
    return ISELFD(X.span(), Y.span(), DMAX);
}
inline int32_t ISELFX(const Fractional& X, Fractional& Y, float DMAX) { return ISELFX(X.span(), Y.span(), DMAX); }
inline void DISTSQ(const Fractional& X, const Fractional& Y, float DMAX, FracDelta& Z, float& DIST2) {
    DISTSQ(X.span(), Y.span(), DMAX, Z.span(), DIST2);
}
inline void SYMOP1(int32_t IS, const Fractional& X, Fractional& XS) { SYMOP1(IS, X.span(), XS.span()); }
inline void SYMOP2(int32_t IC, int32_t IL, const Fractional& XS, Fractional& XST) {
    SYMOP2(IC, IL, XS.span(), XST.span());
}
inline void LOCKIN(const Fractional& ATIN, float DMAX, Fractional& ATOUT, float& DIST, int32_t& NPOS) {
    LOCKIN(ATIN.span(), DMAX, ATOUT.span(), DIST, NPOS);
}

// Folds a Patterson vector by the Patterson-symmetry code KEYS(6) of SYSTA.
void SYMM(float& X, float& Y, float& Z);
// The same fold by the code KLAUE given (-2, 1 to 4), for a map store that keeps its own code.
void fold_by_patterson_symmetry(int32_t KLAUE, float& X, float& Y, float& Z);

}  // namespace tormex

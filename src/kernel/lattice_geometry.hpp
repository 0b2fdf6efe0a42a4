// Distances modulo lattice translations, symmetry images of a position, lock-in onto special
// positions and folding of Patterson vectors. Positions are fractional coordinates; the cell
// and the symmetry come from CRYSA.
#pragma once

#include <cstdint>

#include "kernel/farray.hpp"

namespace tormex {

// Per-axis bounds DM(i) = DMAX * RCELL(i) (and DMAX squared) kept for the last DMAX; they are
// recomputed only when DMAX moves by more than 0.0001.
struct DistanceBounds {
    float DMOLD = -999.0f;
    FArray<float, 3> DM;
    float DMAX2 = 0.0f;
};

struct LatticeGeometryState {
    DistanceBounds iselfd;  // each routine keeps its own bounds
    DistanceBounds iselfx;
    DistanceBounds distsq;
    FArray<float, 3, 3, 24> RSYMM;  // SYMOP1's rotations as reals, made at its first call
    bool symop1_copied = false;
    FArray<float, 3, 48> table;  // LOCKIN's images
    void reset() { *this = LatticeGeometryState{}; }
};
inline LatticeGeometryState lattice_geometry_state;

// 1 when Y lies within DMAX (Angstrom) of X or of a lattice translate of X, else 0.
int32_t ISELFD(const float* X, const float* Y, float DMAX);

// As ISELFD; on 1 Y is also moved to its lattice translate next to X.
int32_t ISELFX(const float* X, float* Y, float DMAX);

// Z = Y - X reduced to the translate next to X, DIST2 its squared length; DIST2 = 9999.9 when a
// component already shows the pair farther apart than DMAX (Z is then only partly written).
void DISTSQ(const float* X, const float* Y, float DMAX, float* Z, float& DIST2);

// XS = image of X under operator IS (1 = identity, X copied).
void SYMOP1(int32_t IS, const float* X, float* XS);

// XST = XS + TLATT(IL) for IC = 1, TLATT(IL) - XS for any other IC.
void SYMOP2(int32_t IC, int32_t IL, const float* XS, float* XST);

// ATOUT = mean of the images of ATIN within DMAX (ATIN moved onto a nearby special position),
// DIST its distance from ATIN in Angstrom, NPOS the number of images averaged (1: general).
void LOCKIN(const float* ATIN, float DMAX, float* ATOUT, float& DIST, int32_t& NPOS);

// Folds a Patterson vector by the Patterson-symmetry code KEYS(6) of SYSTA.
void SYMM(float& X, float& Y, float& Z);

}  // namespace tormex

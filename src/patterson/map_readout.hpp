// The value of the stored Patterson map at any vector: the vector is reduced into the cell,
// folded into the stored box by the Patterson symmetry (the reader's KLAUE), and read from the grid
// points around it. Values are on the stored scale (the scaled Patterson value plus the
// offset); nothing is reported and the run never stops here.
//
// Read-out modes (ITPL):
//   10       GRDOUT interpolates itself: the nearest grid point plus, per axis, the parabola
//            through it and its two neighbours on that axis (LINPOL), at most seven values;
//   2, 3     the largest stored value among the two or three grid points per axis around the
//            vector;
//   4        the larger of a four-point estimate and the mean of the same four points;
//   other    trilinear interpolation over the eight corners of the grid cell.
// The stored map, its layout, its fold and the mode are passed in as a StoredMapReadout: the readers
// work on any map laid out so.
#pragma once

#include <cstdint>

#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The read-out mode in which GRDOUT interpolates itself.
inline constexpr int32_t kReadoutQuadratic = 10;

// A stored map as its readers take it: the layout D and the stored values ITAB, the
// Patterson-symmetry code that folds a vector into the box, and the read-out mode. The reader
// owns its mode: HOLVA reads the same map in one mode for the symmetry map and in another for
// its set search, and hands each stage the reader of its own mode.
struct StoredMapReadout {
    const DekdatRecord& D;
    FSpan<const int16_t> ITAB;
    int32_t KLAUE = 1;
    int32_t ITPL = kReadoutQuadratic;

    // The same map and fold, read in another mode.
    StoredMapReadout in_mode(int32_t mode) const { return StoredMapReadout{D, ITAB, KLAUE, mode}; }
};

// ARG(1..3) (fractional, any size) reduced into the cell around the origin, each component into
// [-0.5, 0.5) (a component that is not a number reads as 0), and folded by the Patterson-symmetry
// code KLAUE given: the position in the stored box that every read-out starts from.
void fold_patterson_vector(FSpan<const float> ARG, int32_t KLAUE, float (&R)[3]);
// The interpolation of the modes 4 (the four-point value, not below the mean of the four) and any
// other but 2, 3 and 10 (trilinear) at the folded position R of the box D.
float stored_map_interpolation(const DekdatRecord& D, FSpan<const int16_t> ITAB, const float (&R)[3], int32_t ITPL);

// The map at ARG(1..3) (fractional, any size) in the reader's mode, mode 10 read as trilinear.
float stored_map_readout(const StoredMapReadout& map, FSpan<const float> ARG);
// The map at ARG(1..3) in every mode: mode 10 by the three-point rule, the others as above.
float stored_map_grdout(const StoredMapReadout& map, FSpan<const float> ARG);
// The three-point rule at the grid point INEAR with far neighbours IFAR (INEAR(i) +- 1) and
// distances FM (0 to 0.5 grid steps) from INEAR.
float stored_map_linpol(const StoredMapReadout& map, FSpan<const int32_t> INEAR, FSpan<const int32_t> IFAR,
                        FSpan<const float> FM);

// The same with the value in FUNF.
void RDOUTT(const StoredMapReadout& map, FSpan<const float> ARG, float& FUNF);
void GRDOUT(const StoredMapReadout& map, FSpan<const float> ARG, float& FUNF);
void LINPOL(const StoredMapReadout& map, FSpan<const int32_t> INEAR, FSpan<const int32_t> IFAR, FSpan<const float> FM,
            float& FUNF);

}  // namespace tormex

// The symmetry map: the symmetry minimum function tabulated on a grid of its own over the box of
// the cell that the map cell makes unique, stored as 16-bit values in the table of the run's
// stored Patterson map, right behind its stored values.
//
// Grid point (ix, iy, iz) is the fractional position (ix / GTXYZS(1), iy / GTXYZS(2),
// iz / GTXYZS(3)); indices run from ISS to LXYZS and are never reduced into the cell, so the block
// reaches past the cell faces. The point is element NUSXY iz + NUMS(1) iy + ix - NUMSC of the
// table, x fastest, the first point of the block being element NUMXYZ + 1 (NUMXYZ the stored
// Patterson values in front of it). An element holds the nearest integer to 99 times the value
// (a negative value as 0) and reads back as the element / 99.0; every element starts at the empty
// mark 30254 (305.6 read back, the clip of the stored Patterson map), and a value is stored only
// below what is held, so an element never leaves 0 .. 30254.
#pragma once

#include <cstdint>

#include "patterson/harker_table.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct SymdekRecord {
    FArray<int32_t, 3> NXYZS;  // grid intervals per cell edge
    FArray<int32_t, 3> ISS;    // first stored index per axis (may be negative)
    FArray<int32_t, 3> NUMS;   // stored points per axis, LXYZS - ISS + 1
    int32_t NUSXY = 0;         // NUMS(1) NUMS(2)
    int32_t NUSXYZ = 0;        // NUSXY NUMS(3), the points of the block
    int32_t NUMSC = 0;         // address constant ISS(1) + NUMS(1) ISS(2) + NUSXY ISS(3) - NUMXYZ - 1
    FArray<float, 3> GTXYZS;   // NXYZS as reals
    FArray<int32_t, 3> LXYZS;  // last stored index per axis
    FArray<float, 3> FSTPSY;   // grid step, 1 / GTXYZS
};

// The symmetry-map work of one HOLVA run: the layout of the block (SYSTOP) and the Harker table
// (HAMAWT), both made whole at every symmetry map and read later in the same run by the map's
// peaks, the symmetry minimum function and the heavy-light test. The run owns it and hands it on.
struct SymmetryMapWork {
    SymdekRecord SYMDEK;
    SelfwtRecord SELFWT;
};

// What the symmetry minimum function of a stage of the run reads: the Harker table SELFWT and the
// grid step FSTPSY of the run's symmetry map, the stored map in the stage's read-out mode and its
// zero level PATAD, with the crystal data.
inline SymmetryMinimumInputs run_symmetry_minimum_inputs(const HolvaCrystal& crystal, const SymmetryMapWork& symmetry_map,
                                                         const StoredMapReadout& map, float PATAD) {
    return SymmetryMinimumInputs{crystal, symmetry_map.SELFWT, map, symmetry_map.SYMDEK.FSTPSY, PATAD};
}

// The mark of a point that holds no value yet.
inline constexpr int16_t kSymmetryMapEmpty = 30254;
// Stored units per unit of value.
inline constexpr float kSymmetryMapUnits = 99.0f;

// The element of grid point (ix, iy, iz).
inline int32_t symmetry_map_address(const SymdekRecord& S, int32_t ix, int32_t iy, int32_t iz) {
    return S.NUSXY * iz + S.NUMS(1) * iy + ix - S.NUMSC;
}

// The element that holds the value v: the nearest integer to 99 v, 0 for a negative value; a value
// at or above the empty mark's is held as the mark.
int16_t symmetry_map_code(float v);
// The value an element holds.
inline float symmetry_map_value(int16_t element) { return static_cast<float>(element) / kSymmetryMapUnits; }

// The layout of the block over the box ASY (x from, x to, y from, y to, z from, z to; fractions of
// the cell) for a Patterson grid NXYZ whose stored values take the first NUMXYZ of the CAPACITY
// elements: the grid is twice the Patterson grid, made coarser in steps of 0.1 down to the same
// grid until the block (two grid points beyond the box on every side) fits behind the stored
// values. False when it fits with none of these grids (S is then that of the last one tried).
bool symmetry_map_layout(FSpan<const float> ASY, FSpan<const int32_t> NXYZ, int32_t NUMXYZ, int32_t CAPACITY,
                         SymdekRecord& S);

// Lays out the run's symmetry map (SYMDEK) over the box ASY behind the values of the stored
// Patterson map, lists the grid steps, the block and its address rule on the auxiliary listing and
// sets every element of the block in the map's table to the empty mark. A block that does not fit
// ends the run (key 101).
void SYSTOP(const HolvaCrystal& crystal, SymdekRecord& SYMDEK, FSpan<const float> ASY, StoredMap& map);

// The symmetry map over the block of S in ITAB: every grid point ends with the lowest weighted
// Patterson value over the Harker operations 2..NSSY, as the symmetry minimum function gives it
// with weighting. The map is filled one operation at a time; along an axis the operation's vector
// does not depend on, the Patterson map is read once for the whole run of points. A run is passed
// over only when no point of it can be lowered: the lowest value the weighting can give (the
// value with the full weight, or the unweighted one below the zero level) is not below anything
// the run holds. A point none of whose Harker vectors could be evaluated (all at lattice points)
// gets the neutral value PLIM: it passes the peak level but never outranks a real peak. With no
// operation beyond the first the block is left as it is.
void compute_symmetry_map(const SymdekRecord& S, const SymmetryMinimumInputs& in, float PLIM, FSpan<int16_t> ITAB);

// The symmetry map of the run over the block of its layout in the table of the stored map, from
// the symmetry minimum function of `in` (the run's Harker table and stored map in the symmetry
// map's read-out mode), PLIM (the run's PATDAT.PLIM) as the neutral value.
void SYMMAP(const SymmetryMapWork& symmetry_map, const SymmetryMinimumInputs& in, float PLIM, StoredMap& map);

// One run of grid points for operation NSY1 from grid point IX (position X): along each axis i
// with NUMSS1(i) 1 the run covers the whole axis, along the others the one index IX(i).
void STORSY(const SymmetryMapWork& symmetry_map, FSpan<const float> X, FSpan<const int32_t> IX, int32_t NSY1,
            FSpan<const int32_t> NUMSS1, const SymmetryMinimumInputs& in, StoredMap& map);

}  // namespace tormex

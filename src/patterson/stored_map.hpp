// The stored Patterson map of the heavy-atom interpretation: the sharpened Patterson map of the
// map file FMAP, put on the scale of the Patterson parameters and kept as 16-bit integers, only
// over the part of the cell that the Patterson symmetry makes unique. The map is a value its run
// owns (StoredMap): the run that loads it hands it const to the stages that read it.
//
// A stored integer v stands for v/99.0, the scaled Patterson value plus the offset (25.0 on the
// map road). Grid point (ix, iy, iz) of the stored box is ITAB(ix + NUM(1) iy + NUMXY iz - NUMC),
// x fastest; the box is not periodic, and a reader never addresses a point outside it.
#pragma once

#include <cstdint>
#include <string>

#include "fourier/map_file.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Room of the table of a stored map (16-bit values).
inline constexpr int32_t kStoredMapCapacity = 300000;
// Largest stored value (305.6 read back): the clip of the stored Patterson values.
inline constexpr float kStoredMapClip = 30254.0f;
// Stored units per unit of the scaled map.
inline constexpr float kStoredMapUnits = 99.0f;

// The layout of the stored map.
struct DekdatRecord {
    FArray<int32_t, 3> NXYZ;  // grid of the whole map along a, b, c
    FArray<int32_t, 3> IS;    // lowest stored index: 0, or -LXYZ on an axis stored on both sides
    FArray<int32_t, 3> NUM;   // stored indices per axis, LXYZ - IS + 1
    int32_t NUMXY = 0;        // NUM(1) NUM(2)
    int32_t NUMXYZ = 0;       // stored values; ITAB behind them is free for the symmetry map
    int32_t NUMC = 0;         // address constant IS(1) + NUM(1) IS(2) + NUMXY IS(3) - 1
    FArray<float, 3> GTXYZ;   // NXYZ as reals
    FArray<int32_t, 3> LXYZ;  // highest stored index per axis
    float VDUMMY = 0.0f;      // the orientation program's largest vector length; not used here
    // The Patterson-symmetry code the box was laid out for (0 while no map is stored): the readers
    // fold by the run's code, and a box of another code cannot hold what they fold into it.
    int32_t KLAUE = 0;
};

// Peak profile of a single atom pair, relative to its centre, by squared distance.
struct ProfixRecord {
    float RMAX = 0.0f;        // radius (A) beyond which the profile counts as zero
    float RMAX2 = 0.0f;       // RMAX squared: 0.01 times a whole number 0..48
    float DEL = 0.0f;         // step of TAB in squared distance, 0.01 A^2
    FArray<float, 50> TAB;    // TAB(I): height at squared distance (I - 1) DEL; TAB(1) = 1
};

// The stored Patterson map of one run, which the run owns (HOLVA's HolvaWork, DUNSEL's run): the
// layout of its box (DEKDAT), the table of its stored values (ITAB; in the heavy-atom run the
// symmetry map takes the room behind the stored values), the peak profile of one atom pair
// (PROFIX) and the height of a single C-C peak on the stored scale (SINGPK, made by the load).
// The stages that read the map take it const; the load, the removal of the origin peak and the
// symmetry map write it.
struct StoredMap {
    DekdatRecord layout;
    HArray<int16_t, 1> table{kStoredMapCapacity};
    ProfixRecord profile;
    float SINGPK = 0.0f;

    FSpan<const int16_t> values() const { return table.flat(); }
};

// The stored box of an NX x NY x NZ grid under the Patterson-symmetry code KLAUE (1, 2, 3, 4 or
// -2): every field of the layout but VDUMMY. With L = (N + 1) div 2, the box is
//   KLAUE 1: 0..LX, -LY..LY, -LZ..LZ      KLAUE 2: 0..LX, 0..LY, -LZ..LZ
//   KLAUE 3: 0..LX, 0..LY, 0..LZ          KLAUE 4: 0..LX, -LY..LY, 0..LZ
//   KLAUE -2: 0..NX-1, 0..LY, 0..NZ-1
DekdatRecord stored_map_layout(int32_t NX, int32_t NY, int32_t NZ, int32_t KLAUE);

// The element of grid point (ix, iy, iz) of the box.
inline int32_t stored_map_address(const DekdatRecord& D, int32_t ix, int32_t iy, int32_t iz) {
    return ix + D.NUM(1) * iy + D.NUMXY * iz - D.NUMC;
}

// True when (ix, iy, iz) lies inside the stored box.
inline bool inside_stored_box(const DekdatRecord& D, int32_t ix, int32_t iy, int32_t iz) {
    return ix >= D.IS(1) && ix <= D.LXYZ(1) && iy >= D.IS(2) && iy <= D.LXYZ(2) && iz >= D.IS(3) &&
           iz <= D.LXYZ(3);
}

// A map value f of the file on the stored scale: FUN99 = (SCAL f + offset) 99, clipped to
// 0 .. kStoredMapClip (before any conversion, so the integer always fits); the stored integer is
// its nearest whole number.
struct StoredValue {
    float FUN99 = 0.0f;
    int16_t IFUN99 = 0;
};
StoredValue stored_map_value(float SCAL, float f, float offset);

// The box positions of file index i along an axis of N grid points stored from IS to L: every p
// of IS .. L with p = i modulo N (i itself when i <= L; i - N when the axis is stored on both
// sides and i - N is not below IS: both at the half of the edge and, for odd N, at L and L - 1; on
// an axis of one point the box holds the same point more than once).
struct BoxPositions {
    int32_t n = 0;
    int32_t p[4] = {0, 0, 0, 0};
};
inline BoxPositions box_positions(int32_t i, int32_t N, int32_t IS, int32_t L) {
    BoxPositions r;
    const int32_t first = IS + ((i - IS) % N + N) % N;
    for (int32_t p = first; p <= L && r.n < 4; p += N) r.p[r.n++] = p;
    return r;
}

// Opens the Patterson map file FMAP on IFMAP and reads its scale record into h; the run stops
// (in the routine named) when the file is missing or the run's map type IMAP is no Patterson map.
void open_patterson_map(int32_t IFMAP, int32_t IMAP, MapHeader& h, const char* routine);
// The print of a stored map on the auxiliary listing: the announcement on the listing spool and
// the head with the x indices 0 .. NUM1 - 1; then per converted row the head given (section and
// row in I4, four blanks) and the n stored values, 25 in I4 per line, continuation lines after 12
// blanks.
void print_stored_map_head(int32_t NUM1);
void print_stored_map_row(const std::string& head, FSpan<const int16_t> v, int32_t n);

// What PATTIN takes from the Patterson program that calls it.
struct PattersonMapInput {
    int32_t KLAUE = 1;      // Patterson-symmetry code the box is laid out for (1, 2, 3, 4, -2)
    float SCADEK = 0.0f;    // packing scale of the Patterson parameters (must be positive)
    float PATAD = 25.0f;    // offset of the stored scale
    int32_t IPRPAT = 0;     // above 0: print the stored map on the auxiliary listing
    bool for_holva = true;  // the caller is the heavy-atom interpretation (else the scale is 0.2)
    float ORIGIN = 0.0f;    // origin-peak height of the Patterson constants
    int32_t map_unit = 0;   // the unit FMAP is opened on
    int32_t IMAP = 0;       // the run's map type: the file must hold a sharpened Patterson map of it
    bool extended_print = false;  // the scale of the map file on the auxiliary listing too
    // Of the crystal data: the cell volume (the absolute scale) and the centre of symmetry and Laue
    // class (whether FMAP is kept).
    float VOLUM = 0.0f;
    int32_t ICENT = 0;
    int32_t ILAUE = 0;
};

// Loads the sharpened Patterson map of FMAP (unit in.map_unit) into the table of map (every other
// element 0), fills its layout and its SINGPK, the height of a single C-C peak on the stored scale
// (from in.ORIGIN); closes FMAP, deleting it when the structure has no centre of symmetry and
// Laue-class code 1 (in.ICENT 1, in.ILAUE 1). The profile is left as it is.
// Ends the run through the error stop (routine "PATTIN") when FMAP is missing, when
// neither the run's last map type nor the file's is a sharpened Patterson map (6 or 2) or they
// differ, when the box exceeds kStoredMapCapacity, and when the file is damaged or ends early.
void PATTIN(const PattersonMapInput& in, StoredMap& map);

}  // namespace tormex

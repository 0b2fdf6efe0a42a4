// The Patterson map store of the orientation search: the sharpened Patterson map of the map file
// FMAP, read once per run of the orientation program and kept as 16-bit integers over the part of
// the cell into which the Patterson symmetry folds every vector, for the look-up of the rotation
// scan.
//
// A map value p of the file is stored as the nearest integer of 99 (0.2 p + 25), cut to
// 0 .. 30254: read back over 99 it is 0.2 p + 25 for p from -125 to 1403. The box along each axis
// runs from IS(J) (0 on a side the folding never reaches, else -LXYZ(J)) to LXYZ(J) =
// min(ILMAX, (N + 1) div 2), where the half extent ILMAX starts at 49 and is lowered until the box
// holds at most NUMTAB values. Grid point (ix, iy, iz) of the box is
// ITAB(ix + NUM(1) iy + NUMXY iz - NUMC), x fastest (the layout record of the Patterson programs).
//
// The store is storage of its own, not the blank record: it is part of the run object
// (orientation_run.hpp), loaded by the first ORDEK of the run, and the scan reads it for every
// model of the run. Each run loads the map that the run's Fourier step wrote.
#pragma once

#include <cstdint>

#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Capacity of the store (16-bit values) and the largest half extent of its box.
inline constexpr int32_t NUMTAB = 200000;
inline constexpr int32_t kStoreHalfExtent = 49;
// Scale, offset and units of the stored values; the largest stored value.
inline constexpr float kStoreScale = 0.2f;
inline constexpr float kStoreOffset = 25.0f;
inline constexpr float kStoreUnits = 99.0f;
inline constexpr int32_t MAXFUN = 30254;

struct PattersonStore {
    int32_t NCALL = 0;      // ORDEK's call counter: 0 until the map of the run is loaded
    DekdatRecord layout;    // layout of ITAB (DEKDAT); layout.VDUMMY holds the largest covered vector VMAXDE
    FArray<int16_t, NUMTAB> ITAB;
    // The peak profile of one atom pair, tabulated by the entry at the start from the Patterson
    // constants: the overlap of the model's vectors (ORVEC) is weighed by it.
    ProfixRecord profile;
};

// The box of an NX x NY x NZ grid for the Patterson-symmetry code KLAUE (1..4): the layout with
// the half extent ILMAX it ended at, and whether some axis was cut by it. VMAXDE (in VDUMMY) is
// not set here: it needs the cell.
struct StoreBox {
    DekdatRecord D;
    int32_t ILMAX = kStoreHalfExtent;
    bool limited = false;
};
StoreBox patterson_store_box(int32_t NX, int32_t NY, int32_t NZ, int32_t KLAUE);

// The largest vector length (A) whose fractional components along every axis J stay within ILMAX
// grid steps: 9999.0 lowered to (ILMAX / NXYZ(J)) / RCELL(J).
// RCELL(1..3) are the reciprocal cell lengths (1/A).
float patterson_store_vmaxde(int32_t ILMAX, const FArray<int32_t, 3>& NXYZ, FSpan<const float> RCELL);

// A map value of the file on the stored scale before the cut: the nearest integer (halves away
// from zero) of (0.2 p + 25.0) 99.0 in single precision.
int32_t patterson_store_code(int32_t p);

// What the load of the map reads, as values: the unit of FMAP and the map type of the run, the
// Patterson-symmetry code, the print levels, the origin-peak height (a whole number) and the
// crystal data it needs.
struct StoreLoadInputs {
    int32_t map_unit = 0;
    int32_t IMAP = 0;              // map type of the run, named when the file holds another map
    int32_t KLAUE = 0;
    int32_t IPRPAT = 0;            // above 0: every stored row goes to the auxiliary listing
    bool extended_print = false;
    int32_t ORIGIN = 0;
    float VOLUM = 0.0f;
    FArray<float, 6> RCELL;
    int32_t ILAUE = 0;
    int32_t IUNIQ = 0;
};

// Loads the map: the first call of a run reads FMAP into the run's store, fills its layout and VMAXDE,
// gives the single-vector peak height SINGPK (on the stored scale), lists the scale, grid, storage
// limits and value statistics, and reduces the values of the mirror faces (PATMOD); every later
// call returns at once. Ends the run through the error stop when the map file is missing, the
// run's map or the file's map is not a sharpened Patterson, or the file is damaged.
void ORDEK(const StoreLoadInputs& in, PattersonStore& S, float& SINGPK);

// The load of ORDEK without the guard and without PATMOD (the store as the file fills it); gives
// SINGPK.
float load_patterson_store(const StoreLoadInputs& in, PattersonStore& S);

// Lowers the stored values on the mirror faces of the box and next to them, and for the codes 2
// and 4 around the two-fold line through the origin (KLAUE 1 changes nothing).
void patterson_store_face_reduction(const DekdatRecord& D, FSpan<int16_t> ITAB, int32_t KLAUE);
// The same on the store by the Patterson-symmetry code KLAUE; with extended print it announces
// itself on lis2.
void PATMOD(PattersonStore& S, int32_t KLAUE, bool extended_print);

// The largest vector length the store covers (A), 0 while nothing is loaded.
inline float store_VMAXDE(const PattersonStore& S) { return S.NCALL > 0 ? S.layout.VDUMMY : 0.0f; }

}  // namespace tormex

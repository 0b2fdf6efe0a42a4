// The map file (FMAP, FMAPT): a computed map as 16-bit values on the whole grid of the cell,
// sections perpendicular to y, each a line along x per z grid point.
//
// Record 1: SCALOR (real), IMAP, IHALF. Record 2: NX, NZ, NYNEW (sections stored), NY. Then per
// stored section and z line: section number (0..NY-1), line number (1..NZ), NX, and NX 16-bit
// values. A half map (IHALF not 0) stores the sections 0 .. NSECO-1 and then NY-1. Every program
// that reads a map goes through the one reader below, which checks the header before anything is
// sized from it and every record as it comes.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Packs a map value times the scale: nearest integer, halves away from zero, cut to +-32767.
int16_t packed_map_value(float v);
// Sections written before the last one of a half map (all of them for IHALF 0), and the number of
// sections stored in all.
int32_t first_sections_stored(int32_t NY, int32_t IHALF);
int32_t sections_stored(int32_t NY, int32_t IHALF);

// The two header records, written after a rewind.
void write_map_header(int32_t unit, float SCALOR, int32_t IMAP, int32_t IHALF, int32_t NX, int32_t NZ, int32_t NY);

// Packs the map values of the sections Y .. Y + NY - 1 (X is NZ x NX x NY, z fastest; multiplied
// in place by the packing scale FFTDA.SCALEW), writes those that a map of the half-map flag IHALF
// stores and prints them when PRIMAP is on.
void OUTPUT(FSpan<float> X, int32_t NZ, int32_t NX, int32_t NY, int32_t Y, int32_t NYT, int32_t IHALF);

// ---- The reader -----------------------------------------------------------------------------------

struct MapHeader {
    float SCALOR = 0.0f;
    int32_t IMAP = 0;
    int32_t IHALF = 0;
    int32_t NX = 0;
    int32_t NZ = 0;
    int32_t NYNEW = 0;
    int32_t NY = 0;
};

// Reads record 1 at the current position; a missing or short record ends the run through the
// error stop naming the routine.
void read_map_scale_record(int32_t unit, MapHeader& h, const char* routine);
// Reads record 2 and checks it against the limits of the map readers (NX 1..250, NZ and NY at
// least 1, at most kMaxMapPoints points, NYNEW the sections of a map with that half-map flag)
// before any caller sizes a buffer from it; a header that fails ends the run.
void read_map_grid_record(int32_t unit, MapHeader& h, const char* routine);
// Reads one data record of NX values into values(1..NX); a missing record, or one without NX
// values, ends the run.
void read_map_row(int32_t unit, int32_t NX, FSpan<int16_t> values, const char* routine);
// Skips n data records, checking that they are there.
void skip_map_records(int32_t unit, int32_t n, const char* routine);

// The whole map file into memory, from its first record: the stored sections of a half map are
// set, the others are zero.
FourierMap read_map(int32_t unit, const char* routine);

}  // namespace tormex

// The three-dimensional transform of the map in passes: slabs of h-planes are transformed along
// y and placed in the map in memory, each y-line at its section; then slabs of sections are
// transformed along x and, as Hermitian sequences, along z into the real map, which also goes to
// the map file. The passes are those the listing reports; the map itself is one array of the
// whole grid, so no grid is too large for a work area.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct Pp1State {
    int32_t NCALL = 0;  // calls in this process; only the listing lines depend on it
};
TORMEX_SAVED(Pp1State, pp1_state);

// Computes the map of the coefficient file on the grid of FFTDA for the terms given, returns it
// and writes it to the map file (header and all stored sections). The work file BINBIG that the
// set-up opened is deleted at the end.
FourierMap PP1(const MapTerms& terms);

// Sizes of the passes for a grid, as the listing reports them.
struct PassSizes {
    int32_t NSIZE = 0;   // words of the nominal work area
    int32_t P1 = 0;      // h-planes per first-phase pass (at least 1)
    int32_t P2 = 0;      // sections per second-phase pass (at least 1)
    int32_t MPASS = 0;   // estimate of the first-phase passes
    int32_t NBYTES = 0;  // bytes of the largest record, as printed
};
int32_t pass_work_words(int32_t NX, int32_t NY, int32_t NZ);
PassSizes pass_sizes(int32_t NX, int32_t NY, int32_t NZ, int32_t MH3);

// ---- The arithmetic of the passes -------------------------------------------------------------

// Transforms along y every line of one slab of h-planes (complex NY x LM x planes, interleaved,
// k fastest) in place.
void transform_h_slab(FSpan<float> slab, int32_t NY, int32_t LM, int32_t planes);
// Places a transformed slab of the h-planes HS .. HS + planes - 1 in the map: y-line k of plane h
// and l goes to section k as the complex value (l, h) of an NZ/2 x NX array (h >= 0 at h + 1,
// h < 0 at NX + h + 1).
void place_h_slab(FSpan<const float> slab, int32_t NY, int32_t LM, int32_t planes, int32_t HS, FourierMap& map);
// Completes the plane l = 0 of the sections (complex NZ/2 x NX each) by conjugation of h >= 1,
// transforms them along x (the columns l = 0 .. MH3 only, the others being zero) and along z as
// Hermitian sequences: afterwards they hold the real map values, z fastest.
void transform_sections(FSpan<float> sections, int32_t NX, int32_t NZ, int32_t MH1, int32_t MH3);

}  // namespace tormex

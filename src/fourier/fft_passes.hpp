// The three-dimensional transform of the map in passes: slabs of h-planes are transformed along
// y and stored in the work file BINBIG; slabs of y-lines are gathered back from it and transformed
// along x and, as Hermitian sequences, along z into the real map, which goes to the map file.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct Pp1State {
    int32_t NCALL = 0;  // calls in this process; only the listing lines depend on it
};
TORMEX_SAVED(Pp1State, pp1_state);

// Computes the map of the coefficient file on the grid of FFTDA into the map file (header and
// all stored sections), through BINBIG, which it deletes at the end.
void PP1();

// Appends the records of one transformed first-phase slab (complex NY x NZ x NX) to BINBIG.
void WRITEY(FSpan<const float> X, int32_t NY, int32_t NZ, int32_t NX, int32_t SIZE, int32_t ISCRA);
// Gathers one second-phase slab (complex NZ x NX x NY) from BINBIG, completes the plane l = 0 by
// conjugation and clears the absent h and l.
void READHL(FSpan<float> X, int32_t NX, int32_t NZ, int32_t NY, int32_t HMAX, int32_t LMAX, int32_t SIZE,
            int32_t SKIP, int32_t RECS, int32_t ISCRA);

// Sizes of the passes for a grid.
struct PassSizes {
    int32_t NSIZE = 0;   // words of the work area used
    int32_t P1 = 0;      // h-planes per first-phase slab
    int32_t P2 = 0;      // y-lines per second-phase slab and per BINBIG record
    int32_t MPASS = 0;   // estimate of the first-phase passes
    int32_t NBYTES = 0;  // bytes of the largest record, as printed
};
int32_t pass_work_words(int32_t NX, int32_t NY, int32_t NZ);
PassSizes pass_sizes(int32_t NX, int32_t NY, int32_t NZ, int32_t MH3);

}  // namespace tormex

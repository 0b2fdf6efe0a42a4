// Coefficient input of the map: every pass of the transform reads the coefficient file BINFFT,
// expands each coefficient over the stored symmetry operators into one half of reciprocal space
// and places those of its slab of h-planes into the work array.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// State kept from one pass to the next of the same map.
struct RdhklState {
    int32_t NPASS = 0;
    FArray<int32_t, 5> NRCO;        // items read, rejected; equivalents refused by the h, k, l limits
    FArray<float, 15> TAB;          // sin(30 i degrees)
    FArray<int32_t, 3, 24> ITSYMM;  // translations in twelfths
    int32_t NEND = 0;               // position in the record buffer of BINFFT
};
TORMEX_SAVED(RdhklState, rdhkl_state);

// Equivalents of IHKLI under the operators of the crystal data, each folded into the half space
// (PHX -1 where the triple was negated), duplicates dropped (the first operator keeps its place).
void FEXPAN(const CrysaRecord& crystal, FSpan<const int32_t> IHKLI, FSpan2<int32_t> IHKLX, FSpan<float> PHX,
            FSpan<int32_t> NSYMEX, int32_t& NEXP);

// One pass: clears X (complex NY x NZ x NX, interleaved) and places the coefficients with
// h = HS .. HS + NX - 1, expanded over the operators of the terms' crystal data and, for a Fourier
// or difference map, turned by their translations. NEX < 0 starts a map. The pass whose slab
// reaches MH(1) deletes BINFFT and writes the summary; a map without any coefficient, or whose
// amplitudes are all zero, ends the run.
void RDHKL(const MapTerms& terms, int32_t& NEX, FSpan<float> X, int32_t NY, int32_t NZ, int32_t NX, int32_t HS);

// Whether (h, k, l) lies in the stored half space.
bool in_half_space(int32_t h, int32_t k, int32_t l);
// Translation phase shift of an equivalent in twelfths of a turn, 1..12: -(h . t) modulo 12 for
// the file's triple h and the operator's translation t in twelfths.
int32_t shift_twelfths(int32_t h, int32_t k, int32_t l, int32_t t1, int32_t t2, int32_t t3);
// The value stored for an equivalent: (EC, ES) = |F| (cos phi, sin phi) turned by NU x 30 degrees
// and conjugated when s = -1.
void equivalent_value(float EC, float ES, float XS, float XC, float s, float& A, float& B);

}  // namespace tormex

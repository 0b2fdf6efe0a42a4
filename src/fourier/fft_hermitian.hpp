// The transform of Hermitian-symmetric data: the last axis of a map, whose coefficients of l and
// -l are conjugate, done as one complex transform of half the length.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Every line of DIM (the record of CMPLFT) holds the first half of a Hermitian-symmetric sequence
// F(h), h = 0..2N-1: point 0 holds F(0) in X and the real F(N) in Y, point k (1..N-1) holds F(k).
// Afterwards point k holds x(2k) in X and x(2k+1) in Y, where
// x(m) = sum over h of F(h) exp(-2 pi i h m / 2N), unscaled; with X and Y one interleaved array
// (point spacing 2) the 2N values stand in natural order. N must be at least 1; a half-length of 2
// or more with a prime factor above 5, and a record whose lines cannot be walked inside the
// arrays, end the run before any point changes.
void HERMFT(FSpan<float> X, FSpan<float> Y, int32_t NSIZE, int32_t N, FSpan<const int32_t> DIM);

}  // namespace tormex

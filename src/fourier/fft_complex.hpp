// The mixed-radix complex Fourier transform of the map computation: in place, negative exponent,
// no scaling, for every length whose prime factors are 2, 3 and 5.
//
// The points of a line lie in two arrays of reals, X for the real and Y for the imaginary parts;
// the map computation hands over one interleaved complex work area twice, X from its word 1 and Y
// from its word 2. A five-word dimension record lays out all the lines of one call (words counted
// from 1):
//   D(1) extent: a line block is used for a point while the point's word is at most D(1)
//   D(2) point spacing, D(3) block step, D(4) run extent (the lines of a block start within its
//   first D(4) words), D(5) line step.
// Point n of the line that starts at word s is word s + n*D(2) of X and of Y.
//
// CMPLFT factorises the length (SRFP), runs one stage per factor over every line (as MDFTKD does,
// with the radix kernels of fft_kernels.hpp) and brings every line into natural order (as DIPRP
// does): the last stage writes its results straight to the places that the exchanges of DIPRP
// would bring them to, so the values are the same bit for bit. The factor tables and working
// values are locals of each call: nothing carries over from one call to the next.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/farray.hpp"

namespace tormex {

// Largest prime factor accepted and largest group of factors 2 run as one stage.
inline constexpr int32_t kFftPmax = 5;
inline constexpr int32_t kFftTwoGroup = 4;
// Slots of each factor table, its closing 0 included.
inline constexpr int32_t kFftTableSlots = 15;

// The factor tables of one length (each list closed by a 0).
struct FftFactors {
    FArray<int32_t, kFftTableSlots> FACTOR;
    FArray<int32_t, kFftTableSlots> SYM;
    int32_t PSYM = 1;
    FArray<int32_t, kFftTableSlots> UNSYM;
};

// Transforms in place every line that D describes: point k becomes
// F(k) = sum over n of x(n) exp(-2 pi i n k / N). X and Y hold at least NSIZE words each, and every
// word the record reaches lies within 1..NSIZE. A length with a prime factor above 5, or with more
// than 14 prime factors, ends the run through the error stop 200 of SRFP before any point moves; so
// does a record whose lines cannot be walked inside the arrays (error 200 of CMPLFT, with a
// message). N <= 1 changes nothing.
void CMPLFT(FSpan<float> X, FSpan<float> Y, int32_t NSIZE, int32_t N, FSpan<const int32_t> D);

// Symmetrized factorization of PTS: square pairs of equal primes mirrored about the unpaired
// factors, neighbouring factors 2 of the stage order combined into stages of 4 (written 1, 4).
// A prime factor above PMAX, or more factors than the tables hold, ends the run with the error
// stop 200 "SRFP".
void SRFP(int32_t PTS, int32_t PMAX, int32_t TWOGRP, FSpan<int32_t> FACTOR, FSpan<int32_t> SYM, int32_t& PSYM,
          FSpan<int32_t> UNSYM);

// The stages: one per entry of FACTOR other than 1 (which runs none), each by the kernel of its
// radix, over every line of DIM. Leaves every line transformed in digit-reversed order.
void MDFTKD(int32_t N, FSpan<const int32_t> FACTOR, FSpan<const int32_t> DIM, FSpan<float> X, FSpan<float> Y,
            int32_t NSIZE);

// In-place digit-reversal permutation: brings the points of every line from the order the stages
// leave into natural order, by exchanges of points.
void DIPRP(int32_t PTS, FSpan<const int32_t> SYM, int32_t PSYM, FSpan<const int32_t> UNSYM, FSpan<const int32_t> DIM,
           FSpan<float> X, FSpan<float> Y, int32_t NSIZE);

// ---- The arithmetic of the permutation, on the point numbers of one line ----------------------

// The constants of the permutation of the middle digit (the unpaired factors).
struct UnsymmetricConstants {
    int32_t PUNSYM = 0;  // product of the unpaired factors
    int32_t MULT = 0;
    int32_t TEST = 0;
    int32_t MODS = 0;
    FArray<int32_t, 14> MODULO;  // moduli in the order of reduction, from slot 2
    int32_t JL = 0;
    int32_t MS = 0;
};
UnsymmetricConstants unsymmetric_constants(int32_t PTS, int32_t PSYM, FSpan<const int32_t> UNSYM);

// Calls exchange(a, b) for every exchange of point a with point b (numbered from 0) that the
// permutation makes, in order: first the symmetric part, then the unsymmetric part.
void digit_reversal_exchanges(int32_t PTS, FSpan<const int32_t> SYM, int32_t PSYM, FSpan<const int32_t> UNSYM,
                              const std::function<void(int32_t, int32_t)>& exchange);

// Why the lines of a record cannot be walked inside X and Y (steps not positive, blocks that do
// not give every point the same lines, words beyond NSIZE or the arrays, lines that share words),
// or an empty text when they can. N is the number of points of a line.
std::string fft_layout_fault(FSpan<const float> X, FSpan<const float> Y, int32_t NSIZE, int32_t N,
                             FSpan<const int32_t> D);

}  // namespace tormex

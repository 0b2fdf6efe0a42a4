// The radix kernels of the complex transform: one stage of factor 2, 3, 4 or 5 over every line of
// a dimension record, in the decimation-in-frequency manner (the short transform of the P inputs
// of a butterfly, then output h times exp(-i h ANGLE)).
//
// All four share one frame: for every twiddle index J (angle 2 pi (J-1)/(P M)) one cosine and one
// sine, the higher harmonics by products, and a mirror pass that serves twiddle index M + 2 - J
// from the same values; the butterflies of index 1 are not multiplied. View q of a kernel starts
// q*M*D(2) words after view 0; element K of every view is one point of a butterfly.
//
// The twiddle factors come from std::cos and std::sin of the float angle; the radix constants
// below are the cosines and sines of 120, 72 and 144 degrees rounded to the nearest float, so
// that no constant limits the transform's accuracy beyond that of float arithmetic.
#pragma once

#include <cstdint>

#include "runtime/angles.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The zero-angle threshold of every kernel (bit pattern 2B8CBCCC); the full turn is kTwoPi
// (40C90FDB).
inline constexpr float kFftZeroAngle = 1.0E-12f;
// Radix 3: cos 120 deg and sin 120 deg = sqrt(3)/2 (BF000000, 3F5DB3D7).
inline constexpr float kR3A = -0.5f;
inline constexpr float kR3B = 0.866025403784438647f;
// Radix 5: cos 72 deg = (sqrt 5 - 1)/4, sin 72 deg = sqrt((5 + sqrt 5)/8), cos 144 deg =
// -(sqrt 5 + 1)/4, sin 144 deg = sqrt((5 - sqrt 5)/8) (3E9E377A, 3F737871, BF4F1BBD, 3F167918).
inline constexpr float kR5A1 = 0.309016994374947424f;
inline constexpr float kR5B1 = 0.951056516295153572f;
inline constexpr float kR5A2 = -0.809016994374947424f;
inline constexpr float kR5B2 = 0.587785252292473129f;

// N the whole length, M the product of the factors after this one; NDIRq the extent of view q.
void R2CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<const int32_t> DIM, int32_t NDIR0, int32_t NDIR1);
void R3CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<float> X2, FSpan<float> Y2, FSpan<const int32_t> DIM, int32_t NDIR0, int32_t NDIR1,
            int32_t NDIR2);
// Harmonics 1 and 2 are stored in each other's views, so that a 4 acts as two binary digits.
void R4CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<float> X2, FSpan<float> Y2, FSpan<float> X3, FSpan<float> Y3, FSpan<const int32_t> DIM,
            int32_t NDIR0, int32_t NDIR1, int32_t NDIR2, int32_t NDIR3);
void R5CFTK(int32_t N, int32_t M, FSpan<float> X0, FSpan<float> Y0, FSpan<float> X1, FSpan<float> Y1,
            FSpan<float> X2, FSpan<float> Y2, FSpan<float> X3, FSpan<float> Y3, FSpan<float> X4,
            FSpan<float> Y4, FSpan<const int32_t> DIM, int32_t NDIR0, int32_t NDIR1, int32_t NDIR2,
            int32_t NDIR3, int32_t NDIR4);

// The stage of factor P (2 to 5) that ends a transform of length N, M = 1 so that no butterfly is
// multiplied, over every line of DIM, writing each line in natural order: what the stage leaves at
// point p (numbered from 0) goes to point ORDER(p + 1) instead. Lines whose points lie side by side
// go one at a time through a copy of the line, other lines four at a time through a small scratch
// area, so that no point is read after it has been overwritten. The results are those of the stage
// followed by the permutation, bit for bit.
void last_stage_in_order(int32_t P, int32_t N, FSpan<float> X, FSpan<float> Y, FSpan<const int32_t> DIM,
                         int32_t NSIZE, FSpan<const int32_t> ORDER);

}  // namespace tormex

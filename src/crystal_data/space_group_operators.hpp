// Symmetry operators in working form, and their products.
//
// One operator is a 5 x 4 real array: rows 1..3 the affine map (rotation in columns 1..3, with
// elements -1, 0 or 1; translation in column 4 as a fraction of the cell edge, kept in [0, 1)),
// row 4 = (0, 0, 0, 1) so that a product is a plain 4 x 4 matrix product, and row 5 the codes
// that identify the operator: column 1 the rotation code, column 2 the translation code.
//
// Rotation code: with r(i) = 2 R(i,1) + 3 R(i,2) + 4 R(i,3), the code 81 r(1) + 9 r(2) + r(3);
// distinct for every rotation part in use, never zero, and the code of -R is minus that of R
// (identity 193, inversion -193). Translation code: 1728 t(1) + 144 t(2) + 12 t(3), the
// translations in twelfths read as a base-12 number.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

// The interpreter's operator store: 24 operators and the work slot after the last one.
using OperatorStore = FArray<float, 5, 4, 25>;

// Rotation code of the 3 x 3 rotation part of the operator RT (a 5 x 4 slot).
float rotation_code(FSpan2<const float> RT);

// Makes the operator RT (a 5 x 4 slot): every cell 0, rows 1..3 of the rotation from the nine
// integers (row 1: A B C, row 2: D E F, row 3: G H O), RT(4,4) = 1 and the rotation code.
void SGRMAT(FSpan2<float> RT, int32_t A, int32_t B, int32_t C, int32_t D, int32_t E, int32_t F, int32_t G,
            int32_t H, int32_t O);

// Z(K) = Y(J) . X(I): apply X(I) first, then Y(J); translations brought into [0, 1), codes set.
// X, Y and Z are stacks of 5 x 4 slots (they may be the same store); slot K must not be one of
// the factor slots.
void SGMTML(FSpan3<const float> X, int32_t I, FSpan3<const float> Y, int32_t J, FSpan3<float> Z,
            int32_t K);

// Brings the translation of the operator RT (a 5 x 4 slot) into [0, 1) and sets its translation
// code.
void normalise_translation(FSpan2<float> RT);

// Code comparisons with the tolerances of the operator algebra.
inline bool same_rotation(float a, float b) { return a - b < 1.0e-6f && b - a < 1.0e-6f; }
inline bool opposite_rotation(float a, float b) { return a + b <= 1.0e-6f && -(a + b) <= 1.0e-6f; }
inline bool same_translation(float a, float b) { return a - b <= 1.0e-6f && b - a <= 1.0e-6f; }

// A translation as stored in the space-group record: twelfths 0..11.
inline int32_t translation_twelfths(float t) { return INT(12.0f * t + 144.1f) % 12; }

}  // namespace tormex

// 3x3 matrix and 3-vector arithmetic shared by the whole system.
//
// A matrix argument is a 3x3 view (FSpan2), so a caller hands over a whole Mat33f or one matrix
// out of a stack (A.mat(K), the K-th rotation of a table); a vector argument is a view of three
// elements (a Vec3f, a column A.col(J), or one atom's x, y, z inside an atom table). Inputs come
// first, the result last.
//
// Aliasing: MATXV3, MAT6XV, VECAXB and VXMATI may write their result onto their vector input
// (they never overwrite a component they still need). Every other result must be a separate
// array; in particular MATINV's B must not be A.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Transposes A in place.
void MACOL(FSpan2<float> A);

// B = inverse of A, D = determinant of A, KEND = 0. When |D| < 1.0E-14 (absolute), KEND = -99
// and B holds the cofactors of A, neither divided nor transposed. A is never changed.
void MATINV(FSpan2<const float> A, FSpan2<float> B, float& D, int32_t& KEND);

// Orthogonalisation matrix of a cell (a, b, c, alpha, beta, gamma in degrees): x along a, y in
// the a,b plane, z along c*. Upper triangular.
void MATF2C(FSpan<const float> CELL, FSpan2<float> XC);

// V = A x B; V may be A or B.
void VECAXB(FSpan<const float> A, FSpan<const float> B, FSpan<float> V);

// IP = IA * IB (integer matrices); IP must differ from both.
void MATAXI(FSpan2<const int32_t> IA, FSpan2<const int32_t> IB, FSpan2<int32_t> IP);

// C = XC * X using only the upper triangle of XC; C may be X.
void MAT6XV(FSpan2<const float> XC, FSpan<const float> X, FSpan<float> C);

// B = RR * A; B may be A.
void MATXV3(FSpan2<const float> RR, FSpan<const float> A, FSpan<float> B);

// L = K * IR, the row vector times the matrix; L may be K.
void VXMATI(FSpan<const int32_t> K, FSpan2<const int32_t> IR, FSpan<int32_t> L);

// Q = A^T * R * B (with R a metric tensor: a squared distance or a scalar product).
void VMATV1(FSpan<const float> A, FSpan2<const float> R, FSpan<const float> B, float& Q);

// Rotation matrix of three Euler angles in degrees (through MATEUL).
void MATABC(float AE, float BE, float CE, FSpan2<float> R);

// Rotation matrix X(-alpha) * Y(-beta) * X(-gamma) from the cosines and sines of the angles.
void MATEUL(float CA, float CB, float CC, float SA, float SB, float SC, FSpan2<float> R);

// Sets the five integers to IX.
void NULL5(int32_t IX, int32_t& I1, int32_t& I2, int32_t& I3, int32_t& I4, int32_t& I5);

}  // namespace tormex

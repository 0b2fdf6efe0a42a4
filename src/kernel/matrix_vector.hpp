// 3x3 matrix and 3-vector arithmetic shared by the whole system.
//
// A matrix is nine consecutive values with the first index running fastest: M(i,j) is element
// (i-1) + 3*(j-1). Routines take raw pointers so that a caller can hand over one matrix out of a
// stack (the k-th rotation of IRSYMM) or one atom's x, y, z inside a larger array. Inputs come
// first, the result last.
//
// Aliasing: MATXV3, MAT6XV, VECAXB and VXMATI may write their result onto their vector input
// (they never overwrite a component they still need). Every other result must be a separate
// array; in particular MATINV's B must not be A.
#pragma once

#include <cstdint>

namespace tormex {

// Element (i,j), 1-based, of a column-major 3x3 matrix.
inline float& m3(float* m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }
inline float m3(const float* m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }
inline int32_t& m3(int32_t* m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }
inline int32_t m3(const int32_t* m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }

// Transposes A in place.
void MACOL(float* A);

// B = inverse of A, D = determinant of A, KEND = 0. When |D| < 1.0E-14 (absolute), KEND = -99
// and B holds the cofactors of A, neither divided nor transposed. A is never changed.
void MATINV(const float* A, float* B, float& D, int32_t& KEND);

// Orthogonalisation matrix of a cell (a, b, c, alpha, beta, gamma in degrees): x along a, y in
// the a,b plane, z along c*. Upper triangular.
void MATF2C(const float* CELL, float* XC);

// V = A x B; V may be A or B.
void VECAXB(const float* A, const float* B, float* V);

// IP = IA * IB (integer matrices); IP must differ from both.
void MATAXI(const int32_t* IA, const int32_t* IB, int32_t* IP);

// C = XC * X using only the upper triangle of XC; C may be X.
void MAT6XV(const float* XC, const float* X, float* C);

// B = RR * A; B may be A.
void MATXV3(const float* RR, const float* A, float* B);

// L = K * IR, the row vector times the matrix; L may be K.
void VXMATI(const int32_t* K, const int32_t* IR, int32_t* L);

// Q = A^T * R * B (with R a metric tensor: a squared distance or a scalar product).
void VMATV1(const float* A, const float* R, const float* B, float& Q);

// Rotation matrix of three Euler angles in degrees (through MATEUL).
void MATABC(float AE, float BE, float CE, float* R);

// Rotation matrix X(-alpha) * Y(-beta) * X(-gamma) from the cosines and sines of the angles.
void MATEUL(float CA, float CB, float CC, float SA, float SB, float SC, float* R);

// Sets the five integers to IX.
void NULL5(int32_t IX, int32_t& I1, int32_t& I2, int32_t& I3, int32_t& I4, int32_t& I5);

}  // namespace tormex

// Euler angles of the orientation search, and the rotation matrices of the scan.
//
// The convention, stated once for the whole orientation and translation road:
//
// - Model frame: the Cartesian Angstrom coordinates of the search model as read from atmod; a
//   model's n-fold axis lies along x.
// - Crystal Cartesian frame: x along a, y in the ab plane, z along c* (MATF2C gives FRAC2C;
//   CART2F is its inverse).
// - The angles A, B, C (degrees in the control data, in the rotation map and in the output,
//   radians inside the rotation routines) give
//
//       R(A, B, C) = Rx(-A) * Ry(-B) * Rx(-C),
//
//   acting on column vectors, with the right-handed rotations
//       Rx(t) = [[1, 0, 0], [0, cos t, -sin t], [0, sin t, cos t]],
//       Ry(t) = [[cos t, 0, sin t], [0, 1, 0], [-sin t, 0, cos t]].
//   This is an X-Y-X convention with negated angles (transposed: Rx(C) Ry(B) Rx(A)), not the
//   Z-Y-Z convention of the macromolecular rotation functions.
// - A model vector v is looked up in the Patterson map at the fractional vector CART2F * R * v;
//   oriented atoms are written as CART2F * R * x.
// - The first column of R, the image of the model's x axis, is (cos B, sin A sin B, cos A sin B):
//   B is the angle from the crystal x axis, A the azimuth from z towards y, and C turns the model
//   about its own x axis.
// - Identities: R(A, B, C) = R(A + 180, -B, C + 180) = R(A + 180, 360 - B, C + 180);
//   R(A, 0, C) = Rx(-(A + C)); at B = 180 only A - C matters; R(A, B, C + 360/n) =
//   R(A, B, C) * Rx(-360/n), hence the C period 360/n of a model with an n-fold axis along x.
// - The matrix itself comes from MATEUL (cosines and sines) or MATABC (degrees), both of the kernel.
//   ROTMTX below turns by -ROT about its axis; with the axis the first column of R(A, B, C) and
//   ROT the C increment, ROTMTX * R(A, B, C) = R(A, B, C + increment): the scan steps C this way.
//
// 3x3 matrices are stored by columns (element (i, j) at i + 3 (j - 1)) and act on column vectors.
#pragma once

#include "kernel/matrix_vector.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// ROTM = the rotation by -ROT (radians) about the axis with direction cosines DCOS1..3 (not
// normalised): by rows (c + t l^2, t l m + s n, t l n - s m), (t l m - s n, c + t m^2,
// t m n + s l), (t l n + s m, t m n - s l, c + t n^2) with c = cos ROT, s = sin ROT, t = 1 - c.
// The period of the Euler angle A under the Patterson symmetry of the code KLAUE: 180 degrees for
// the code 3 (a twofold axis along each cell axis), 360 for the others.
inline float euler_a_period(int32_t KLAUE) { return KLAUE == 3 ? 180.0f : 360.0f; }
// That period in steps of 60 degrees: 3 for the code 3, else 6.
inline int32_t euler_a_sixty_degree_steps(int32_t KLAUE) { return KLAUE == 3 ? 3 : 6; }

void ROTMTX(float ROT, float DCOS1, float DCOS2, float DCOS3, FSpan2<float> ROTM);

// RM3 = RM1 * RM2. RM3 must be a different array from RM1 and RM2 (an internal error otherwise).
void MATMPY(FSpan2<const float> RM1, FSpan2<const float> RM2, FSpan2<float> RM3);

}  // namespace tormex

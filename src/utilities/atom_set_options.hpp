// The small options on whole atom sets: the shift of the atom set by a vector (SHAT), the
// return of an earlier set from the back-up file by its run number (SELECT), and a search model
// turned by three Euler angles into the cell (EULER).
#pragma once

#include "runtime/farray.hpp"

namespace tormex {

void SHAT();
void SELECT();
void EULER();

// Fractional coordinates of a model atom at Cartesian X after the rotation R: f = CART2F (R X),
// with the upper triangle of CART2F only. ROT receives R X.
Vec3f euler_fractional(const Mat33f& R, const Mat33f& CART2F, const Vec3f& X, Vec3f& ROT);

}  // namespace tormex

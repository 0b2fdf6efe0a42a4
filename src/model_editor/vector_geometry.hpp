// The vector arithmetic of the fragment editor, on Cartesian points in Angstrom, and the turn of
// the fragment about a coordinate axis.
//
// A vector is three single-precision values: a local Vec3f or the x, y, z of one atom in place.
// The result of VECAMB, VECAPB and VECSCL may be one of the operands (component by component).
//
// Rotation convention of ROTATE: the matrix applied is the transpose of the right-handed turn by
// ANG, so a positive angle turns the points clockwise as seen from the positive end of the axis:
// at 90 degrees about z, (1, 0, 0) goes to (0, -1, 0); about y, (1, 0, 0) to (0, 0, 1); about x,
// (0, 1, 0) to (0, 0, -1).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "model_editor/editor_state.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// SOL = V1 . V2.
void VECDOT(FSpan<const float> V1, FSpan<const float> V2, float& SOL);
// V3 = V1 - V2, the vector from the point V2 to the point V1.
void VECAMB(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> V3);
// V3 = V1 + V2.
void VECAPB(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> V3);
// DIST = |V1 - V2|.
void CARDIS(FSpan<const float> V1, FSpan<const float> V2, float& DIST);
// VLEN = |V1|.
void VECLEN(FSpan<const float> V1, float& VLEN);
// V1 = SCALE V1, in place.
void VECSCL(FSpan<float> V1, float SCALE);
// ANG = the angle N1-NP-N2 at atom NP of the fragment, degrees 0..180, by the law of cosines with
// the cosine held to -1..1. An end atom on top of NP (closer than 1.0E-4 Angstrom) has no
// direction: the angle is then given as 0.
void CALANG(const EditFragment& frag, int32_t NP, int32_t N1, int32_t N2, float& ANG);
// ANG = the polar angle, radians in [0, 2 pi), of the direction whose component along the first
// axis is T2 and along the second T1. Within 1.0E-5 of the second axis (|T2| <= 1.0E-5) it is
// pi/2 or 3 pi/2 exactly, and 0 for a null direction.
void DETANG(float T1, float T2, float& ANG);
// Turns points 1..NVEC of XYZ (rows 1 to 3; the other rows untouched) by ANG radians about the
// axis the first character of OPT names: "Y" the y axis, "Z" the z axis, any other the x axis.
void ROTATE(char OPT, float ANG, FragmentSites XYZ, int32_t NVEC);

}  // namespace tormex

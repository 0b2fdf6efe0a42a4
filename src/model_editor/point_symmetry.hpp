// The point symmetry of a search model: a rotation axis of order 3 to 6 through its centroid, or
// else a 2-fold axis or a mirror plane, found on the model and turned onto the x axis, so that
// the orientation search can limit its scan of the rotation about the model's own x axis to
// 360/n degrees.
//
// The candidate directions are formed from the outermost atoms (those within 0.7 Angstrom of the
// largest distance from the centroid, completed from further inside to five directions): the
// directions through an atom, through the midpoint of two atoms of like atomic numbers (differing
// by at most one), along the line joining two such atoms, and normal to the plane of the centroid
// and two atoms, near-duplicates folded together. Each candidate is tried as a mirror normal and
// as a 2- to 6-fold axis: an operation holds when every atom has an atom of the same element whose
// image lies within 0.447 Angstrom of it (elements must agree exactly, so a pyridine is not
// taken for a benzene), and an n-fold axis holds when every one of its n - 1 turns does (one
// turn is not enough: a cyclopentadienyl ring passes the single turns of 90 and 60 degrees within
// that distance). The first candidate of order 3 or more decides; otherwise the 2-fold axis or
// mirror normal along which the model extends farthest. Only axes among the candidates are
// found: the 3-fold axis of a cyclohexane chair, through no atom and no pair, is not, and the
// chair gets its 2-fold axis.
//
// Rotation conventions: ROT2X carries a direction onto +x by the turn about their common normal;
// ROTAX turns right-handedly about +x by an angle in degrees (a positive angle turns +y towards
// +z).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// A model whose symmetry is sought: NAT atoms, x, y, z the first three parameters of each
// (Cartesian, centroid at the origin), turned in place, and their atomic numbers.
struct SymmetryModel {
    FSpan2<float> ATXYZ;
    FSpan<const int32_t> IZAT;
    int32_t NAT = 0;
};

// The symmetry code of the model: 0 none, 2 a 2-fold axis or a mirror plane, 3 to 6 the order of
// a rotation axis (6 also for a 3-fold axis with a mirror plane normal to it, and for a model on
// one line). For a code other than 0 the atoms are turned about the origin so that the axis, or
// the mirror normal, lies along x. Writes one screen line. A fold of two opposite candidate
// directions into nothing ends the run through the error stop of VECUP.
int32_t model_symmetry(SymmetryModel model);

// Rows 1..3 of R(., 1..NA) = the points XYZ(1..3, .) turned so that direction V lies along +x.
// A direction within about 0.057 degrees of the x axis (either sense) turns nothing.
void ROT2X(FSpan<const float> V, FSpan2<const float> XYZ, FSpan2<float> R, int32_t NA);

// Rows 1..3 of S(., 1..NA) = the points R(1..3, .) turned by A degrees about +x.
void ROTAX(float A, FSpan2<const float> R, FSpan2<float> S, int32_t NA);

}  // namespace tormex

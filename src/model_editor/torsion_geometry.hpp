// The geometry of the torsion stages: which rotation bond is fixed next and with what step when
// the program computes the steps (ROTSTP), the frame of a bond with its axis along +z (ROTL2Z),
// the turn of one direction onto another (SETMAT) and the length of a vector (LENG).
//
// Rotation convention of SETMAT: right-handed, T turns by the angle between X and Y about the
// unit axis V, counter-clockwise as seen from the tip of V, so with V = X x Y it carries the
// direction of X onto that of Y. (The generator's ROTMTX turns the other way: its matrix is the
// transpose of the right-handed one.)
//
// The choice of the next bond: a side of a bond is blocked when it holds an end atom of another
// bond not yet fixed; of the bonds not blocked on both sides, the one whose free side (or, with
// both free, whose smaller side) reaches least far from its axis is fixed next, the lower bond
// number first on equal reaches. Its step is the angle by which an atom at that reach moves
// DISPMX: DISPMX / reach in radians, held to 1 to 120 degrees (120 degrees for a side on the axis
// itself), and its range is the total rotation given for it less half a step, never below 0, so
// that a full turn does not come back to the start and the unturned model is always tried.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct MolecRecord;

// R = |X|.
void LENG(FSpan<const float> X, float& R);

// T = the right-handed rotation about V by the angle between X and Y; V is normalised in place.
// A vector X, Y or V shorter than 0.0001 ends the run through the error stop (" No rotation
// angle "). V is not checked to be normal to X and Y.
void SETMAT(FSpan<const float> X, FSpan<const float> Y, FSpan<float> V, FSpan2<float> T);

// XZ(3, NATOMS) = the atoms of XO in the frame of the bond NL1 -> NL2: NL1 at the origin, NL2 on
// the positive z axis, every distance kept, by the smallest turn that brings the bond onto z (none
// for a bond along +z already, a half turn about x for one along -z). XZ must not be XO. Two bond
// atoms on top of each other end the run as SETMAT does.
void ROTL2Z(int32_t NL1, int32_t NL2, FSpan2<const float> XO, int32_t NATOMS, FSpan2<float> XZ);

// Fixes the next bond of the model m: completes ISEQR with the bonds not yet fixed, chooses one, raises
// NBFIXD, sets its DROT and its TRANGL. Needs NBFIXD < NFRAGS - 1; that no bond can be chosen
// (rotation bonds that do not cut the model into a tree of rigid parts, which the dialog refuses)
// ends the run through the error stop.
void ROTSTP(MolecRecord& m);

// The step of a bond whose turning side reaches DL square Angstrom from its axis: the turn that
// moves an atom there by DISPMX, held to 1..120 degrees (radians).
float computed_rotation_step(float DISPMX, float DL);

}  // namespace tormex

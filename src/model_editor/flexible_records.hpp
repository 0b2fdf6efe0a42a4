// The records of the flexible-model program: the one model it works on (MOLEC, numbers;
// MOLECA, names), its rotation bonds, the rigid fragments those bonds cut it into, and the
// bookkeeping of the stages, one rotation bond per stage; and the run object that holds them.
//
// Coordinates are Cartesian, in Angstrom; atom numbers are positions in the model's atom list.
// Angles are in radians, except the torsions TORSI, which are in degrees as the listing and the
// kept-model records show them. Degrees become radians through kTorsionRadiansPerDegree, and
// radians degrees through kTorsionDegreesPerRadian (runtime/angles.hpp).
#pragma once

#include <cstdint>

#include "runtime/angles.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

inline constexpr int32_t kFlexAtoms = 100;         // atoms of a flexible model (the reader takes 98)
inline constexpr int32_t kMaxRotationBonds = 10;   // rotation bonds of a model
inline constexpr int32_t kMaxBondsAtAtom = 3;      // rotation bonds that may end at one atom

struct MolecRecord {
    int32_t NATOMS = 0;
    FArray<float, 3, kFlexAtoms> XO;      // XO(i, N): coordinate i of atom N
    FArray<int32_t, 4, kFlexAtoms> MPRT;  // row 1: fragment of atom N (fragment_of); rows 2..4: the
                                          // fragments joined to N by the rotation bonds that end at N;
                                          // 0 unused
    int32_t NFRAGS = 0;                   // rigid fragments = rotation bonds + 1
    FArray<int32_t, kFlexAtoms, kMaxRotationBonds> IAPRT;  // IAPRT(N, L): 1 atom N on the side of
                                          // the atom named first for bond L, 0 on the other side
    FArray<int32_t, 2, kMaxRotationBonds> NT;  // end atoms of bond L; once the fragments are
                                          // numbered the first lies in fragment L (first_end)
    FArray<float, kMaxRotationBonds> DROT;     // rotation step of bond L
    FArray<float, kMaxRotationBonds> TRANGL;   // largest angle of bond L, inclusive
    FArray<int32_t, kMaxRotationBonds> ISEQR;  // fixing sequence: the bond turned in stage k
    FArray<float, kMaxRotationBonds> TORSI;    // torsion applied about bond L (degrees)
    int32_t NBFIXD = 0;                   // bonds fixed so far: the current stage
    float DISPMX = 0.0f;                  // largest displacement of an atom by one computed step
    float DLIM = 0.0f;                    // minimum distance between non-bonded atoms
    float BONDMX = 0.0f;                  // two atoms closer than this are bonded
    // The total rotation given for bond L. The range TRANGL of a computed step is derived from it
    // afresh for every kept model, so that every model is turned over the same range.
    FArray<float, kMaxRotationBonds> total_rotation;

    // The end atoms of rotation bond L: the first (in fragment L once the fragments are
    // numbered) and the second.
    int32_t& first_end(int32_t L) { return NT(1, L); }
    int32_t first_end(int32_t L) const { return NT(1, L); }
    int32_t& second_end(int32_t L) { return NT(2, L); }
    int32_t second_end(int32_t L) const { return NT(2, L); }
    // The fragment of atom N (row 1 of MPRT).
    int32_t& fragment_of(int32_t N) { return MPRT(1, N); }
    int32_t fragment_of(int32_t N) const { return MPRT(1, N); }
};

struct MolecaRecord {
    FArray<FStr<6>, kFlexAtoms> ATNAME;
};

// The dialog's answers that later questions and stages read.
struct FlexibleDialogState {
    bool FIRST = true;    // the question on computed steps has not been answered Y yet
    bool CALROT = false;  // the steps are computed (ROTSTP)
};

// One run of the flexible-model program: the model it works on, the dialog's answers and the
// final check's count of kept models. ORFLEX makes it and hands it to its steps; nothing of it
// outlives the run.
struct OrflexRun {
    MolecRecord MOLEC;
    MolecaRecord MOLECA;
    FlexibleDialogState dialog;
    int32_t NMODEL = 0;  // models through the final check
};

}  // namespace tormex

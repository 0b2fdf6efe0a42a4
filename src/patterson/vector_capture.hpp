// The geometry of one heavy-atom set as the Patterson map sees it: every position the atoms take in
// the cell, every distinct interatomic vector of the set (VECCAP), and the stored map's value at
// each vector with the heavy-light score of the set (VECCHL).
//
// The lists are sized to the set: they grow as they are filled, so even 20 atoms on general
// positions of a 48-operator group keep every vector.
#pragma once

#include <cstdint>

#include "patterson/heavy_light.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Two positions or vectors closer than this (Angstrom, modulo lattice translations) are the same.
inline constexpr float kCaptureTolerance = 0.1f;
// Images of one atom asked from the image service.
inline constexpr int32_t MXXEQ = 144;

// Grows A (rows r, any number of columns) to hold at least ncol columns, keeping its values; the
// new columns are zero. A never shrinks.
void grow_columns(HArray<float, 2>& A, int32_t ncol);
void grow_columns(HArray<int32_t, 1>& A, int32_t n);

// The cell list and vector list of the NX atoms X(1..3, n) (rows 4 and 5 not read) into V:
// XCELL(1..3, 1..NP) every distinct position of every atom in the cell, the images modulo
// centring atom by atom first, then the centring copies not yet listed; NAXCEL(k) the atom of
// position k; ASVECT(1..3, 1..NASV) the self and cross vectors of the set, one per class of
// vectors equivalent under the Patterson symmetry. Rows 4 and 5 of ASVECT are zero on return.
void VECCAP(const HolvaCrystal& crystal, FSpan2<const float> X, int32_t NX, MovecsRecord& V);

// The work of the set evaluation of one run: the cell positions and vectors of the set under test
// (filled afresh for every set), the heavy-light list of the run, and the candidate light atoms of
// the last heavy-light check, which the score leaves for its caller.
struct SetEvaluationWork {
    MovecsRecord vectors;
    HeavyLightList heavy_light;
    FArray<float, kHeavyLightRowLength, MXUX> UX;
    int32_t NUX = 0;
};

// One set checked against the stored map of `in`: VECCAP into work.vectors, ASVECT(5, v) = the
// stored map at vector v less PATDAT.PATAD for every vector, and CONTHL = the heavy-light score of
// the set when it has at most NPMAX positions in the cell (0.0 otherwise). X(1..3, 1..NX)
// fractional, NX <= 20.
void VECCHL(FSpan2<const float> X, int32_t NX, int32_t NPMAX, float& CONTHL, SetEvaluationWork& work,
            const PatdatRecord& PATDAT, const EvaluationInputs& in);

}  // namespace tormex

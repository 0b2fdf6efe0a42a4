// Cell conversions (volume and reciprocal cell, metric tensor) and the cell contents: the
// distinct elements of the loaded crystal data with their numbers of atoms per cell, and the
// count of an atom list's atoms over the cell for comparison.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// CELL: a, b, c, alpha, beta, gamma; V: the volume; RCELL: a*, b*, c*, alpha*, beta*, gamma*.
// RCELL may be CELL itself. A cell without volume (a length at or below 0, or angles that
// enclose no volume) gives V = 0 and an RCELL of zeros.
void RCELLR(FSpan<const float> CELL, float& V, FSpan<float> RCELL);

// RR(J,K): scalar product of cell axes J and K (3x3), in Angstrom^2.
void CELLRR(FSpan<const float> CELL, FSpan2<float> RR);

// The distinct elements of the crystal data's cell contents in falling atomic number: symbol,
// atoms per cell (types of one element merged), atomic number; positions behind them blank and
// zero. Types whose symbol is no element are left out. Prints three lines on lis2.
void CELZAT(FSpan<FStr<2>> ACELTY, FSpan<int32_t> NCELTY, FSpan<int32_t> NCELLZ);

// NCELIN(n): atoms of the list ATXYZ(10, NAT) with atomic numbers IZAT over the whole cell, per
// position of NCELLZ (from CELZAT). Hydrogen and atoms of no element that match no position are
// not counted; any other atom that matches none ends the run (error 585). Prints one line.
void CELZIN(ConstAtomSites ATXYZ, FSpan<const int32_t> IZAT, int32_t NAT, FSpan<const int32_t> NCELLZ,
            FSpan<int32_t> NCELIN);

}  // namespace tormex

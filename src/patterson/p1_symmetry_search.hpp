// The P1 road of the set search: when the Patterson peaks are interpreted without a symmetry map,
// a heavy-atom set is built as if the group were P1. Before such a set is scored, NQSET gives it a
// code from the numbers of its peaks (to drop repeats), and SYSRCH finds the origin shift that
// pairs its atoms under one symmetry operation of the true group and returns one symmetrised
// position per pair, with a weight.
#pragma once

#include <cstdint>

#include "patterson/holva_crystal.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Largest number of atoms in a P1 set, and the rows of a returned atom (x, y, z, weight).
inline constexpr int32_t kP1SetAtoms = 20;
inline constexpr int32_t kP1AtomRows = 4;

// The code of the entries RSET(1..N), the numbers of the Patterson peaks of a partial set stored
// as reals (0.0 for an empty place): each entry rounded to the nearest integer adds itself when it
// is at most 10, else 1000 times itself. No other effect.
int32_t NQSET(FSpan<const float> RSET, int32_t N);

// The atoms 1..N (N <= 20) of the P1 set X (rows 1-3 fractional coordinates; further rows are
// not read): the origin shift that pairs the largest number of atoms under the inversion through
// the origin (centrosymmetric groups) or under the group's second operation (its rotation
// diagonal and translation), the pairs symmetrised, one returned atom per pair in XX(1..3, k)
// with weight XX(4, k) = 1.0, or 0.5 for an atom that is its own image; NX their number. In P1
// the set comes back unchanged with weights 1.0. NX is 0 on entry, so a set that no operation
// pairs comes back with NX = 0 (and is rejected by its scorer). XX has 4 rows and at least 20
// columns. Reads the crystal data handed in; no other effect.
void SYSRCH(const HolvaCrystal& crystal, FSpan2<const float> X, int32_t N, FSpan2<float> XX, int32_t& NX);

}  // namespace tormex

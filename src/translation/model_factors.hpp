// The second step of a pass of the translation search: the structure factors of the oriented
// fragment expanded to P1 (FCALCX), one amplitude and phase per rotation part of the space group,
// each rotated copy standing alone in the cell; the translation parts enter the translation
// function later.
//
// The run's expanded column beside the reflection store, one item of 2 NSYMM + 3 reals per entry
// of the store, in store order (item n goes with entry n), read by the coefficients and the R2
// test of the same pass:
//   1            EPSIL2 of the reflection (1..NSYMM), or kOutsideLimits outside the index or
//                sin(theta)/lambda limits (the rest of such an item means nothing)
//   2, 3         sum of f^2 of the cell contents and of the fragment atoms in the cell, at the
//                reflection's nearest table step
//   2J+2, 2J+3   copy J = 1..NSYMM: amplitude (>= 0) and phase in degrees (0 <= phase < 360); for
//                a repeat of the earlier copy K, -K and the phase of K (at least 0.0001), negated
//                when the repeat is the Friedel mate of K
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct KimbraRun;

// First value of the item of a reflection outside the limits.
inline constexpr float kOutsideLimits = -999.0f;

// Fills the run's expanded column for the fragment that FCALIN left (atom list and structure-factor
// tables) and lists the scattering fraction of one copy, the reflections accepted and the R2 of the
// copies' normalised intensities against the observed ones.
void FCALCX(KimbraRun& run);

// The reflection in FCALCA (HKLX(., 1), STL): ISS, HKLX, IDHKL, EPSIL, EPSIL2, FAP, FBP, FP, PHIP
// and FPEXP of every copy, each atom with its full form factor at the overall B of the tables.
void FCALX1(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT77);

}  // namespace tormex

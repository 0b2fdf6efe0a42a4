// The Fourier program VOZO and its map set-up FFTIN: control data, map type, half-map flag, grid
// spacing, grid and index limits.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"

namespace tormex {

// The main program of the Fourier step: set-up, transform in passes, peak search.
void VOZO();

// Set-up of the map: reads the VOZO block of the control data, opens the work file BINBIG and the
// map file, loads the crystal data, adapts the symmetry to the map type, sets the half-map flag and
// fills FFTDA and the given SEARDA values. KUSER1 bounds (NX + 2)(NZ + 2).
void FFTIN(int32_t KUSER1);

// The terms of the map that the set-up leaves in the process: the crystal data as FFTIN adapted
// them, the status word IMAP and the key IHALF.
MapTerms process_map_terms();

// ---- The arithmetic of the grid -----------------------------------------------------------------

// Whether a count is a product of the factors 2, 3 and 5 alone (1 is not).
bool grid_count_accepted(int32_t n);
// The count raised to a multiple of `multiple` and then, by steps of `multiple`, to the first
// product of 2, 3 and 5. A count below 1 starts at `multiple`.
int32_t raise_grid_count(int32_t n, int32_t multiple);
// Half-map flag of a Fourier or difference map from the crystal data in CRYSA.
int32_t fourier_half_map_flag();
// Half-map flag of a Patterson map from the Laue class and unique axis.
int32_t patterson_half_map_flag(int32_t ILAUE, int32_t IUNIQ);

}  // namespace tormex

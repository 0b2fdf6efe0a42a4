// The ranking that closes a run of the translation verification: the scored models of the scratch
// file ATOMK ordered by their combined figure of merit, the result tables 925-1 (lis1) and 925-2
// (lis2), ATOMS rewritten with every model under a header that carries its rank, ATVEC a copy of
// it, and the number of sets the chain over candidate sets expands (the hand-over's MORIE).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DunselHandOver;
struct DunselRun;

// Ranks the MMOD (1 to 197) models of ATOMK on the figures the run scored them with: INHVAM(k)
// becomes the number of the model of rank k.
// ATOMS (open on its unit) and ATVEC hold the ranked sets afterwards, ATOMK is deleted and
// the hand-over's MORIE holds the number of sets to expand (0 to 20; the sets asked for before
// bound it) and its R2X the R2 of the last set ranked.
void SQMODL(const DunselRun& run, DunselHandOver& hand_over, FSpan<int32_t> INHVAM, int32_t MMOD);

}  // namespace tormex

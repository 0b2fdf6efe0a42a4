// The Wilson fit: the shell sums of the Wilson statistics give the overall scale and temperature
// factor, either from the plain Wilson plot (after the merge: ln <I_obs / sum f^2> against the
// mean (sin(theta)/lambda)^2) or from the Wilson-Parthasarathy plot (after a structure-factor
// pass: the observed intensity against that of the known part plus a random rest). The weighted
// straight line is fitted and drawn as a character plot in the auxiliary listing.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Fits the shells of WILS and updates XDATX.SCALE and the temperature factors as the WILSON code
// (KSTAT(17)) allows: -1 the Wilson plot of the merge (SCALE and BOV; a value that differs from
// its default 1.0 / 2.0 is the user's and stays), 4 nothing, any other code the
// Wilson-Parthasarathy plot (SCALE, and BP = BR when they were equal). WILS's shells are
// replaced by the plotted values.
void WILPAR();

// Weighted straight line y = C + S x through N points (weight NOW - NUW, at least 1) and its
// printer plot in the auxiliary listing. X is in increasing order.
void WILDUP(FSpan<const float> Y, FSpan<const float> X, FSpan<const int32_t> NOW, FSpan<const int32_t> NUW, int32_t N,
            float& C, float& S);

}  // namespace tormex

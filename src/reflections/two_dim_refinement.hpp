// The two-dimensional refinement of the scale and the two temperature factors of the
// two-parameter model (Bp for the known partial structure, Br for the rest) against the 7 x 7
// table of the Wilson statistics (resolution x Ep of the known part).
//
// Per cell the mean observed intensity a is modelled as SC (b exp(-t dBp) + c exp(-t dBr)), b and
// c the mean intensities of the known part and of the rest computed with the Bp and Br of the
// pass, t twice the mean (sin(theta)/lambda)^2. SC, dBp and dBr are refined by weighted least
// squares (weight: reflections per cell / 100, at most 1) in at most 10 damped cycles.
#pragma once

#include <cstdint>

namespace tormex {

// NRF out: bins per axis of the grid used last (7, 5 after the retry, 3 when pooled for
// <= 400 reflections). IWILP out: 0 accepted (XDATX.SCALE = 1/sqrt(SC), BP and BR refined), 1 not
// (XDATX untouched). The WILS cells 1..NRF are left as cell means either way.
void WIL2DC(int32_t& NRF, int32_t& IWILP);

}  // namespace tormex

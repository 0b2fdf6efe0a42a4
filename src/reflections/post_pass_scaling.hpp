// The overall scale and the two temperature factors after an automatic structure-factor pass:
// the Wilson(-Parthasarathy) fit over the shells, then the two-dimensional refinement of scale,
// Bp and Br, held inside windows around their values at the start of the pass and kept within a
// gap that shrinks as the known part of the structure grows.
//
// WILSON code (KSTAT(17)): 0 all free, 1 Bp held, 2 Br held, 3 and 5 (and any larger) both held,
// 4 nothing; negative: the Wilson fit only.
#pragma once

namespace tormex {

// After a pass: the Wilson fit (recycling stages up to 5, code not 4), then WIL2DI for codes 0 or
// more other than 4. The pass of a heavy-atom job over its sets (the road's heavy-atom stage, its
// sets still to be ranked) first sets the code to 0.
void SCALE7(bool heavy_atom_sets);

// The two-dimensional refinement and the checks of its result: windows of half-width
// 1 - min(PSQ, 1) around the start values, a Bp-Br gap of at most min(1.5 (1 - min(PSQ,1)), 1),
// and a new scale for values it had to move.
void WIL2DI();

}  // namespace tormex

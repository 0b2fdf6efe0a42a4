// The selection of orientation peaks: after a scan has been judged, the most significant points
// are thinned to one per neighbourhood and cut to the best; then either the search of the model
// ends with them as its final list, or a finer 4 x 4 x 4 grid is laid around each for the next
// scan.
#pragma once

#include <cstdint>

#include "runtime/process_state.hpp"

namespace tormex {

// The values the selection keeps from one call to the next.
struct SigselState {
    int32_t IRUN = 0;       // call of the current model, 1..3
    int32_t MSIGFR = 4;     // fraction in tenths handed to the point selection; rises to 5, never back
    float DELABC = 0.0f;    // grid step of the sets laid, degrees
};
TORMEX_SAVED(SigselState, sigsel_state);

// The grid step of a model's first selection: 2 degrees on the program's own scan sets, else
// 0.4 times the average C increment of the control data's sets, for every model alike.
inline constexpr float kFirstStep = 2.0f;
// The orientation program refines once more while the returned step is at least this.
inline constexpr float kRefineStep = 0.35f;

// SIGSEL: DELCX = the grid step of this call (degrees), also left in SCANDA.DELA, DELB, DELC.
// A new model (key word NRUNS 0) restarts the call count and sets NRUNS to 1. Sets DELAB, DELCA;
// rewrites the point list; on the first two calls of a model, while the step is at least 0.35,
// appends one 4 x 4 x 4 set per kept peak through STOPAR, otherwise ends the model with its
// final list: NPKS peaks (at most 53), largest significance first. Writes to lis2.
void SIGSEL(float& DELCX);

}  // namespace tormex

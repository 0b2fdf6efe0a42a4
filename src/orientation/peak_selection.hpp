// The selection of orientation peaks: after a scan has been judged, the most significant points
// are thinned to one per neighbourhood and cut to the best; then either the search of the model
// ends with them as its final list, or a finer 4 x 4 x 4 grid is laid around each for the next
// scan.
#pragma once

#include <cstdint>

namespace tormex {

struct ModelSearch;
struct OrientSettings;

// The grid step of a model's first selection: 2 degrees on the program's own scan sets, else
// 0.4 times the average C increment of the control data's sets, for every model alike.
inline constexpr float kFirstStep = 2.0f;
// The orientation program refines once more while the returned step is at least this.
inline constexpr float kRefineStep = 0.35f;

// SIGSEL: DELCX = the grid step of this call (degrees), also left in SCANDA.DELA, DELB, DELC.
// What the selection keeps between its calls is the run's (SigselState).
// A new model (the selection's NRUNS 0) restarts the call count and sets NRUNS to 1. Sets DELAB, DELCA;
// rewrites the point list; on the first two calls of a model, while the step is at least 0.35,
// appends one 4 x 4 x 4 set per kept peak through STOPAR, otherwise ends the model with its
// final list: NPKS peaks (at most 53), largest significance first. Writes to lis2.
void SIGSEL(const OrientSettings& settings, ModelSearch& work, float& DELCX);

}  // namespace tormex

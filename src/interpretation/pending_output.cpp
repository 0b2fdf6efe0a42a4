// Routines of the structure output and the R2 refinement that are not built yet: each ends the
// run through the error stop naming it. A routine leaves this file when it is built.
#include "calculation/calculation_records.hpp"
#include "interpretation/interpretation_steps.hpp"

namespace tormex {

void SCHOUT(float, float) { missing_step("The structure output (SCHOUT)", "SEARCH"); }

}  // namespace tormex

// Routines of the map interpretation that are not built yet: each ends the run through the error
// stop naming it. A routine leaves this file when it is built.
#include "calculation/calculation_records.hpp"
#include "interpretation/interpretation_steps.hpp"

namespace tormex {

void TORBON(int32_t, float&) { missing_step("The peak interpretation (TORBON)", "SEARCH"); }
void TORBF(float&) { missing_step("The Fourier-map interpretation (TORBF)", "TORBON"); }
}  // namespace tormex

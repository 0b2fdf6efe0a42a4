// Routines of the map interpretation that are not built yet: each ends the run through the error
// stop naming it. A routine leaves this file when it is built.
#include "calculation/calculation_records.hpp"
#include "interpretation/interpretation_steps.hpp"

namespace tormex {

void TORBON(int32_t, float&) { missing_step("The peak interpretation (TORBON)", "SEARCH"); }
void TORBF(float&) { missing_step("The Fourier-map interpretation (TORBF)", "TORBON"); }
void ATN2CN(const FStr<6>&, FStr<2>&, int32_t&) { missing_step("The atom-name conversion (ATN2CN)", "ATN2CN"); }
void ATN4CN(const FStr<2>&, int32_t, int32_t, FSpan<const FStr<6>>, int32_t, FStr<6>&) {
    missing_step("The atom-name conversion (ATN4CN)", "ATN4CN");
}
void ATN24X(const FStr<6>&, FSpan<const FStr<6>>, int32_t, FStr<6>&) {
    missing_step("The atom-name conversion (ATN24X)", "ATN24X");
}

}  // namespace tormex

// Routines of the geometric checks, expected peak heights and fragments that are not built yet:
// each ends the run through the error stop naming it. A routine leaves this file when it is built.
#include "calculation/calculation_records.hpp"
#include "interpretation/interpretation_steps.hpp"

namespace tormex {

void EXPEAK(int32_t, int32_t, int32_t, int32_t&) { missing_step("The expected peak heights (EXPEAK)", "TORBF"); }
void TORBB() { missing_step("The geometry check (TORBB)", "TORBON"); }
void TORBD() { missing_step("The difference-map interpretation (TORBD)", "TORBON"); }
void TORBP() { missing_step("The Patterson-map interpretation (TORBP)", "TORBON"); }
// The reset at the start of a peak search has nothing to reset while the check is not built.
void GEOFOB(int32_t KEYGEO, int32_t, float) {
    if (KEYGEO != 0) missing_step("The geometric figure of badness (GEOFOB)", "SCHOUT");
}
void CLSTRS() { missing_step("The fragment clustering (CLSTRS)", "SEARCH"); }
void PICTUR(int32_t) { missing_step("The pictures of fragments (PICTUR)", "SEARCH"); }
int32_t JSYMM(int32_t, int32_t, int32_t, FSpan<int32_t>, FSpan<float>, FSpan<float>) {
    missing_step("The symmetry image of an atom (JSYMM)", "JSYMM");
}
void EIGEN(FSpan2<float>, FSpan2<float>, FSpan<int32_t>) { missing_step("The eigenvalues (EIGEN)", "EIGEN"); }

}  // namespace tormex

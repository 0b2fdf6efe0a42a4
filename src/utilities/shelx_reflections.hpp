// The SHELX reflection file ccode.hkl (h, k, l, F squared, sigma of F squared) from the
// program's own reflection file of amplitudes (FREFB, FREFC, FREFA or FREF, the first found).
#pragma once

#include <cstdint>
#include <string>

namespace tormex {

void FR2HKL();

// F squared and its standard deviation from F and sigma(F); JC 2 marks a reflection whose
// sigma is taken as at least F / 6.
void shelx_intensity(float F, float SIGF, int32_t JC, float& F2, float& SIGF2);

// A value in the 8 columns of a SHELX reflection record: two decimals, fewer when the value
// needs the room (a reader of the record takes the written point); empty when it cannot fit.
std::string shelx_intensity_field(float v);

}  // namespace tormex

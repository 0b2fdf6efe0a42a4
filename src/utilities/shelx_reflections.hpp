// The SHELX reflection file ccode.hkl (h, k, l, F squared, sigma of F squared) from the
// program's own reflection file of amplitudes (FREFB, FREFC, FREFA or FREF, the first found).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tormex {

void FR2HKL();

// The reflections of one pass of the reflection reader as the records of a SHELX reflection file,
// then the end record 0 0 0. A record of SHELX layout (a SHELX file, the SHELX records a CIF holds)
// is kept as it was read, its indices, values and batch number, and an index matrix is left to
// the HKLF record (shelx_hklf_record_of_pass names the code and matrix). Other reflections become
// records of F squared (HKLF 4): h, k, l (3I4), F squared and its sigma (2F8), the values a CIF
// gives F squared as read (negative ones kept), amplitudes squared as FR2HKL squares them. A value
// or an index that does not fit its field ends the run.
std::vector<std::string> shelx_records_of_reflections();

// F squared and its standard deviation from F and sigma(F); JC 2 marks a reflection whose
// sigma is taken as at least F / 6.
void shelx_intensity(float F, float SIGF, int32_t JC, float& F2, float& SIGF2);

// A value in the 8 columns of a SHELX reflection record: two decimals, fewer when the value
// needs the room (a reader of the record takes the written point); empty when it cannot fit.
std::string shelx_intensity_field(float v);

}  // namespace tormex

// Sharpened Patterson coefficients (option 4 of the calculation chain) and the Patterson
// constants that the Patterson, orientation and translation programs take from the same data.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The Patterson constants of the last option-4 pass; they live for the whole process.
struct SingpRecord {
    float SINGPK = 0.0f;    // averaged single peak maximum
    float ORIGIN = 0.0f;    // origin peak height
    FArray<float, 8> PATP;  // smoothed profile at 0.1 .. 0.8 Angstrom, the centre being 1
};
TORMEX_SAVED(SingpRecord, SINGP);

// The sharpening factor (0.2 + s)^2 exp(BPATT s2) of a reflection at s = sin(theta)/lambda.
float patterson_sharpening(float BPATT, float s, float s2);

// The coefficient of one reflection (sub-option 0 removes the origin peak): the sharpened
// intensity g X^2, less g ALATT SUMF2R exp(-2 BOV s2) with origin removal. Signed.
float patterson_coefficient(int32_t KEYDS, float g, float X, float ALATT, float SUMF2R, float BOV, float s2);

// The sharpening B: BOV, or BP when the B of the known part is not the default 2.0.
float patterson_b(float BOV, float BP);

// Smooths the observed profile in place so that it falls outwards by at least 4 to 16 percent a
// step.
void smooth_profile(FArray<float, 8>& PATP);

// KEY -1 start of the pass, 0 one reflection, > 0 end of the pass.
void DIPATT(int32_t KEY);

struct DipattState {
    float BPATT = 0.0f;
    FArray<float, 11> PATX;
    FArray<int32_t, 2> NNNN;
    float DEL10 = 10.0f;
    int32_t NPP = 1;
};
TORMEX_SAVED(DipattState, dipatt_state);

}  // namespace tormex

// Agreement of a structure-factor pass: the conventional R on amplitudes and R2 on squared
// normalised amplitudes in two normalisations (fj: the model's share of the scattering power at
// each reflection's resolution; Zj: its share at zero angle), each with the value expected for a
// correct but incomplete model. A pass is RINI, R2CALC per reflection, RPR.
#pragma once

#include <cstdint>
#include <string>

namespace tormex {

// The sums of one pass, kept by the caller. After RPR: RNUM = R, RNM2XF = R2 (fj), RNM2EF its
// estimate, RNM2XZ = R2 (Zj), RNM2EZ its estimate.
struct R2Sums {
    float RNUM = 0.0f;
    float RDEN = 0.0f;
    float RNM2XF = 0.0f;
    float RDN2XF = 0.0f;
    float RNM2EF = 0.0f;
    float RDN2EF = 0.0f;
    float RNM2XZ = 0.0f;
    float RDN2XZ = 0.0f;
    float RNM2EZ = 0.0f;
    float RDN2EZ = 0.0f;
    float C1 = 0.0f;
    float C2 = 0.0f;
    int32_t NUSED = 0;       // reflections added
    bool available = false;  // after RPR: the values are defined (not an empty pass or model)
};

// Value that stands in XDATX for an R or R2 that is not available: above every limit the
// recycling compares with, and never a NaN.
inline constexpr float kRNotAvailable = 9.99f;

// Clears the sums; C1 = 4, C2 = 2 for ICENT 1, else 6 and 3.
void RINI(R2Sums& S, int32_t ICENT);

// Adds the reflection held in FCALCA (FOBS, FP, ISS) with the tables at ISS.
void R2CALC(R2Sums& S);

// Turns the sums into the values, stores R1X and R2EX in XDATX and prints unless SWITCH(27) is
// set. A pass without reflections or without a model scattering anything has no values: they
// read kRNotAvailable and a line says so.
void RPR(R2Sums& S);

// The 72-column cycle line: cycle, then the deleted count (KEYS2 > 0) or the atom count with the
// estimate, then R2; the estimate blanked when R2 is below 0.0495. A figure too large for its
// field (a model on a wrong scale) reads ">99.99", one that is not a number "n/a".
std::string cycle_line(int32_t NRECYR, int32_t KEYS2, int32_t NAT, float R2E, float R2);

}  // namespace tormex

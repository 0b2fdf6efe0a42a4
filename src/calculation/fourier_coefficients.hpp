// Fourier coefficients of the next electron-density map (options 2 and 3 of the calculation
// chain), appended to the coefficient file binfft.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Mixing weights of the Sim-weighted, the 2Fo-Fc and the observed-amplitude terms for the
// scattering fraction p of the known part (their sum is 1).
struct MixingWeights {
    float WFIND = 1.0f;
    float WF2 = 0.0f;
    float WF3 = 0.0f;
};
MixingWeights mixing_weights(float p);

// The sharpening exponent for data of resolution STLMAX with the B of the missing part.
float fourier_sharpening(float STLMAX, float BR);

// The reliability ramp and the sigma corrections of one reflection.
struct Reliability {
    float WXY = 0.0f;
    float WX = 0.0f;
    float WXDX = 0.0f;
    float WXDY = 0.0f;
};
Reliability reliability(float X, float Y, float s, float p, float D123, float X123);

// The kinds of coefficient (the sub-options of option 3; option 2 without a refined phase is the
// mixed kind).
enum class CoefficientKind { Mixed, Sim, Observed, Difference, TwoFoFc, Calculated };
CoefficientKind coefficient_kind(int32_t KEYD, int32_t KEYDS);

// Everything one unrefined coefficient depends on.
struct CoefficientTerms {
    float X = 0.0f, Y = 0.0f, s = 0.0f, p = 0.0f;
    float E1 = 0.0f, E2 = 0.0f;
    int32_t ITP = 0;
    float PHIP = 0.0f;
    MixingWeights w;
    float D123 = 0.2f, X123 = 0.4f;
    bool late_cycle = false;  // the late-cycle rule of a nearly complete structure applies
};
struct Coefficient {
    float EF = 0.0f;     // amplitude before sharpening, never negative
    float PHAMP = 0.0f;  // phase, degrees
};
Coefficient unrefined_coefficient(CoefficientKind kind, const CoefficientTerms& t);

// The vector sum of the known part and the weighted missing part with the refined phase.
Coefficient refined_coefficient(float Y, float PHIP, float Z, float EL, float WL, float PL);

// Whether the late-cycle rule holds for this cycle and model.
bool late_cycle_rule(float p, int32_t NRECYR, int32_t NAT, int32_t NATL);

// KEY -1 start of the pass, 0 one reflection, > 0 end of the pass.
void DIFFT(int32_t KEY);

struct DifftState {
    FArray<int32_t, 3> NNNN;
    bool LOGDUA = false;
    bool LOGDIF = false;
    float SHARP = 0.0f;
    MixingWeights w;
    float D123 = 0.0f;
    float X123 = 0.0f;
    int32_t NPP = 1;
};
TORMEX_SAVED(DifftState, difft_state);

}  // namespace tormex

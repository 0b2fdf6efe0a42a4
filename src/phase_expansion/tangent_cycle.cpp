#include "phase_expansion/tangent_cycle.hpp"

#include <cmath>
#include <cstdlib>

#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {
// Degrees per radian of the tangent refinement.
constexpr float kDegreesPerRadian = 57.29f;
}  // namespace

void PHDIF(int32_t IPHS, int32_t IP, int32_t& IDIF, int32_t& IDABS) {
    int32_t d = IPHS - IP;
    if (d < -179) d += 360;
    if (d > 180) d -= 360;
    IDIF = d;
    IDABS = std::abs(d);
}

float old_weight(int32_t word2, int32_t word7) {
    if (word7 == 0) return 0.0f;
    const float EOLD = static_cast<float>(word7) / 100.0f;
    return (static_cast<float>(word2) / 100.0f) / EOLD;
}

TangentEstimate tangent_estimate(int32_t A, int32_t B, int32_t F, float EOLD, float E000R) {
    TangentEstimate t;
    t.AEE = static_cast<float>(A) * EOLD / 10.0f;
    t.BEE = static_cast<float>(B) * EOLD / 10.0f;
    t.FEE = static_cast<float>(F) * EOLD / 10.0f;
    t.EEE = std::sqrt(t.AEE * t.AEE + t.BEE * t.BEE);
    const float th = std::tanh(t.EEE / E000R);
    t.WS = th * th;
    return t;
}

int32_t tangent_phase(float AEE, float BEE) {
    float PHS = std::atan2(BEE, AEE) * kDegreesPerRadian;
    if (PHS < 0.0f) PHS += 360.0f;
    return INT(PHS + 0.5f);
}

}  // namespace tormex

#include "reflections/phase_weight.hpp"

#include <cmath>

namespace tormex {

void W1PROB(int32_t ITYP, float& A, float& B, float& PROB) {
    if (B > 6.0f) B = 6.0f;
    if (A < 0.0f) {
        PROB = 1.0f;
        A = -A;
        if (A > 4.0f) A = 4.0f;
        return;
    }
    if (A > 4.0f) {
        A = 4.0f;
        B = 4.0f;
        PROB = 0.5f;
        return;
    }
    float R1 = 0.0f;
    float R2 = 0.0f;
    if (ITYP >= 1) {
        R1 = std::exp(-A * A / 2.0f);
        R2 = R1 + std::exp(-B * B / 2.0f);
    } else {
        R1 = A * std::exp(-A * A);
        R2 = R1 + B * std::exp(-B * B);
    }
    // Both amplitudes zero in an acentric reflection: neither is more likely than the other.
    PROB = R2 != 0.0f ? R1 / R2 : 0.5f;
}

}  // namespace tormex

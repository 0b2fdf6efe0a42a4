#include "phase_expansion/reference_phase.hpp"

#include <algorithm>
#include <cmath>

#include "phase_expansion/phase_difference.hpp"
#include "runtime/angles.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

float cos_degrees(int32_t degrees) { return std::cos(static_cast<float>(degrees) / kTangentDegreesPerRadian); }

float weight_of(float reliability, float E000R) {
    // A scale of 0 (never set) counts every reliable estimate as certain rather than giving NaN.
    if (E000R <= 0.0f) return reliability > 0.0f ? 1.0f : 0.0f;
    const float t = std::tanh(reliability / E000R);
    return t * t;
}

}  // namespace

void reconcile_phase(EpwcoRecord& R, float E000R) {
    int32_t IDIF = 0;
    int32_t IDABS = 0;
    PHDIF(R.IPHS, R.IP1, IDIF, IDABS);
    const bool general = R.IT == 1;
    if (R.IREST >= 100 && !general) {
        // Special reflection: IP1 or IP1 + 180, by the estimate projected on that axis.
        R.EEE = std::fabs(R.EEE * cos_degrees(IDIF));
        R.WS = weight_of(R.EEE, E000R);
        IDIF = 0;
        if (R.EEE >= 0.01f && R.WS >= R.W1 && IDABS >= 90) {
            IDIF = 180;
            R.EL = R.E2;
        }
    } else if (R.IREST >= 100) {
        // General reflection: toward the estimate, in the ratio of the weights when it is weaker.
        if (IDIF != 0) {
            if (R.W1 >= 0.1f && R.WS < R.W1) {
                IDIF = INT(static_cast<float>(IDIF) * R.WS / R.W1 + 0.5f);
            }
            const float COSD = (R.E2 - R.E1) * cos_degrees(IDIF);
            R.EL = 0.5f * std::fabs(COSD - std::sqrt(COSD * COSD + 4.0f * R.E1 * R.E2));
        }
    } else if (general) {
        // Restricted phase: never beyond IP1 +- IREST.
        if (IDABS >= R.IREST) {
            IDIF = IDIF >= 0 ? R.IREST : -R.IREST;
            R.EEE = std::fabs(R.EEE * cos_degrees(IDABS - R.IREST));
            R.WS = weight_of(R.EEE, E000R);
            if (R.EEE < 0.01f || R.WS < R.W1) {
                IDIF = 0;
            } else {
                R.EL = std::sqrt(R.E1 * R.E2);
            }
        } else {
            if (IDIF == 0) return;
            if (R.WS < R.W1) {
                IDIF = 0;
            } else {
                const float COSD = (R.E1 + R.E2) * cos_degrees(IDIF);
                // Positive inside the allowed range; held at 0 so that no NaN can reach a phase.
                const float root = std::sqrt(std::max(0.0f, COSD * COSD - 4.0f * R.E1 * R.E2));
                R.EL = 0.5f * std::fabs(COSD - root);
            }
        }
    } else {
        IDIF = 0;  // restricted and special: the partial-structure phase stands
    }
    int32_t phase = R.IP1 + IDIF;
    if (phase >= 360) phase -= 360;
    if (phase < 0) phase += 360;
    R.IPHS = phase;
}

}  // namespace tormex

// Reconciling a new phase estimate with the phase the partial structure gives: the estimate is
// kept within what the partial structure allows for the reflection (a special reflection takes
// IP1 or IP1 + 180; a restricted phase stays within IP1 +- IREST; a general one moves from IP1
// toward the estimate by the ratio of the weights), and the E value of the chosen phase follows.
#pragma once

#include <cstdint>


namespace tormex {

// Inputs and results of EPW; the caller makes one for its pass over the reflections and fills the
// inputs before every call.
struct EpwcoRecord {
    int32_t IP1 = 0;    // in: partial-structure phase, whole degrees
    int32_t IPHS = 0;   // in: the estimate, 0..360; out: the phase to use, 0..359
    int32_t IREST = 0;  // in: restriction angle; 100 or more means none
    int32_t IT = 0;     // in: 1 general reflection, anything else special (IP1 or IP1 + 180)
    float W1 = 0.0f;    // in: weight of the partial-structure phase
    float WS = 0.0f;    // in/out: weight of the estimate, tanh(EEE/E000R)**2
    float E1 = 0.0f;    // in: E when the phase is IP1
    float E2 = 0.0f;    // in: E when the phase is IP1 + 180
    float EL = 0.0f;    // in/out: E of the chosen phase (set where the phase leaves IP1)
    float EEE = 0.0f;   // in/out: reliability of the estimate, projected where that applies
};

// The rule on R with the reliability scale E000R (a weight is tanh(reliability/E000R)**2).
void reconcile_phase(EpwcoRecord& R, float E000R);

}  // namespace tormex

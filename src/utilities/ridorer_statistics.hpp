// The statistics and the decision of the Ridorer analysis (RIDORX): groups of the pairs by |dFc|,
// the cut of dFo and the clip of Bt, Table 517.1, the slope of dFo on dFc, the group table and the
// unweighted coefficients; then Tables 517.2 to 517.4, the coefficient of the strongest pairs with
// its probability, its Flack-type value and the decision, which inverts the model (INVERT) when
// the data say that it has the wrong hand.
#pragma once

#include <cstdint>

#include "kernel/farray.hpp"

namespace tormex {

// Works on the pair table of RIDORR (ridorer.hpp), which FCALCB has filled.
void RIDORX();

// The weighted Ridorer coefficient of a set of pairs from its sums SP (of Bt), SQ (of |Bt|) and SR
// (of w dFc^2): B = SP/SQ and sig(B) = (1 - |B|) sqrt(SR) / SQ.
struct RidorerCoefficient {
    float B = 0.0f;
    float SIG = 0.0f;
};
RidorerCoefficient ridorer_coefficient(float SP, float SQ, float SR);

// The probability of the sign of B for the ratio B/s: 0.5 + 0.5 erf(0.707107 |ratio|), erf from
// the table of ERFU.
float ridorer_probability(float ratio);

// The batches of Table 517.4 for N pairs: their number (1..5); SIZE(j) and END(j) for each. At
// most the 230 strongest pairs enter.
int32_t ridorer_batch_plan(int32_t N, FSpan<int32_t> SIZE, FSpan<int32_t> END);

// What the coefficient of the strongest pairs decides: the texts shown and whether INVERT runs.
enum class RidorerVerdict {
    AgreesSure,      // P >= 0.999, B > 0
    InvertSure,      // P >= 0.999, B <= 0: inverted
    AgreesInspect,   // P < 0.999, B > 0
    InvertAnyhow,    // 0.95 < P < 0.999, B <= 0: inverted
    InvertAdvised,   // P <= 0.95, B <= 0: not inverted
};
RidorerVerdict ridorer_verdict(float B, float P);

}  // namespace tormex

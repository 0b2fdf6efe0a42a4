// The statistics and the decision of the Ridorer analysis (RIDORX): groups of the pairs by |dFc|,
// the cut of dFo and the clip of Bt, Table 517.1, the slope of dFo on dFc, the group table and the
// unweighted coefficients; then Tables 517.2 to 517.4, the coefficient of the strongest pairs with
// its probability, its Flack-type value and the decision, which inverts the model (INVERT) when
// the data say that it has the wrong hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/farray.hpp"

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

// The smallest s.u. of F that a set of pairs can give, whatever their observed differences, from
// SR, the sum of w dFc^2 over the set: 1/(2 sqrt(SR)) (1 when SR is not positive).
float ridorer_signal_su(float SR);

// The Flack-type value of a coefficient: F = (1 - B)/2, so F = 0 when every pair agrees with the
// model's hand and F = 1 when every pair says the other hand. Its s.u. is sig(B)/2, but never
// below SFSIG, the s.u. the pairs' signal allows (ridorer_signal_su): sig(B) takes the observed
// differences for signal and shrinks to 0 as every sign agrees, however weak the calculated
// differences (a heavy-atom structure gave F = 0.995(0.000)).
struct RidorerFlack {
    float F = 0.5f;
    float SF = 0.0f;
};
RidorerFlack ridorer_flack(float B, float SIG, float SFSIG);

// What the coefficient of the strongest pairs decides, from F and its s.u. as ridorer_flack gives
// them (the figures shown beside the decision): the texts shown and whether INVERT runs.
enum class RidorerVerdict {
    AgreesSure,          // P >= 0.999, B > 0, F clearly near 0
    InvertSure,          // P >= 0.999, B <= 0, F clearly near 1: inverted
    AgreesInspect,       // B > 0, F near 0, weaker evidence
    InvertAnyhow,        // P > 0.95, B <= 0, F near 1, weaker evidence: inverted
    InvertAdvised,       // P <= 0.95, B <= 0, F near 1: not inverted
    UndeterminedSignal,  // the calculated differences are too small for their errors
    UndeterminedMixed,   // F is not clearly near 0 or 1
};
// B, sig(B) and P of the strongest pairs; SFSIG = ridorer_signal_su of the same pairs.
RidorerVerdict ridorer_verdict(float B, float SIG, float P, float SFSIG);

// The screen lines of a verdict, the empty ones included (SFSIG as above), and whether it inverts
// the model after them.
std::vector<std::string> ridorer_verdict_text(RidorerVerdict v, float SFSIG);
bool ridorer_verdict_inverts(RidorerVerdict v);

}  // namespace tormex

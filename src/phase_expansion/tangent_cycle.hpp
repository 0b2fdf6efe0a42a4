// One cycle of the tangent refinement, STARTS.
//
// STARTS walks the reflection table in step with the origin-fixation file BINDOP: it turns the
// triplet sums of every record into the tangent phase, its reliability alpha and weight, corrects
// the phase of a general reflection against large shifts and against a drift towards the real
// axis, lets the reference-phase rule EPW decide the final phase, writes the new state back,
// clears the sums, collects the basic set of the next cycle in the working list and reports the
// cycle's statistics. The arithmetic of one reflection is in the small functions below, which the
// routine feeds from the table.
#pragma once

#include <cstdint>

#include "runtime/angles.hpp"

namespace tormex {

struct DiftaRecord;
struct GelmorSettings;
struct WordClampCount;

// The old weight of a record, (word 2 / 100) / (word 7 / 100); 0 when the stored E is 0.
float old_weight(int32_t word2, int32_t word7);

// The tangent formula for one reflection from its triplet sums A, B, F (ten times the sums of
// E W E W cos, sin and 1) and its old E: the sums scaled by E, alpha = sqrt(AEE^2 + BEE^2) and
// the weight tanh(alpha / E000R)^2.
struct TangentEstimate {
    float AEE = 0.0f;
    float BEE = 0.0f;
    float FEE = 0.0f;
    float EEE = 0.0f;
    float WS = 0.0f;
};
TangentEstimate tangent_estimate(int32_t A, int32_t B, int32_t F, float EOLD, float E000R);

// The whole-degree tangent phase, 0..360: atan2(BEE, AEE) x 57.29, plus 360 when negative,
// rounded by adding 0.5 and truncating.
int32_t tangent_phase(float AEE, float BEE);

// The running deviation sums of the counter-measure against the pseudo-centre, over one cycle.
struct AxisDeviationSums {
    int32_t IIASUM = 0;  // distances of the old phases from the axis
    int32_t IISSUM = 0;  // distances of the new phases from the axis
    int32_t IIASN = 0;   // reflections counted
};

// The corrections of the tangent phase IPHS of a general reflection with old phase IPHO and old
// weight WOLD (at least 0.1), in their order: the axis crossing and the counter-measure only when
// IDC3 /= 1, the shift limit only when PSQ < 0.2. An axis crossing farther than 30 degrees from
// the axis leaves the phase as it is and skips the rest. Gives the phase to hand to EPW.
int32_t correct_general_phase(int32_t IPHS, int32_t IPHO, float WOLD, float PSQ, int32_t IDC3,
                              AxisDeviationSums& sums);

// One tangent cycle over the table: refines the phases of cycle ICYC - 1 and builds the basic
// set of cycle ICYC; ICYC = DIFTA.NC is the closing call, which leaves the reference phase and the
// restriction limit in words 4 and 5 of every record for the final table.
// The settings read (BINDOP on its unit read from the start); the table and the count of clamped
// words written.
void STARTS(const GelmorSettings& settings, DiftaRecord& DIFTA, WordClampCount& clamps, int32_t ICYC);

}  // namespace tormex

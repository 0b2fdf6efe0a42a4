// Normalised difference data of a structure-factor pass: the per-reflection amplitudes and phases
// of the missing part (DIDUAL), the statistics of the pass (DIRESC) and the list of reflections
// that should be weak (E1WEAK, the file e100).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The arithmetic of one reflection: from the scaled observed amplitude X (already raised to
// 0.0001 x SCALE when tiny), the known part's amplitude Y and phase PHIP (degrees, after the
// phase-restriction snap), the expected amplitude Z of the missing part, the weakness code and
// the phase restriction.
struct DifferenceInput {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 1.0f;
    float PHIP = 0.0f;
    int32_t JCODE = 1;
    int32_t ITP = 0;
};
struct DifferenceValues {
    float E1 = 0.0f;      // after the probability adjustment
    float E2 = 0.0f;
    float E1STAT = 0.0f;  // |(X - Y) / Z|, at most 4
    float P1 = 0.0f;
    float P2 = 0.0f;
    float P = 0.0f;
    float W1 = 0.0f;
    bool turned = false;  // the difference was negative: P1 is PHIP turned by 180 degrees
};
DifferenceValues difference_values(const DifferenceInput& in);

// The phase of a restricted reflection: DEG(ITP), or DEG(ITP) + 180 when PHIP lies more than 90
// whole degrees from it.
float restricted_phase(int32_t ITP, float PHIP);

// The acceptance limit of the phase expansion for a store of NREFL reflections.
float e1_minimum(int32_t NREFL);

// The weak-reflection table: the (at most) 100 candidates with the smallest sums inside an index
// box; slot 100 holds the smallest sum, the occupied slots IE1..100 descend in sum towards 100.
struct WeakList {
    FArray<float, 4, 100> DATE1;
    int32_t IE1 = 101;
    FArray<float, 3> HKLME1;
    void start(FSpan<const float> box);
    void offer(FSpan<const float> HKL, float ESUM);
    int32_t count() const { return 101 - IE1; }
};
TORMEX_SAVED(WeakList, e1weak_table);

// KEYE1 > 0 start (HKL the index box), 0 one candidate, < 0 write the list to e100 (open on
// IFILE(10), its header already written) and to the auxiliary listing.
void E1WEAK(int32_t KEYE1, FSpan<const float> HKL, float ESUM);

// KEY -1 start of the pass, 0 one reflection, 1 end of the pass.
void DIDUAL(int32_t KEY);

// The statistics of a closed pass; PSQ the scattering fraction the pass used.
void DIRESC(float PSQ);

// The values DIDUAL keeps between the calls of one pass (ESUMMI 0.5 in a fresh process).
struct DidualState {
    float E1MIN = 0.0f;
    float ESUMMI = 0.5f;
    int32_t NPP = 1;
    float PSQX = 0.0f;
    float HMUL = 1.0f;
    int32_t NR1 = 0;
    int32_t NE1ALL = 0;
    int32_t NSP = 0;
    int32_t NGN = 0;
    int32_t NSPLE = 0;
    int32_t NGNLE = 0;
    float E2ALE = 0.0f;
    float E2CLE = 0.0f;
    FArray<float, 3> HKLMA;
    FArray<float, 3> HKLMI;
    float HKMAX = 0.0f;
    int32_t IEPS = 1;
};
TORMEX_SAVED(DidualState, didual_state);

}  // namespace tormex

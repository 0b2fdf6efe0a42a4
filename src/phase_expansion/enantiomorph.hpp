// Enantiomorph discrimination, DCMAIN: the step of a run whose partial structure is centrosymmetric
// about a point of a noncentrosymmetric cell (IDC = 1), so that its phases cannot tell the two
// hands apart.
//
// From the triplet sums the starting set gives every reflection (GENER), DCMAIN forms the
// discriminator C = E1 * Q * (S - |A + iB|) / 10 with Q = S / |A + iB| (at most 5): large where the
// triplet indications cancel, small where they agree. Reflections with a small C, a high weight and
// a high E1 keep their numeric phase and become the new basic set; up to 25 poorly phased
// reflections ranked by C * E1 (or by E1 / W1**2 when the means say the formula does not hold,
// IDC3 = 3) are offered to DACAS until ten symbols are assigned.
//
// Record words after DCMAIN: 2 negated for the new basic set (and the symbols), 4 the weight code
// 1000 * W1, 5 the discriminator code (trunc(C + 0.5) for C >= 1, -IT for a special reflection,
// else 0), 6 zero except for the symbols.
#pragma once

#include <cstdint>

#include "phase_expansion/primary_choices.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kEnantCandidates = 25;  // length of the candidate lists CC/ICC and IB
inline constexpr int32_t kEnantMinFallback = 15;  // fallback candidates that need no second attempt

// The ranked candidate list: values in descending order with the record bases of their
// reflections; a value equal to one already listed goes behind it, and with the list full the
// last entry drops out. Shared by the C * E1 ranking (reals) and the E1 / W1**2 fallback (ints).
template <typename V>
struct RankedCandidates {
    FArray<V, kEnantCandidates> value;
    FArray<int32_t, kEnantCandidates> base;
    int32_t filled = 0;  // entries in use, at most 25

    // Enters v for record base K when it beats the last slot (v > value(25)); returns whether it
    // was entered.
    bool offer(V v, int32_t K) {
        if (!(v > value(kEnantCandidates))) return false;
        int32_t j = kEnantCandidates;
        while (j > 1 && value(j - 1) < v) {
            value(j) = value(j - 1);
            base(j) = base(j - 1);
            --j;
        }
        value(j) = v;
        base(j) = K;
        if (filled < kEnantCandidates) ++filled;
        return true;
    }
};

// Discriminator C of one reflection from its triplet sums A, B, S (as stored, units of 0.1) and
// its E1: C = E1 * Q * (S - EEE) / 10 with EEE = max(1, sqrt(A**2 + B**2)) and Q = min(5, S / EEE).
float enantiomorph_discriminator(float E1, float AEE, float BEE, float SEE);

// Fallback ranking value of a reflection: (word 7 * 100000) / max(word 4, 10)**2 in 32 bits.
int32_t fallback_rank(int32_t weight_code, int32_t e1_code);

// Receives, one at a time in rank order, the discrimination reflections offered as symbols (the
// record base K); DCMAIN passes DACAS, which counts DIFTB.JSYMB up for each one it accepts.
using SymbolOffer = void (*)(int32_t K, SymbolChoice parts);

// DCMAIN with the offers going to `offer`, which is handed the parts of the symbol choice.
void discriminate_enantiomorph(SymbolOffer offer, SymbolChoice parts);

// The step itself: reads DIFTA, DIFTB.MAXA4N and BINDOP; writes the record words, the working list
// (new basic set, then the symbols through DACAS), ISTO4, IDC3, DIFTB.ISTA4, ISTO5 and JSYMB, and
// the listing. Ends the run through the error stop 422 when no discrimination reflection is found.
void DCMAIN(SymbolChoice parts);

}  // namespace tormex

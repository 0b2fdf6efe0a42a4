// Moving the origin of the phase expansion onto a centre of symmetry of the partial structure.
//
// The new origin lies at TO in the old coordinates (x' = x - TO). PSEUDO rewrites the translations
// of the stored space-group operators for it; ORSHIF converts the phases of one reflection.
//
// The translations of CRYSA are shared with the programs that run after the phase expansion in the
// same process, so the forward shift keeps a copy of them and the shift back restores that copy
// bit for bit instead of relying on the arithmetic inverse (single precision does not give the old
// values back exactly): shift_operators_to and shift_operators_back are the pair the stages call.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// The phases after a conversion; the ones that were not converted come back as they were passed.
struct ShiftedPhases {
    float P1 = 0.0f;
    float P2 = 0.0f;
    float PL = 0.0f;
};

// Phases of reflection HKL (h, k, l as reals) referred to the origin at TO: phi - 360 (h.TO)
// folded into [0, 360) for inputs in [0, 360). KORIS = 1 converts P1 and P2, any other value PL;
// the phases are passed by value, so constants may be passed for those not converted.
ShiftedPhases ORSHIF(FSpan<const float> HKL, FSpan<const float> TO, float P1, float P2, float PL,
                     int32_t KORIS);

// T' = T + R TO - TO for the stored operators 1..NSYMM of CRYSA (only operator 1 when the run
// treats the data as expanded to P1); the result is not reduced modulo 1.
void PSEUDO(FSpan<const float> TO, bool treat_as_p1);

// The translations of CRYSA as they were before the forward shift; the run that shifts keeps it.
struct SavedTranslations {
    bool held = false;
    FArray<float, 3, 24> TSYMM;
};

// Forward shift: keeps a copy of CRYSA.TSYMM in saved, then PSEUDO(TO, treat_as_p1).
void shift_operators_to(SavedTranslations& saved, FSpan<const float> TO, bool treat_as_p1);

// Shift back (TO is the negated vector the caller now works with): restores the copy that
// shift_operators_to kept in saved and drops it; without a copy, PSEUDO(TO, treat_as_p1).
void shift_operators_back(SavedTranslations& saved, FSpan<const float> TO, bool treat_as_p1);

}  // namespace tormex

// Moving the origin of the phase expansion onto a centre of symmetry of the partial structure.
//
// The new origin lies at TO in the old coordinates (x' = x - TO). PSEUDO rewrites the translations
// of the stored space-group operators for it; ORSHIF converts the phases of one reflection.
//
// The shift works on the run's copy of the crystal data. The forward shift keeps a copy of the
// translations and the shift back restores that copy bit for bit instead of relying on the
// arithmetic inverse (single precision does not give the old values back exactly):
// shift_operators_to and shift_operators_back are the pair the stages call.
#pragma once

#include <cstdint>

#include "kernel/crystal_data_record.hpp"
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

// T' = T + R TO - TO for the stored operators 1..NSYMM of the crystal data (only operator 1 when
// the run treats the data as expanded to P1); the result is not reduced modulo 1.
void PSEUDO(CrysaRecord& crystal, FSpan<const float> TO, bool treat_as_p1);

// The translations of the crystal data as they were before the forward shift; the run that shifts
// keeps it.
struct SavedTranslations {
    bool held = false;
    FArray<float, 3, 24> TSYMM;
};

// Forward shift: keeps a copy of crystal.TSYMM in saved, then PSEUDO(crystal, TO, treat_as_p1).
void shift_operators_to(CrysaRecord& crystal, SavedTranslations& saved, FSpan<const float> TO, bool treat_as_p1);

// Shift back (TO is the negated vector the caller now works with): restores the copy that
// shift_operators_to kept in saved and drops it; without a copy, PSEUDO(crystal, TO, treat_as_p1).
void shift_operators_back(CrysaRecord& crystal, SavedTranslations& saved, FSpan<const float> TO, bool treat_as_p1);

}  // namespace tormex

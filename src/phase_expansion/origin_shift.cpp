/*
 * Refers reflection phases to a new origin by subtracting 360 h.TO, and rewrites or restores the
 * operator translations to match. The forward shift leaves its copy in saved and the next shift
 * back uses it up, so the two are called in pairs.
 */
#include "phase_expansion/origin_shift.hpp"

#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// A phase less the shift, brought back into [0, 360) by one turn.
float less_shift(float phase, float PHT) {
    float p = phase - PHT;
    if (p < 0.0f) p += 360.0f;
    return p;
}

}  // namespace

ShiftedPhases ORSHIF(FSpan<const float> HKL, FSpan<const float> TO, float P1, float P2, float PL,
                     int32_t KORIS) {
    float PHT = HKL(1) * TO(1);
    PHT += HKL(2) * TO(2);
    PHT += HKL(3) * TO(3);
    // AINT drops whole turns but keeps the sign: h.TO = -1.25 leaves -0.25, that is -90, raised to
    // 270 below. With PHT in [0, 360), less_shift needs only one turn.
    PHT = (PHT - AINT(PHT)) * 360.0f;
    if (PHT < 0.0f) PHT += 360.0f;
    ShiftedPhases out{P1, P2, PL};
    if (KORIS == 1) {
        out.P1 = less_shift(P1, PHT);
        out.P2 = less_shift(P2, PHT);
    } else {
        out.PL = less_shift(PL, PHT);
    }
    return out;
}

void PSEUDO(CrysaRecord& crystal, FSpan<const float> TO, bool treat_as_p1) {
    const int32_t NNSYMM = treat_as_p1 ? 1 : crystal.NSYMM;
    for (int32_t k = 1; k <= NNSYMM; ++k) {
        for (int i = 1; i <= 3; ++i) {
            float TMA = static_cast<float>(crystal.IRSYMM(i, 1, k)) * TO(1);
            TMA += static_cast<float>(crystal.IRSYMM(i, 2, k)) * TO(2);
            TMA += static_cast<float>(crystal.IRSYMM(i, 3, k)) * TO(3);
            crystal.TSYMM(i, k) = crystal.TSYMM(i, k) + TMA - TO(i);
        }
    }
}

void shift_operators_to(CrysaRecord& crystal, SavedTranslations& saved, FSpan<const float> TO, bool treat_as_p1) {
    // Copied first, because PSEUDO overwrites TSYMM in place.
    saved.TSYMM = crystal.TSYMM;
    saved.held = true;
    PSEUDO(crystal, TO, treat_as_p1);
}

void shift_operators_back(CrysaRecord& crystal, SavedTranslations& saved, FSpan<const float> TO, bool treat_as_p1) {
    if (!saved.held) {
        // With TO negated by the caller, the same formula undoes the shift, though only to
        // rounding.
        PSEUDO(crystal, TO, treat_as_p1);
        return;
    }
    crystal.TSYMM = saved.TSYMM;
    saved.held = false;
}

}  // namespace tormex

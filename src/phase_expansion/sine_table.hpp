// The phase sine table: sines of whole degrees as scaled 16-bit integers, and the eight phase
// shifts that a symmetry operation can add to a phase, indexed by the phase-shift code.
//
// Reading rule: for a phase phi in 1..360 (0 carried as 360), sin(phi) = ISCT(phi)/1000 and
// cos(phi) = ISCT(450 - phi)/1000; the table runs to 450 so that no cosine index needs a fold.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// A table of constants that QM38 fills alike in every run, so it may stay process state.
struct SincosRecord {
    FArray<int32_t, 8> IDEG;   // shift of codes 1..8: 0, 60, 90, 120, 180, 240, 270, 300 degrees
    FArray<int16_t, 450> ISCT;  // ISCT(n) = nearest integer of 1000*sin(n degrees)

    // The table read by its rule, for a phase phi in 1..360: 1000 sin(phi) and 1000 cos(phi) as
    // stored, and the same as reals.
    int32_t sine_thousandths(int32_t phi) const { return ISCT(phi); }
    int32_t cosine_thousandths(int32_t phi) const { return ISCT(450 - phi); }
    float sine(int32_t phi) const { return static_cast<float>(ISCT(phi)) / 1000.0f; }
    float cosine(int32_t phi) const { return static_cast<float>(ISCT(450 - phi)) / 1000.0f; }
    // s sin(phi) and s cos(phi), s times the stored value before the division by 1000 (which can
    // differ in the last place from s times sine(phi) or cosine(phi)).
    float scaled_sine(float s, int32_t phi) const { return s * static_cast<float>(ISCT(phi)) / 1000.0f; }
    float scaled_cosine(float s, int32_t phi) const { return s * static_cast<float>(ISCT(450 - phi)) / 1000.0f; }
    // The shift in degrees of a phase-shift code 1..8.
    int32_t phase_shift(int32_t code) const { return IDEG(code); }
};
TORMEX_SAVED(SincosRecord, SINCOS);

// Fills both fields of SINCOS; a second call writes the same values.
void QM38();

// A phase in whole degrees brought into the table's range 1..360: the remainder by 360 keeps the
// sign of the dividend, and 0 or a negative remainder has 360 added.
inline int32_t phase_in_table_range(int32_t phi) {
    phi %= 360;
    return phi <= 0 ? phi + 360 : phi;
}

}  // namespace tormex

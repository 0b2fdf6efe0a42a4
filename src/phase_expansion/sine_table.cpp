#include "phase_expansion/sine_table.hpp"

#include <cmath>

#include "runtime/angles.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

void QM38() {
    SincosRecord& S = SINCOS;
    S.IDEG = {0, 60, 90, 120, 180, 240, 270, 300};
    // The angle is summed in single precision in steps of one degree; it stays close enough to
    // n degrees that every value is the nearest integer of 1000*sin(n degrees).
    float x = 0.0f;
    for (int32_t n = 1; n <= 90; ++n) {
        x += kSineTableStep;
        // 0..1000: a value that always fits a word, nothing to clamp
        const int16_t s = static_cast<int16_t>(INT(1000.0f * std::sin(x) + 0.5f));
        S.ISCT(n) = s;
        S.ISCT(180 - n) = s;
        S.ISCT(180 + n) = static_cast<int16_t>(-s);
        S.ISCT(360 - n) = static_cast<int16_t>(-s);
        S.ISCT(360 + n) = s;
    }
    S.ISCT(360) = 0;
    S.ISCT(180) = 0;
}

}  // namespace tormex

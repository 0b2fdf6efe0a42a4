/*
 * Averages two phases in integer degrees, weighted by IDC.
 */
#include "phase_expansion/symbol_value.hpp"

namespace tormex {

int32_t symbol_value(int32_t IDC, int32_t s, int32_t a) {
    if (IDC == 1) s = a;
    // Must precede the 360 step, or s = 0 with a = 270 gives 360.
    if (IDC == 4) a = s;
    if (a == 270 && s == 0) s = 360;  // 0 and 270 give 315, not 135
    return (s + (IDC - 1) * a) / IDC;
}

}  // namespace tormex

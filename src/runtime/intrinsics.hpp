// Real-to-integer conversions with the rounding of the classic intrinsics, made total: a value
// beyond the integer range is clamped, and NaN, which orders below nothing, is taken as the
// lowest value (so a NaN index is refused by any range check that follows, never taken as 0).
//
//   NINT   nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3)
//   INT    truncation toward zero (2.7 -> 2, -2.7 -> -2)
//   ANINT  nearest whole number as a real, halves away from zero
//   AINT   truncation toward zero as a real
//
// The clamp is +-2 000 000 000, not the ends of the int32 range, so that a clamped value can
// still be doubled or have a small index added to it without overflow. NINT_RANGE clamps to
// limits of the caller's own (reflection indices, whose products must not overflow).
#pragma once

#include <cmath>
#include <cstdint>

namespace tormex {

inline constexpr int32_t kIntegerClamp = 2000000000;

inline int32_t NINT_RANGE(double v, int32_t lo, int32_t hi) {
    if (!(v > static_cast<double>(lo))) return lo;
    if (v > static_cast<double>(hi)) return hi;
    return static_cast<int32_t>(std::lround(v));
}
inline int32_t NINT(double v) { return NINT_RANGE(v, -kIntegerClamp, kIntegerClamp); }
inline int32_t NINT(float v) { return NINT(static_cast<double>(v)); }

inline int32_t INT(double v) {
    if (!(v > -static_cast<double>(kIntegerClamp))) return -kIntegerClamp;
    if (v > static_cast<double>(kIntegerClamp)) return kIntegerClamp;
    return static_cast<int32_t>(v);
}
inline int32_t INT(float v) { return INT(static_cast<double>(v)); }

// A value too large to carry a fraction is already whole; NaN stays NaN.
inline float ANINT(float v) { return std::fabs(v) < 1.0e9f ? static_cast<float>(std::lround(v)) : v; }
inline float AINT(float v) { return std::trunc(v); }

}  // namespace tormex

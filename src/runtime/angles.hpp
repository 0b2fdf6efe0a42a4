// Angle units: the single-precision values that every routine converts with.
#pragma once

namespace tormex {

inline constexpr float kDegreesPerRadian = 57.29578f;     // 180/pi, to the nearest float
inline constexpr float kRadiansPerDegree = 0.017453292f;  // pi/180, to the nearest float
inline constexpr float kTwoPi = 6.2831855f;               // 2 pi, to the nearest float

}  // namespace tormex

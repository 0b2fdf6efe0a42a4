// Angle units: the single-precision values that every routine converts with.
#pragma once

namespace tormex {

inline constexpr float kPi = 3.1415927f;                  // pi, to the nearest float
inline constexpr float kHalfPi = kPi / 2.0f;              // exact: a power of two apart
inline constexpr float kTwoPi = 6.2831855f;               // 2 pi, to the nearest float
inline constexpr float kDegreesPerRadian = 57.29578f;     // 180/pi, to the nearest float
inline constexpr float kRadiansPerDegree = 0.017453292f;  // pi/180, to the nearest float

// Values a little off the nearest float that some steps were built and checked with; each keeps
// its own so that what they compute stays as it is.
// The neighbour test of the orientation points weighs the A difference by sin B in five digits.
inline constexpr float kNeighbourRadiansPerDegree = 0.017453f;
// The torsions of the flexible models: one unit in the last place above pi/180, and its partner
// three units below 180/pi (so the two are not each other's inverse in single precision).
inline constexpr float kTorsionRadiansPerDegree = 0.017453294f;
inline constexpr float kTorsionDegreesPerRadian = 57.29577f;

}  // namespace tormex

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

// Deliberately shorter conversions of the phase expansion. Its phases are whole degrees, stored in
// 16-bit words, and a phase that lies near a half degree rounds one way or the other by the last
// figure of the factor: the tables, listings and expanded phases were fixed with these values, so
// each stays what it is rather than becoming the exact one above.
//   57.29: the tangent refinement and the reconciliation of a new phase with the partial
//          structure's phase, in both directions
inline constexpr float kTangentDegreesPerRadian = 57.29f;
//   57.2958: the numeric phases of a trial and the evaluation of the symbolic store
inline constexpr float kSymbolDegreesPerRadian = 57.2958f;
//   57.296: the limit of a restricted phase, asin of the amplitude ratio
inline constexpr float kRestrictionDegreesPerRadian = 57.296f;
//   0.01745329: the one-degree step of the integer sine table, summed 90 times in single
//          precision; with it every entry is the nearest integer of 1000 sin(n degrees)
inline constexpr float kSineTableStep = 0.01745329f;

}  // namespace tormex

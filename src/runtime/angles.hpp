// Angle units: the single-precision values that every routine converts with.
#pragma once

namespace tormex {

inline constexpr float kDegreesPerRadian = 57.29578f;     // 180/pi, to the nearest float
inline constexpr float kRadiansPerDegree = 0.017453292f;  // pi/180, to the nearest float
inline constexpr float kTwoPi = 6.2831855f;               // 2 pi, to the nearest float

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

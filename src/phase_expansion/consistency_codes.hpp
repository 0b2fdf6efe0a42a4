// The consistency figures CONS1 and CONS2 of a solution, kept in rows 12 and 13 of the solution
// tables of the sign analyses and of SOLCOM, in thousandths: CONS1 first as the score over the
// 32000 that the normalised relation weights sum to, then (like CONS2) relative to the best.
#pragma once

#include <cstdint>

namespace tormex {

inline constexpr int32_t kCons1Row = 12;
inline constexpr int32_t kCons2Row = 13;

// CONS1 of a scored sign combination: score * 1000 / 32000, taken as score * 100 / 3200 in integers.
inline int32_t cons1_code(int32_t score) { return score * 100 / 3200; }

// The two figures as reals for the combined figure of merit.
inline float cons1_value(int32_t code) { return static_cast<float>(code) / 1000.0f; }
inline float cons2_value(int32_t code) { return static_cast<float>(code) / 1000.0f; }

}  // namespace tormex

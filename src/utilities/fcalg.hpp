// The calculated reflection file FREFG: for every reflection of the compound's observed
// reflection file, the amplitude of the current model (ATOMS), perturbed by a fixed cycle of
// factors near 1 and given a standard deviation of 1 to 4 % of its value, in the program's own
// FREF layout. It is test data made from a model: its header and the listing say so, and it keeps
// its own type word, which the reflection reader never takes as observed data.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/farray.hpp"

namespace tormex {

// The cycle of perturbation factors as stored; the file uses 1 + 2 (SIK - 1).
inline constexpr FArray<float, 28> FCALG_SIK = {1.005f, 1.010f, 0.995f, 0.990f, 1.015f, 0.985f, 0.980f,
                                                0.985f, 1.020f, 1.005f, 1.010f, 0.995f, 0.990f, 1.015f,
                                                0.980f, 1.005f, 1.010f, 0.995f, 0.990f, 1.015f, 0.985f,
                                                1.010f, 0.990f, 1.005f, 1.020f, 0.995f, 1.005f, 0.995f};

// The scale by which calculated amplitudes are divided (the data-set scale of the file).
inline constexpr float kFcalgScale = 1.2f;

// The header record of FREFG for a compound code: "FREF", two blanks, the code in columns 7-12,
// then the note that the amplitudes are calculated.
std::string fcalg_header(const std::string& ccode);

// The record of the n-th written reflection (n = 1, 2, ...) of indices h, k, l and calculated
// amplitude FP: I4, 2 I3, two blanks, F9.3 amplitude, F7.3 standard deviation.
std::string fcalg_record(int32_t n, int32_t h, int32_t k, int32_t l, float FP);

// FCALG is declared with the utility program (zebo.hpp); it ends the run.

}  // namespace tormex

// The utility program ZEBO: it takes its option from the job record, from its block of the
// control data or from the console menu, runs it, and (from the menu) offers further options.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The option table: the position is the option number. The first 16 entries are looked up for
// a word of the job record or of the control data, all 20 for a console answer.
inline constexpr int32_t kZeboOptions = 20;
inline constexpr int32_t LMAXP = 16;
inline constexpr FArray<FStr<6>, kZeboOptions> ZEBO_OPTIONS = {
    "ZEBO",   "AT2X",   "X2AT",  "FR2HKL", "$$QXR$", "RIDORE", "SHAT",   "EULER", "INVERT", "$$QXR$",
    "$$QXR$", "SHELIN", "SELECT", "PRIFC", "SHELXL", "FCALG",  "$$QXR$", "R",     "H",      "Q"};

// The help lines shown for the menu answer H.
inline constexpr FArray<FStr<72>, 4> FMHELP = {
    " AT2X, X2AT : ATOMS file to SHELX file ccode.res, ccode.ins to ATOMS",
    " SHAT, EULER and INVERT : shift, rotate or invert atomic coords",
    " PRIFC   : print FC: temp: exit",
    " RIDORER : calc. Ridorer coefficients, find absolute structure"};

void ZEBO();

// The option that prints structure factors is out of order: its line straight to the console,
// then the numeric stop 510.
[[noreturn]] void PRIFC();

// The comparison of the model with the reference set ATLIT (compat.cpp), which returns to its
// caller, and the calculated reflection file FREFG (fcalg.cpp), which ends the run.
void COMPAT();
[[noreturn]] void FCALG();

}  // namespace tormex

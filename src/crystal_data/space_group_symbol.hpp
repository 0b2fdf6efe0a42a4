// The Hermann-Mauguin space-group symbol interpreter.
#pragma once

#include <cstdint>

#include "crystal_data/space_group_lattice.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Interprets the symbol SPGR (capital letters; fields separated by blanks, digit fields always)
// into the space-group record SPACE. A rejected symbol is reported on the screen spool with its
// error number and leaves SPACE.NAXIS = 4; on success NAXIS is below 4 and NPOL holds the packed
// summary (polar code * 10000 + system * 1000 + multiplicity).
void CRSPGR(const FStr<16>& SPGR);

// The scan of the interpreter: codes the characters of SPG into at most four fields of the 4 x 4
// codes L (all codes zeroed first) and counts them in K. Characters without a code are skipped; a letter ends
// its field, and so does a blank or a fourth character; the scan stops once a fourth field has
// ended.
void scan_space_group_symbol(const FStr<30>& SPG, FSpan2<int32_t> L, int32_t& K);

}  // namespace tormex

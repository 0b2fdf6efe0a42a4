// The reader of the crystal input CRYSIN, the user's keyword file of primary crystal data:
//
//   CRYSIN <compound code>                   header, always first
//   TITLE  <text>                            optional, listed only
//   CELL   a b c alpha beta gamma
//   CELLSD their standard deviations
//   SPGR   <space-group symbol>
//   FORMUL <symbol count> ...                at most 10 types; " =" in column 72 and/or one
//          <symbol count> ...                continuation record without a keyword
//   Z      <formula units per cell>
//   WAVE   <radiation: AG, MO, CU, FE, CR>
//   ORIN   r11 r12 r13                       optional orientation matrix, two more rows follow
//          r21 r22 r23
//          r31 r32 r33
//   HKLF   <SHELX reflection-file code>      optional; ends the reading
//   END
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// Reads the crystal input, open at its start on the unit of slot 14, and closes it with keep.
// Fills CRYSA (CELL, CELLSD, CELALL as atoms in the cell, NTYPE, ZET), CRYSB (SPGR, WAVEAT,
// CELATY), SYSTA.KEYS(26) and, through the radiation look-up, WAVETT. ORIN (3 x 3) receives the
// orientation matrix when one is given; LINP(k) (k = 1..9) = 1 when keyword k (TITLE, CELL,
// CELLSD, SPGR, FORMUL, Z, WAVE, ORIN, HKLF) was read. Returns only when the file is accepted;
// every fault of the file ends the run through the error stop.
void RDCRIN(FSpan2<float> ORIN, FSpan<int32_t> LINP);

}  // namespace tormex

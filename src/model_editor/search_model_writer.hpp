// The writer of the search-model file atmod: one model as a header record, an optional remark,
// one ATOM record per atom (Cartesian coordinates in Angstrom) and END.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/search_model.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Writes the model ATXYZ(1..3, 1..NAT), ATNAME on unit IATMOD (open for output, where the model
// goes): the header "ATMOD " + compound code + " CART " + 0 (I7) + " RUN" + run number (I4) +
// " MOD" + MOD (I3) + " SYMX" + ISM (I2); "REMARK " + the first 65 characters of the work line
// CHOUT when it is not blank (CHOUT is blanked then); "ATOM  " + name + two blanks + x, y, z
// (3F9.5); "END". The header is echoed into the listing. A coordinate outside -99.99999 to
// 999.99999 does not fit its field: the error stop " Model coordinate too large for the ATMOD
// file" is made before anything is written, so the caller's file stays as it was.
void ATOMWO(int32_t IATMOD, ConstAtomListCartesianSites ATXYZ, FSpan<const FStr<6>> ATNAME, int32_t NAT, int32_t MOD, int32_t ISM);

}  // namespace tormex

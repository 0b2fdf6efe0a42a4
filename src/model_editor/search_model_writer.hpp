// The writer of the search-model file atmod: one model as a header record, an optional remark,
// one ATOM record per atom (Cartesian coordinates in Angstrom) and END.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/search_model.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The header record of a model and its remark: the compound code, the run number, the model's
// number and its point-symmetry code, and the remark line (blank for none).
struct SearchModelHeader {
    FStr<6> code;
    int32_t run = 0;
    int32_t model = 0;
    int32_t symmetry = 0;
    FStr<72> remark;
};

// Writes the model ATXYZ(1..3, 1..NAT), ATNAME on unit IATMOD (open for output, where the model
// goes): the header "ATMOD " + compound code + " CART " + 0 (I7) + " RUN" + run number (I4) +
// " MOD" + model (I3) + " SYMX" + symmetry (I2); "REMARK " + the first 65 characters of the remark
// when it is not blank; "ATOM  " + name + two blanks + x, y, z (3F9.5); "END". The header is
// echoed into the listing. A coordinate outside -99.99999 to 999.99999 does not fit its field:
// the error stop " Model coordinate too large for the ATMOD file" is made before anything is
// written, so the caller's file stays as it was.
void write_search_model(int32_t IATMOD, const SearchModelHeader& head, ConstAtomListCartesianSites ATXYZ,
                        FSpan<const FStr<6>> ATNAME, int32_t NAT);

}  // namespace tormex

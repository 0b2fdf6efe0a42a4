// The search models of the orientation search (READAT): the next model of atmod into the current
// atom list, in Cartesian Angstrom as the file gives it, with the atomic number as each atom's
// weight and the C range of the model's own rotation symmetry.
#pragma once

#include <cstdint>

#include "runtime/process_state.hpp"

namespace tormex {

// Capacities the later steps of the search impose on a model.
inline constexpr int32_t kMaxModelSymmetryOrder = 36;  // a larger order leaves no point of C
inline constexpr int32_t kMaxModelAtoms = 510;         // two copies of a model fit the atom list

// The file of models stays open from the first call to the end of the program.
struct ReadatState {
    int32_t NCALL = 0;  // 1 once atmod is open
};
TORMEX_SAVED(ReadatState, READAT_STATE);

// Reads the next model: XDATX.NAT, ATOMX.ATXYZ (x, y, z; slot 4 = atomic number), ATOMX.IZAT,
// ATNAMA.ATNAME, SCANDA.CMAX, the key word atom_list_end = the end code (-1 also when only blank records were left).
void READAT();

}  // namespace tormex

// The search models of the orientation search (READAT): the next model of atmod into the run's
// search model, in Cartesian Angstrom as the file gives it, and the C range of the model's own
// rotation symmetry.
#pragma once

#include <cstdint>

namespace tormex {

struct OrientRun;

// Capacities the later steps of the search impose on a model.
inline constexpr int32_t kMaxModelSymmetryOrder = 36;  // a larger order leaves no point of C
inline constexpr int32_t kMaxModelAtoms = 510;         // two copies of a model fit the atom list

// Reads the next model into run.model and SCANDA.CMAX; the key word atom_list_end = the end code
// (-1 also when only blank records were left, and the model is then empty). The file of models
// is opened by the first call of the run and stays open to its end.
void READAT(OrientRun& run);

}  // namespace tormex

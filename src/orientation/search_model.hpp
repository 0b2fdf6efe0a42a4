// The search models of the orientation search (READAT): the next model of atmod into the run's
// search model, in Cartesian Angstrom as the file gives it, and the C range of the model's own
// rotation symmetry.
#pragma once

#include <cstdint>

namespace tormex {

struct ScandaRecord;
struct SearchModel;

// Capacities the later steps of the search impose on a model.
inline constexpr int32_t kMaxModelSymmetryOrder = 36;  // a larger order leaves no point of C
inline constexpr int32_t kMaxModelAtoms = 510;         // two copies of a model fit the atom list

// Reads the next model of atmod on `unit` into m and the C range of its symmetry into s.CMAX;
// gives the end code of its set (-1 also when only blank records were left, and the model is then
// empty). The file of models is opened by the first call of the run (file_open false) and stays
// open to its end.
int32_t READAT(int32_t unit, bool& file_open, SearchModel& m, ScandaRecord& s);

}  // namespace tormex

// The crystal-data program: builds the crystal-data file of the compound from every crystal
// input present (a SHELX instruction or result file, a CIF file and the crystal input CRYSIN,
// each later one overriding what it supplies), asks at the console for what is missing, and
// loads the new file into CRYSA and CRYSB.
#pragma once

#include <cstdint>

#include "crystal_data/cif_crystal_input.hpp"

namespace tormex {

// The program: input, space group, cell, cell contents, the crystal-data file, a new crystal
// input when none existed, and the load of the file; last, a warning when the compound's only
// reflection file is a CIF that holds none. Returns when the file is written and loaded; a quit
// or an error ends the run.
void CRYSDA();

// The input step: resets what the sources fill, reads every source that exists, derives the
// counts per formula unit, quits when no source gave a cell and asks for the radiation when none
// named one. NWCRIN is lowered by 1 when no crystal input exists.
CifBlockRead CRINIT(int32_t& NWCRIN);

}  // namespace tormex

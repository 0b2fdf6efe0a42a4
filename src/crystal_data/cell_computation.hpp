// The cell quantities of the crystal-data file: the cell made exact under its crystal system, the
// reciprocal cell, the volume and its standard deviation, the equivalent cell in the other
// setting of a rhombohedral lattice, and the four cell matrices.
#pragma once

namespace tormex {

// The stop message for a cell without volume.
inline constexpr const char* kNoVolumeMessage = "CELL incorrect: the cell has no volume";

// Fills CELTT and MATRIX (VV, WW, XX, YY), CRYSA.VOLUM and CRYSA.RCELL from CRYSA.CELL and
// CELLSD, and reports the cell in the auxiliary listing. A cell that its crystal system refuses
// ends the run with "CELL and SPGR incompatible", a cell without volume with kNoVolumeMessage.
void CRCELL();

// True when CRYSA.CELL has a volume: positive lengths and angles that close a cell.
bool cell_has_volume();

}  // namespace tormex

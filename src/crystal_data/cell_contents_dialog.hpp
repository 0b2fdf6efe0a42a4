// The cell contents of the compound: molecular formula and Z, settled with the user where
// needed, and the quantities derived from them.
#pragma once

#include <cstdint>

namespace tormex {

// Settles formula and Z and completes ATOMS: per atom type the element data (atomic number,
// weight, radii, form-factor coefficients, f', f'' and mu/rho for the radiation WAVETT.IWAVE),
// and for the crystal the atoms per type in the cell, F(000), density, linear absorption and,
// in CRYSA, NTYPE and the molecular weight AMOLW.
//
// A formula found in a SHELX or CIF file is shown for confirmation unless the run is fully
// automatic or a crystal input exists; a missing or rejected formula is asked at the console,
// and then Z, with a table of densities and a prediction from 18 A^3 per non-hydrogen atom
// (none for a formula of hydrogen alone). A Z below 1 is never used: it is asked for, and in a
// fully automatic run the run ends with "Z missing". A Z that no sum of the site multiplicities
// of the space group makes up is warned of on the screen, and stands.
void CRATOM();

}  // namespace tormex

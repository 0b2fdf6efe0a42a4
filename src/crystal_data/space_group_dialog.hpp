// Settling the space group of the crystal-data program: confirming or asking the symbol, its
// syntax check and normalisation, rhombohedral groups on rhombohedral axes, and the cell
// constraints of the resulting crystal system.
#pragma once

#include <cstdint>

#include "crystal_data/cif_crystal_input.hpp"

namespace tormex {

// The dialog. A symbol found in a file is confirmed at the console unless the run is fully
// automatic or a crystal input exists; a missing or rejected one is asked for (H gives help, a lone
// Q or the end of the console input quits the run). A CIF whose space-group items give different
// groups ends the run first. Every symbol is checked, interpreted, compared with the operators of
// the SHELX file's LATT and SYMM records and with the group of the CIF's items when there are any
// (a symbol that gives others is refused and asked for again), and its cell tested; on return CRYSB.SPGR holds the
// normalised symbol, SPACE the group with NPOL, NSYS and MULTIP unpacked, and CRYSA.ISYST, IUNIQ
// and IMULT their copies. A cell that no offered group accepts ends the run with "CELL and SPGR
// incompatible". `cif` is what CIFCRY read of the CIF (nothing: no CIF items to compare).
void SPGRIN(const CifBlockRead& cif);

// Checks and normalises the symbol text in SYSTB.CHIN, with messages to unit IPRX. KEND 0: the
// normalised symbol is in CRYSB.SPGR for the interpreter; -1: a rhombohedral group on
// rhombohedral axes, SPACE already filled; 1: rejected.
void SGTEST(int32_t IPRX, int32_t& KEND);

// Fills SPACE for the rhombohedral group NRSG (1..11, the position in the table of rhombohedral
// symbols after the mapping of the non-standard forms) on rhombohedral axes; NPOL packed.
void SETRSG(int32_t NRSG);

}  // namespace tormex

// The constraints that a crystal system puts on the unit cell.
#pragma once

#include <cstdint>

namespace tormex {

// Tests the cell of CRYSA (CELL, CELLSD) against the crystal system CRYSA.ISYST (and, for a
// monoclinic cell, the unique axis CRYSA.IUNIQ). Lengths that must be equal may differ by up to
// 0.1 Angstrom, fixed angles by up to 0.2 degrees from 90 or 120, and the three angles of a
// rhombohedral cell by up to 0.5 degrees from one another. An accepted cell is made exact (equal
// lengths and their standard deviations replaced by their means, fixed angles set) and KEND = 0;
// a refused one gives KEND = -1 and is left unchanged, except that a rhombohedral cell refused
// for its angles keeps its averaged lengths. No message is written.
void SGCELL(int32_t& KEND);

}  // namespace tormex

// The compound's SHELX instruction file ccode.ins turned into a new atom file ATOMS: SHELX
// occupancies per atom become occupancies per site, U becomes B, riding hydrogen atoms get the B
// of the atom they ride on times their factor. The old atom file is kept in ATOLD first.
#pragma once

namespace tormex {

void X2AT();

}  // namespace tormex

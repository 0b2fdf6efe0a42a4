// Crystal data taken from the compound's CIF file: cell with standard uncertainties, Z, the
// Hermann-Mauguin symbol, the wavelength and with it the radiation, and the sum formula.
//
// The file is read as plain 80-column keyword records, not by a CIF grammar: a data name counts
// only when it starts in column 1 (a longer name that begins with it counts as it), its value
// must stand on the same record, loops and text fields are not interpreted, and a record whose
// first word is END, FINISH or STOP ends the reading as the end of the file does. A value with
// an uncertainty in parentheses, 10.2345(12) or 95(1), gives the value and its uncertainty.
#pragma once

#include <cstdint>

namespace tormex {

// Reads the CIF file (type word CIF) on unit IFILE(2); a missing file is silently skipped.
// Each cell record fills the entry its name gives; KEYCEL becomes 1 once all six entries hold a
// positive value from this file, and is otherwise left as it came. Questionable values give one
// warning line on the screen spool; the routine never ends the run itself. When the file
// existed, the listing spool receives " At least some data has been read from the CIF file...".
void CIFCRY(int32_t& KEYCEL);

}  // namespace tormex

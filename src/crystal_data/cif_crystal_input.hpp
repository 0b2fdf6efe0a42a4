// Crystal data taken from the compound's CIF file: cell with standard uncertainties, Z, the
// Hermann-Mauguin symbol, the wavelength and with it the radiation, and the sum formula.
//
// The file is parsed whole by the CIF parser (cif_file.hpp), so values may stand on the next
// line, in quotes, in text fields or in loops (the first row counts), and lines may be of any
// length. One data block is read: the block named like the compound code, else the first; a
// listing line names the blocks not read. A value with an uncertainty in parentheses,
// 10.2345(12) or 95(1), gives the value and its uncertainty; ? and . are no value.
#pragma once

#include <cstdint>

namespace tormex {

// Reads the CIF file (type word CIF); a missing file is silently skipped.
// Each cell item fills the entry its name gives; KEYCEL becomes 1 once all six entries hold a
// positive value from this file, and is otherwise left as it came. The space-group symbol is
// stored in the interpreter's form. Questionable values give one warning line on the screen
// spool. A file the parser refuses, and a value that is no number or does not fit the crystal
// data (a letter in a cell value, Z or a count above 9999), end the run through the error stop
// with a message naming the file and the item. When the file existed, the listing spool receives
// " At least some data has been read from the CIF file...".
void CIFCRY(int32_t& KEYCEL);

}  // namespace tormex

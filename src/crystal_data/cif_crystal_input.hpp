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
#include <string>
#include <vector>

#include "crystal_data/shelx_crystal_input.hpp"

namespace tormex {

// One item of the CIF block that names the space group, as written: a Hermann-Mauguin or a Hall
// symbol, the loop of symmetry operators, or the LATT and SYMM records of the result file the
// block holds as text.
struct CifSymmetryItem {
    enum class Kind { HermannMauguin, Hall, Operators, ShelxRecords };
    Kind kind = Kind::HermannMauguin;
    std::string name;                    // the data name, as the messages give it
    std::string text;                    // a symbol as written (blanks around it removed)
    std::vector<std::string> operators;  // Operators: each operator as written
    ShelxSymmetry records;               // ShelxRecords: as RESRD keeps a file's
};

// What CIFCRY gives of the block it read to the crystal-data job's later steps: the space-group
// items, to be checked to give one group and the compound's symbol to give it, and whether the
// block gives reflections.
struct CifBlockRead {
    std::string file;  // disk name of the CIF read; empty when none was read
    std::vector<CifSymmetryItem> items;
    bool holds_reflections = false;
};

// Reads the CIF file (type word CIF); a missing file is silently skipped. Of several data blocks
// the one read is named on the screen, and a file whose block to read is unclear ends the run
// naming its blocks (cif_file.hpp says which is read). What the later steps need of the block is
// returned (nothing read: an empty file name).
// Each cell item fills the entry its name gives; KEYCEL becomes 1 once all six entries hold a
// positive value from this file, and is otherwise left as it came. The space-group symbol is
// stored in the interpreter's form. Questionable values give one warning line on the screen
// spool. A file the parser refuses, and a value that is no number or does not fit the crystal
// data (a letter in a cell value, Z or a count above 9999), end the run through the error stop
// with a message naming the file and the item. When the file existed, the listing spool receives
// " At least some data has been read from the CIF file...".
CifBlockRead CIFCRY(int32_t& KEYCEL);

// When the CIF that CIFCRY read is the reflection file the reflection reader will take (no file of
// another kind is there) and it holds no reflections, the screen and the listing say so and name
// the items looked for, so that the user learns it from the crystal data and not at the next job.
void note_cif_without_reflections(const CifBlockRead& cif);

}  // namespace tormex

// The writer of a new crystal input CRYSIN, for a compound whose crystal data came from a SHELX
// or CIF file and the dialogs of the crystal-data program. Later preparations of the compound
// read it after the SHELX and CIF files, so its data prevail.
#pragma once

#include <string>

namespace tormex {

// Writes CRYSIN from the crystal data in memory (compound code, the title a SHELX file gave when
// there is one, cell and its deviations, space group, formula per formula unit, Z, radiation, and
// the HKLF number when it is not 0), then
// copies the new file, each record behind one blank, into the listing spool with a note.
//
// The records go to a work file first, which replaces CRYSIN only once it is complete on disk:
// a failed write never leaves a partial CRYSIN behind. A write that fails ends the run through
// the file layer's close failure; a file that cannot take the name CRYSIN ends it through the
// error stop.
void WRCRIN();

// Puts `symbol` as the space group of the existing crystal input CRYSIN: its SPGR record is
// replaced (one is added before END where there is none) and every other record stays as it was,
// so that the next crystal data are written in that group with the rest of the compound's data.
// The file is replaced whole. False, with the reason in `why`, when there is no CRYSIN or it cannot
// be read or replaced.
bool set_crystal_input_symbol(const std::string& symbol, std::string& why);

}  // namespace tormex

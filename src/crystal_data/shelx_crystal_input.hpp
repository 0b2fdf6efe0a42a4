// Crystal data taken from the compound's SHELX instruction file (INS), else its result file
// (RES), else the obsolete coordinate file XYZN: title, wavelength and radiation, cell, Z and
// cell standard deviations, atom species and cell contents. The space group never comes from
// this file; its LATT and SYMM records are kept only to check the symbol given for the compound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/process_state.hpp"

namespace tormex {

// The symmetry records of the SHELX file that RESRD read, as written.
struct ShelxSymmetry {
    std::string file;               // disk name of the file read; empty when none was read
    bool given = false;             // the file holds a LATT or a SYMM record
    bool latt_given = false;        // it holds a LATT record
    bool latt_number = false;       // that record's first item is a number
    float LATT = 1.0f;              // the number of the last LATT record (1 when there is none)
    std::vector<std::string> SYMM;  // the text after the keyword of each SYMM record
};
TORMEX_SAVED(ShelxSymmetry, SHELX_SYMMETRY);

// The LATT and SYMM records among the records of a SHELX file given as text (the result file a
// CIF holds as _shelx_res_file), kept as RESRD keeps those of the file it reads; file names them.
ShelxSymmetry shelx_symmetry_of_records(const std::vector<std::string>& records, const std::string& file);

// Reads the first of INS, RES, XYZN that exists (nothing changes when none does) from its first
// record to its end, taking the records TITL, CELL, ZERR, SFAC and UNIT in file order; every
// other record is passed over, except that LATT and SYMM records are kept in SHELX_SYMMETRY
// (cleared at every call). KEYCEL becomes 1 when a CELL record was taken and is otherwise
// left as it came. Questionable values give one warning line on the screen spool and a safe
// value; the routine never ends the run itself.
void RESRD(int32_t& KEYCEL);

// The radiation a wavelength read from an outside file stands for: the one whose mean K-alpha
// wavelength is nearest, with no tolerance; at equal distances the earlier one, and a wavelength
// 99.9 Angstrom or more from all five gives the first (Ag). Sets WAVEAT and loads WAVETT through
// WAVELN; the wavelength itself is not changed.
void take_nearest_radiation(float WAVE);

}  // namespace tormex

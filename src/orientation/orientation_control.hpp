// The control data of one run of the orientation search (ORVIN): the starting values of the scan
// records and the keyword records of the block "ORIENT" of conda (VMAX, PARAMS, MIN, PRIMAP).
#pragma once

#include <cstdint>

namespace tormex {

struct ScandaRecord;

// The Patterson-symmetry code 1..4 of the orientation search from the Laue class and, for 2/m,
// the unique axis (1 a, 2 b, 3 c).
int32_t orientation_symmetry_code(int32_t ILAUE, int32_t IUNIQ);

// Reads the block from conda on unit ICOND into the scan records s, the VMAX of the control data
// (VMAXIN) and the print level of the map store (IPRPAT: 8 after PRIMAP PATIN, else as it was);
// MPARIX = the number of scan-parameter sets it gave (0 none). Ends the run through KERROR
// (routine "ORVIN") on a malformed record.
void ORVIN(int32_t ICOND, ScandaRecord& s, float& VMAXIN, int32_t& IPRPAT, int32_t& MPARIX);

}  // namespace tormex

// The dialog of the translation search: the KIMBRA block (with the structure-factor dialog's
// records) and the verification DUNSEL, for a KIMBRA start after a fresh Patterson map.
#pragma once

#include <cstdint>

namespace tormex {

// KIMBRA start (KSTAT(18) 2): deletes an old map file fmap and writes "PROGRAM QMMAIN" /
// "OPTION 4 PATT 0 PATOR" and "PROGRAM VOZO"; then, on both roads, "PROGRAM KIMBRA", the
// structure-factor records and "PROGRAM DUNSEL NOREF". In space group P1 the KIMBRA start ends
// in the error stop and the orientation road writes nothing. KPROG is 3 on return.
void QMKIMB(int32_t& KPROG);

}  // namespace tormex

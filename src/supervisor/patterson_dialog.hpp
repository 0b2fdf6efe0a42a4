// The dialog of the heavy-atom Patterson road: the whole chain of control-data blocks from the
// sharpened Patterson map to the first phase-expansion cycle.
#pragma once

#include <cstdint>

namespace tormex {

// Writes the blocks QMMAIN (option 4, sub-option 1), VOZO, HOLVA, QMMAIN (option 7), QMMAIN
// (option 1), GELMOR, QMMAIN (option 2) and VOZO to conda, with "NORECY" in the last block when
// the run does not recycle; crystal data on rhombohedral axes end the run through the error stop
// before anything is written. KPROG is 0 on return.
void QMHOLV(int32_t& KPROG);

}  // namespace tormex

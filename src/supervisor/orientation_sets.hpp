// The chain over orientation sets: the translation search places one oriented fragment at a
// time and asks ORSETS, after each set, to put the next orientation set of ATORI into a fresh
// ATOMS; when none is left the counters are prepared for the verification that follows.
#pragma once

#include <cstdint>

#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of ORSETS for the process.
struct OrientationSetsState {
    int32_t NCALL = 1;  // number of the orientation set just completed, before a call
};
TORMEX_SAVED(OrientationSetsState, orientation_sets_state);

// KMARK: the number of the orientation set now in ATOMS, or -1 when no set is left (the road's
// fragment counts then hold the models the verification scores). A count that disagrees with the
// orientation set of the road's fragment counts stops the process with the code 931. A chain that
// begins again in the same process (orientation set 1) starts the count afresh.
void ORSETS(int32_t& KMARK);

}  // namespace tormex

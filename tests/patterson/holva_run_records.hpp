// The run records of the structure under test that the Patterson tests hand to the steps they call
// one by one, as a HOLVA run hands its own: registered with the process state, so every test starts
// from fresh records as every run does.
#pragma once

#include "patterson/patterson_heights.hpp"
#include "runtime/process_state.hpp"

namespace tormex::test::holva {

// The stored map's scale, the expected heights and the limits, as PATHVY, PREDEK and the limit
// values give them to a run.
TORMEX_SAVED(PatdatRecord, PATDAT);

}  // namespace tormex::test::holva

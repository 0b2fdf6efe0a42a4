// The run records of the structure under test that the Patterson tests hand to the steps they call
// one by one, as a HOLVA run hands its own: registered with the process state, so every test starts
// from fresh records as every run does.
#pragma once

#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/process_state.hpp"

namespace tormex::test::holva {

// The stored map's scale, the expected heights and the limits, as PATHVY, PREDEK and the limit
// values give them to a run.
TORMEX_SAVED(PatdatRecord, PATDAT);

// The heavy-atom table and the description of the set search's pass, as ELEMS and the size control
// give them to a run.
TORMEX_SAVED(ElemaRecord, ELEMA);

// The records of a new run within a test, as each HOLVA run makes its own.
inline void fresh_run_records() {
    PATDAT = PatdatRecord{};
    ELEMA = ElemaRecord{};
}

}  // namespace tormex::test::holva

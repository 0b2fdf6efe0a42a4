// The stored Patterson map of the stage tests. A run owns its map and hands it to its stages; a
// test that calls one stage loads or plants its map here and hands it on the same way. One map
// for the test binary, made afresh by every reset of the process state.
#pragma once

#include "patterson/stored_map.hpp"
#include "runtime/process_state.hpp"

namespace tormex::test {

TORMEX_SAVED(StoredMap, stored_map);

}  // namespace tormex::test

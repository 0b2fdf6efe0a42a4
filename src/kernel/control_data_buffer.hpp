// The scratch buffer of 1399 records of 80 characters, used by one routine at a time (the
// control-data reader, the queue write-back, the test-record summary at the end of a run).
#pragma once

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct Xch80Record {
    FArray<FStr<80>, 1399> CH80;
};

TORMEX_SAVED(Xch80Record, XCH80);

}  // namespace tormex

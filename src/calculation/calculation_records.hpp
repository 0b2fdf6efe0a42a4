// Records of the calculation chain that live for the whole process, and the stops it shares.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Bookkeeping of the chain over the placed and verified models of the vector search: column n
// belongs to the set with TV number n (rows MOD, OR, TR, TV, FOM; row 6 is the supervisor's).
struct OrflesRecord {
    int32_t LASTV = 0;
    FArray<int32_t, 6, 50> NORFLX;
};
TORMEX_SAVED(OrflesRecord, ORFLES);

// A numeric stop of the chain with a message: the error stop reports it (listings flushed), and
// the process still ends with the status and the " STOP n" line of a numeric stop.
[[noreturn]] void stop_with_message(int32_t code, std::string_view message, std::string_view routine);

// A step of the chain that this version does not have: the error stop names it.
[[noreturn]] void missing_step(std::string_view what, std::string_view routine);

}  // namespace tormex

// The stops the calculation chain shares.
#pragma once

#include <cstdint>
#include <string_view>

namespace tormex {

// A numeric stop of the chain with a message: the error stop reports it (listings flushed), and
// the process still ends with the status and the " STOP n" line of a numeric stop.
[[noreturn]] void stop_with_message(int32_t code, std::string_view message, std::string_view routine);

// A step of the chain that this version does not have: the error stop names it.
[[noreturn]] void missing_step(std::string_view what, std::string_view routine);

}  // namespace tormex

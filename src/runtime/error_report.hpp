// Error stops that carry their report line. The stop of key 0 reports the work line CHOUT (in
// qmstop and on the screen), and a routine that names its fault there sets that line before it
// stops. These take the line as a value, so that a program names no register to report a fault.
#pragma once

#include <cstdint>
#include <string_view>

namespace tormex {

// The error stop with MESGE, KEY and routine NAME, LINE being the report line (CHOUT).
[[noreturn]] void stop_with_report(std::string_view LINE, std::string_view MESGE, int32_t KEY, std::string_view NAME);

// The same, the message being the report line itself as the work line holds it (72 characters,
// cut or blank-padded).
[[noreturn]] void stop_with_report(std::string_view LINE, int32_t KEY, std::string_view NAME);

}  // namespace tormex

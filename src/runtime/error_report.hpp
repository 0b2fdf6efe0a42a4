// An error stop that explains itself in one report line beneath its message.
#pragma once

#include <string_view>

namespace tormex {

// Ends the run through the error stop with MESGE and, as the report line of the stop, `report`
// (72 characters): the code that meets the fault passes its explanation as a value rather than
// leaving it in the work line for the stop to find.
[[noreturn]] void error_stop_with_report(std::string_view MESGE, std::string_view report, std::string_view NAME);

}  // namespace tormex

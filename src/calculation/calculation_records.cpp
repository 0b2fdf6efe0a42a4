/*
 * Ends a run through KERROR: stop_with_message catches the RunEnd that KERROR throws and throws
 * another in its place with the numeric stop code, while missing_step lets the first one pass.
 */
#include "calculation/calculation_records.hpp"

#include <cstdio>
#include <string>

#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"

namespace tormex {

void stop_with_message(int32_t code, std::string_view message, std::string_view routine) {
    try {
        KERROR(message, 0, routine);
    } catch (const RunEnd&) {
        std::fprintf(stderr, " STOP %d\n", static_cast<int>(code));
        std::fflush(stderr);
        throw RunEnd{kExitStopCode, static_cast<int>(code)};
    }
}

void missing_step(std::string_view what, std::string_view routine) {
    const std::string message = " " + std::string(what) + " is not part of this version";
    KERROR(message, 0, routine);
}

}  // namespace tormex

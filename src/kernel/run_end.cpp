/*
 * Reports the code on stderr, then throws RunEnd instead of exiting here.
 */
#include "kernel/run_end.hpp"

#include <cstdio>

namespace tormex {

void stop_code(int code) {
    std::fprintf(stderr, " STOP %d\n", code);
    std::fflush(stderr);
    throw RunEnd{kExitStopCode, code};
}

}  // namespace tormex

/*
 * Both stops set the shared work line first, then end in KERROR, which must not return.
 */
#include "runtime/error_report.hpp"

#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

void stop_with_report(std::string_view LINE, std::string_view MESGE, int32_t KEY, std::string_view NAME) {
    SYSTB.CHOUT = LINE;
    KERROR(MESGE, KEY, NAME);
}

void stop_with_report(std::string_view LINE, int32_t KEY, std::string_view NAME) {
    SYSTB.CHOUT = LINE;
    // Read back from CHOUT rather than LINE, so message and report line agree.
    KERROR(SYSTB.CHOUT.view(), KEY, NAME);
}

}  // namespace tormex

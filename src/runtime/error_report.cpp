#include "runtime/error_report.hpp"

#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

void error_stop_with_report(std::string_view MESGE, std::string_view report, std::string_view NAME) {
    // key 0 of the stop reports the work line
    SYSTB.CHOUT = report;
    KERROR(MESGE, 0, NAME);
}

}  // namespace tormex

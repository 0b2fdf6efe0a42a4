#include "kernel/program_entry.hpp"

#include "kernel/run_end.hpp"
#include "kernel/spool.hpp"
#include "kernel/units.hpp"

namespace tormex {

int run_program(const std::function<void()>& body) {
    install_unit_failure_handler();
    for (;;) {
        try {
            body();
            Units::instance().close_all();
            return kExitNormal;
        } catch (const Restart&) {
            continue;  // the dispatcher starts afresh; nothing of the outer activation resumes
        } catch (const RunEnd& end) {
            Units::instance().close_all();
            return end.status;
        }
    }
}

}  // namespace tormex

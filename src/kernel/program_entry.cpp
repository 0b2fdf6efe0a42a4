#include "kernel/program_entry.hpp"

#include <cstdio>
#include <string>

#include "kernel/farray.hpp"
#include "kernel/run_end.hpp"
#include "kernel/spool.hpp"
#include "kernel/units.hpp"

namespace tormex {

namespace {

// Closes every unit with keep. A file that cannot be written back makes a failed run, whatever
// the run itself ended with: its results are not on disk.
int close_units(int status) {
    const std::vector<std::string> failed = Units::instance().close_all();
    for (const std::string& path : failed) {
        std::fprintf(stderr, " ERROR : the file %s could not be written\n", path.c_str());
    }
    return failed.empty() ? status : static_cast<int>(kExitErrorStop);
}

}  // namespace

int run_program(const std::function<void()>& body) {
    install_unit_failure_handler();
    for (;;) {
        try {
            body();
            return close_units(kExitNormal);
        } catch (const Restart&) {
            continue;  // the dispatcher starts afresh; nothing of the outer activation resumes
        } catch (const RunEnd& end) {
            return close_units(end.status);
        } catch (const InternalError& e) {
            return close_units(internal_error_stop(e.what()));
        }
    }
}

}  // namespace tormex

#include "kernel/program_entry.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "runtime/farray.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// Closes every unit with keep. A file that could not be written back, now or at any sync or
// close during the run, makes a failed run, whatever the run itself ended with: its results
// are not (all) on disk. Each is named, unless an error stop has already said why the run failed
// (the files it then could not write are the same cause over again).
int close_units(int status) {
    const std::vector<Units::FailedWrite> failed = Units::instance().close_all();
    for (const Units::FailedWrite& f : failed) {
        if (error_stop_active()) break;
        std::fprintf(stderr, " ERROR : the file %s could not be written: %s\n", Units::shown_name(f.path).c_str(),
                     f.reason.c_str());
    }
    std::fflush(stderr);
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
        } catch (const std::exception& e) {
            // a broken invariant that the library reports (an allocation that failed, say)
            return close_units(internal_error_stop(e.what()));
        }
    }
}

}  // namespace tormex

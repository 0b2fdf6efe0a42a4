#include "runtime/run_end.hpp"

#include <cstdio>

namespace tormex {

namespace {

RunEndHooks run_end_hooks;  // constant-initialised: set before any static initialiser runs

// A build without the kernel's hooks cannot end a run in order; it stops as an error stop would.
[[noreturn]] void no_hook(const char* which) {
    std::fprintf(stderr, " ERROR : no %s installed to end the run\n", which);
    std::fflush(stderr);
    throw RunEnd{kExitErrorStop, 0};
}

}  // namespace

bool install_run_end_hooks(RunEndHooks hooks) {
    run_end_hooks = hooks;
    return true;
}

void end_run_orderly() {
    if (run_end_hooks.orderly_end == nullptr) no_hook("orderly end");
    run_end_hooks.orderly_end();
    no_hook("orderly end that ends");  // the hook must not return
}

void end_run_quit(int status) {
    if (run_end_hooks.quit == nullptr) no_hook("quit stop");
    run_end_hooks.quit(status);
    no_hook("quit stop that ends");
}

void stop_code(int code) {
    std::fprintf(stderr, " STOP %d\n", code);
    std::fflush(stderr);
    throw RunEnd{kExitStopCode, code};
}

}  // namespace tormex

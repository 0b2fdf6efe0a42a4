// The end of a run and the restart of the dispatcher, carried as exceptions to the program entry.
//
// Nothing below the entry calls exit(): an orderly end, an error stop or a numeric stop code
// throws RunEnd, which the entry catches, and whose code becomes the exit status. A re-entry of
// the dispatcher throws Restart; the entry catches it and calls the dispatcher afresh, so nested
// re-entries never grow the stack.
#pragma once

#include <string>

namespace tormex {

// Exit status of the process.
enum ExitStatus : int {
    kExitNormal = 0,     // normal end or quit
    kExitErrorStop = 1,  // the run ended through the error stop
    kExitStopCode = 2,   // an immediate numeric stop code
    kExitProbablySolved = 3,  // a structure-solution road ended with a model it calls probably solved
};

struct RunEnd {
    int status = kExitNormal;  // exit status of the process
    int stop_code = 0;         // the numeric stop code, 0 for none
};

struct Restart {};

// The orderly end of a run (QMEXIT) and the quit stop of the start-up write the run's closing
// files and belong to the crystallographic kernel above; the error stop and the file layer of the
// runtime end a run through them by these hooks, which the kernel installs once, when its
// library is loaded. Neither hook returns.
struct RunEndHooks {
    void (*orderly_end)() = nullptr;
    void (*quit)(int status) = nullptr;
};
// Installs the hooks; gives true, so that the installer can run as a static initialiser.
bool install_run_end_hooks(RunEndHooks hooks);
// The orderly end: QMEXIT of the kernel.
[[noreturn]] void end_run_orderly();
// The quit stop of the kernel, with its exit status.
[[noreturn]] void end_run_quit(int status);

// Stops the process at once with a numeric stop code: " STOP n" goes to the standard error
// stream, the spools are not flushed and work files stay in place (data units are still
// closed with keep by the entry, as a stop does).
[[noreturn]] void stop_code(int code);

}  // namespace tormex

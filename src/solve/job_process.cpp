#include "solve/job_process.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tormex {

namespace {

// Everything written so far leaves the buffers before the process is copied or ends, so that no
// line is written twice or lost.
void flush_output() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

[[noreturn]] void child(const std::function<int()>& job) {
    int status = 1;
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input >= 0 && ::dup2(null_input, 0) >= 0) {
        if (null_input != 0) ::close(null_input);
        try {
            status = job();
        } catch (...) {
            status = 1;
        }
    }
    flush_output();
    ::_exit(status & 0xff);
}

}  // namespace

JobOutcome run_in_child(const std::function<int()>& job) {
    JobOutcome o;
    flush_output();
    const pid_t pid = ::fork();
    if (pid < 0) return o;
    if (pid == 0) child(job);
    o.started = true;
    int wstatus = 0;
    rusage used{};
    pid_t waited = -1;
    do {
        waited = ::wait4(pid, &wstatus, 0, &used);
    } while (waited < 0 && errno == EINTR);
    if (waited != pid) return o;
    if (WIFEXITED(wstatus)) {
        o.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        o.signal = WTERMSIG(wstatus);
        o.status = 128 + o.signal;
    }
    o.cpu_seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                    1e-6 * static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
    o.peak_kb = used.ru_maxrss;
    return o;
}

}  // namespace tormex

/*
 * Runs a job in a forked copy of the process and reports how that copy ended. The copy starts from
 * the caller's memory as it stands at the fork, and its own changes to it stay there; the caller
 * learns the exit status or signal, the resources used and, in the second form, a reply text sent
 * through a pipe.
 */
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

// Status stays 1, and the job is not run, when standard input cannot be put on /dev/null. Leaving
// by _exit skips the exit handlers and static destructors inherited from the parent.
[[noreturn]] void child(const std::function<int()>& job) {
    int status = 1;
    const int null_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_input >= 0 && ::dup2(null_input, 0) >= 0) {
        // With input closed beforehand, open itself may return 0, which must then stay open.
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

// The account of the child once it has ended.
JobOutcome wait_for(pid_t pid) {
    JobOutcome o;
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
        // A child killed by signal 9 gives 137, as a shell reports it.
        o.status = 128 + o.signal;
    }
    o.cpu_seconds = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                    1e-6 * static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
    o.peak_kb = used.ru_maxrss;
    return o;
}

}  // namespace

JobOutcome run_in_child(const std::function<int()>& job) {
    flush_output();
    const pid_t pid = ::fork();
    if (pid < 0) return JobOutcome{};
    if (pid == 0) child(job);
    return wait_for(pid);
}

JobOutcome run_in_child(const std::function<int(std::string& reply)>& job, std::string& reply) {
    reply.clear();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return JobOutcome{};
    flush_output();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return JobOutcome{};
    }
    if (pid == 0) {
        ::close(ends[0]);
        // The reply is sent only after the job returns, so a job that throws sends nothing.
        child([&]() {
            std::string text;
            const int status = job(text);
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(ends[1], text.data() + at, text.size() - at);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return 1;
                // A write may take only part of the text; the next one goes on from there.
                at += static_cast<std::size_t>(n);
            }
            return status;
        });
    }
    ::close(ends[1]);
    // read to the end before waiting: a reply longer than the pipe holds would wait for its reader
    char buffer[4096];
    // The end of file comes once no process holds the write end, hence the parent's own close
    // before this loop.
    for (;;) {
        const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    return wait_for(pid);
}

}  // namespace tormex

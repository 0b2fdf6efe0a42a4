// A job of SOLVE in a process of its own.
//
// Each job of a SOLVE command (the crystal data, a road, the look at the crystal data before the
// road is chosen) runs in a child of the SOLVE process, made by fork() and waited for: it starts
// from the state the process had before any job ran, whatever the job before it left in the
// program's records, a crash or an exhausted memory of one job ends that job only, and the
// kernel's account of the child (its CPU time and peak memory) is the job's. The child reads
// nothing from the console (its standard input is /dev/null), flushes its output and leaves with
// _exit(), so that no destructor of the SOLVE process (the folder lock, which removes qmlock) runs
// in it; the parent keeps the lock for the whole command.
#pragma once

#include <functional>
#include <string>

namespace tormex {

// How a job's process ended and what it took.
struct JobOutcome {
    int status = 1;         // its exit status; 128 + the signal for a job ended by a signal
    int signal = 0;         // the signal that ended it, 0 when it exited
    double cpu_seconds = 0.0;  // user and system time of the job's process
    long peak_kb = 0;       // its largest resident set, in kB
    bool started = false;   // false when no process could be made (status 1)
};

// Runs `job` in a child process and waits for it; the child's exit status is what `job` gives
// (an exception out of it is status 1).
JobOutcome run_in_child(const std::function<int()>& job);

// The same for a job that hands back a reply: what `job` puts in `reply` reaches the caller's
// `reply` (read while the child runs); empty when the child ended before its job returned.
JobOutcome run_in_child(const std::function<int(std::string& reply)>& job, std::string& reply);

}  // namespace tormex

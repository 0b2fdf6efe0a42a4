// The comparison of our work with a peer's, shared by the benchmarks: both sides timed on the
// wall clock, one thread each, in alternating rounds so that a change of the machine's load
// touches both alike, and one line printed that says what each side did, the two times and
// their ratio:
//
//   COMPARE <name> | ours: <work> | peer: <work> | wall clock, <n> alternating rounds |
//           ours <t> | peer <t> | ratio <ours/peer>
//
// (on one line). The times are the medians of the rounds. A peer written in Python runs in a
// process of its own, set up once; each round asks it for one timed repetition of its work, which
// it measures itself on the wall clock around the work alone, as ours is measured.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tormex::bench {

// Wall-clock seconds of one call of f.
template <class F>
double wall_seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

inline std::string time_text(double s) {
    char buf[64];
    if (s >= 1.0) std::snprintf(buf, sizeof buf, "%.3f s", s);
    else if (s >= 1e-3) std::snprintf(buf, sizeof buf, "%.3f ms", s * 1e3);
    else std::snprintf(buf, sizeof buf, "%.3f us", s * 1e6);
    return buf;
}

struct Comparison {
    std::string name, ours, peer;
    std::vector<double> ours_s, peer_s;
    std::string clock = "wall clock";  // what both sides were timed by
    double ours_median() const { return median(ours_s); }
    double peer_median() const { return median(peer_s); }
    double ratio() const { return peer_median() > 0.0 ? ours_median() / peer_median() : 0.0; }
};

inline void print(const Comparison& c) {
    std::printf("COMPARE %s | ours: %s | peer: %s | %s, %zu alternating rounds | ours %s | peer %s | ratio %.3f\n",
                c.name.c_str(), c.ours.c_str(), c.peer.c_str(), c.clock.c_str(), c.ours_s.size(), time_text(c.ours_median()).c_str(),
                time_text(c.peer_median()).c_str(), c.ratio());
    std::fflush(stdout);
}

// Runs each side once to warm up, then `rounds` rounds of both, the side that goes first
// alternating from round to round. Each side returns the wall-clock seconds of one repetition
// of its work (a negative value: the side failed, and the comparison stops).
template <class Ours, class Peer>
Comparison interleave(std::string name, std::string ours, std::string peer, int rounds, Ours&& run_ours,
                      Peer&& run_peer) {
    Comparison c{std::move(name), std::move(ours), std::move(peer), {}, {}};
    if (run_ours() < 0.0 || run_peer() < 0.0) return c;
    for (int r = 0; r < rounds; ++r) {
        double a = 0.0, b = 0.0;
        if (r % 2 == 0) {
            a = run_ours();
            b = run_peer();
        } else {
            b = run_peer();
            a = run_ours();
        }
        if (a < 0.0 || b < 0.0) break;
        c.ours_s.push_back(a);
        c.peer_s.push_back(b);
    }
    return c;
}

// A peer script run by /usr/bin/python3 with one thread for its numeric libraries. It sets up its
// work, prints "READY <what it found>", then for every line "RUN" on its input does one
// repetition and prints "TIME <seconds> <what it found>"; the end of its input ends it.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args) {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0) return;
        if (pipe(from_child) != 0) {
            close(to_child[0]);
            close(to_child[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[0]);
            close(to_child[1]);
            close(from_child[0]);
            close(from_child[1]);
            for (const char* v : {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"}) setenv(v, "1", 1);
            std::vector<std::string> all = {"/usr/bin/python3", script};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        if (pid_ < 0) {
            close(to_child[1]);
            close(from_child[0]);
            return;
        }
        in_ = fdopen(to_child[1], "w");
        out_ = fdopen(from_child[0], "r");
        std::string line;
        if (read_line(line) && line.rfind("READY", 0) == 0) {
            ready_ = line.size() > 6 ? line.substr(6) : "";
            ok_ = true;
        }
    }
    ~PythonPeer() {
        if (in_ != nullptr) std::fclose(in_);
        if (out_ != nullptr) std::fclose(out_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool ok() const { return ok_; }
    const std::string& ready() const { return ready_; }
    const std::string& last() const { return last_; }

    // One timed repetition: the peer's own wall-clock seconds, or -1 when it failed.
    double run() {
        if (!ok_) return -1.0;
        std::fputs("RUN\n", in_);
        std::fflush(in_);
        std::string line;
        double s = -1.0;
        char rest[512] = {};
        if (!read_line(line) || std::sscanf(line.c_str(), "TIME %lf %511[^\n]", &s, rest) < 1) {
            ok_ = false;
            return -1.0;
        }
        last_ = rest;
        return s;
    }

private:
    bool read_line(std::string& line) {
        line.clear();
        char buf[4096];
        while (std::fgets(buf, sizeof buf, out_) != nullptr) {
            line += buf;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                return true;
            }
        }
        return !line.empty();
    }
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
    bool ok_ = false;
    std::string ready_, last_;
};

}  // namespace tormex::bench

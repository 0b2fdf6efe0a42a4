#include "app/job_command.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tormex {
namespace {

constexpr std::string_view kUsage = "usage: tormex CODE [WORD [n]]   (or tormex alone for the console dialog)\n";

constexpr std::string_view kHelp =
    "usage: tormex CODE [WORD [n]]   (or tormex alone for the console dialog)\n"
    "\n"
    "Run it in the working directory of a compound.\n"
    "  CODE  the compound code: 1 to 6 letters, digits, \"_\" or \"-\", the first a letter\n"
    "  WORD  a program or option, for example CRYSDA (crystal data), VOZO (Fourier\n"
    "        recycling from the partial model in atoms), FCALC, PATTER, R2, ZEBO\n"
    "  n     the maximum number of solutions for HOLVA and ORIENT\n"
    "The files a run reads and leaves are described in README.md.\n";

void put(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// Each argument becomes one word of the job record: no blanks, commas or line breaks inside.
bool one_word(std::string_view word) {
    if (word.empty()) return false;
    for (const char c : word) {
        if (c == ',' || c == ' ' || (c >= '\t' && c <= '\r')) return false;
    }
    return true;
}

int cannot_write(const std::string& why) {
    put(stderr, "tormex: the job record qmjob cannot be written: " + why + "\n");
    return 1;
}

// Writes the job record under a fresh name and renames it into place, so that a link planted as
// qmjob is replaced, never written through. The signals that end a job at the terminal wait until
// the fresh file is renamed or removed, so it never stays behind.
int write_job_record(const std::string& record) {
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, s);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const std::string fresh = "./.qmjob." + std::to_string(::getpid());
    std::string why;
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
    } else {
        const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        const int write_error = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            why = std::strerror(written ? errno : write_error);
        } else if (::rename(fresh.c_str(), "qmjob") != 0) {
            why = std::strerror(errno);
            struct stat st {};
            if (::lstat("qmjob", &st) == 0 && S_ISDIR(st.st_mode)) why = "a folder has its name";
        }
        if (!why.empty()) ::unlink(fresh.c_str());
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return why.empty() ? 0 : cannot_write(why);
}

}  // namespace

std::optional<int> take_command_line(int argc, const char* const* argv) {
    if (argc <= 1) return std::nullopt;
    const std::string_view first = argv[1];
    if (argc == 2 && (first == "-h" || first == "--help")) {
        put(stdout, kHelp);
        return 0;
    }
    std::string record;
    for (int i = 1; i < argc; ++i) {
        if (argc > 4 || !one_word(argv[i])) {
            put(stderr, kUsage);
            return 2;
        }
        if (i > 1) record += ' ';
        record += argv[i];
    }
    record += '\n';
    if (const int status = write_job_record(record); status != 0) return status;
    return std::nullopt;
}

}  // namespace tormex

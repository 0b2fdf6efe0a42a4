#include "app/job_command.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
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
    "        SOLVE: the crystal data, then the road that fits, asking nothing;\n"
    "        SOLVE GROUP: the same in the space group found from the data\n"
    "  n     1 to 55 (a number outside is taken as 55): HOLVA n expands at most the\n"
    "        n best heavy-atom sets; ORIENT n analyses at most n orientations, places\n"
    "        each at its best shifts and expands the placements DUNSEL ranks (at most 20)\n"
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

// Each argument becomes part of a text record that the run reads back: a byte that is no
// printable ASCII character cannot belong to any word the run takes, and some would change how the
// record is read (FF FE first makes it UTF-16 text, a UTF-8 byte-order mark is passed over).
bool printable_ascii(std::string_view word) {
    for (const char c : word) {
        if (c < '!' || c > '~') return false;
    }
    return true;
}

// The argument as the message shows it: other bytes as \xHH.
std::string shown_argument(std::string_view word) {
    std::string shown;
    for (const char c : word.substr(0, 40)) {
        if (c >= '!' && c <= '~') {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            shown += hex;
        }
    }
    return word.size() > 40 ? shown + "..." : shown;
}

int cannot_write(const std::string& why) {
    put(stderr, "tormex: the job record qmjob cannot be written: " + why + "\n");
    return 1;
}

// Why a write failed; a file-size limit is named, as the shell's message for it would not be.
std::string write_failure(int err) {
    if (err == EFBIG) return std::string(std::strerror(err)) + " (over the file-size limit, ulimit -f)";
    return std::strerror(err);
}

// ---- One job per folder ------------------------------------------------------------------------
//
// Two jobs in one folder would share the control data, the queue, the crystal data, the work files
// and the model. A job holds an advisory lock (flock) on the file qmlock of its folder from before
// it writes its job record to its end; the file names the job, so that a second job is refused
// with the name of the first. The kernel releases the lock when the process ends, however it ends,
// so a killed job leaves no lock behind (its qmlock, if left, is taken over by the next job). A
// job removes qmlock at its end while it still holds the lock; a job that finds the file gone or
// replaced under the lock it took starts over with the new file. The job's name is written only
// into a regular file of one name: anything else under the name (a link, a pipe, a hard link to
// a user's file, as `ln data.hkl qmlock` or a `cp -al` copy of a folder makes one) is removed and
// a fresh file takes its place, so that what it stands for is never written.

constexpr const char* kLockFile = "qmlock";

class FolderLock {
public:
    ~FolderLock() {
        if (fd_ < 0) return;
        ::unlink(kLockFile);  // still locked: no other job can have taken this file meanwhile
        ::close(fd_);
    }
    // Takes the lock for the job described; the exit status when the process must end here.
    std::optional<int> take(const std::string& job);

private:
    int fd_ = -1;
};

FolderLock folder_lock;

// The job that holds the lock, as its file describes it.
std::string running_job(int fd) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        char buf[256];
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        std::string text(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        if (const std::size_t nl = text.find('\n'); nl != std::string::npos) return text.substr(0, nl);
        ::usleep(10000);  // the job has just taken the lock and writes its name
    }
    return "a job whose name is not known yet";
}

// Removes the name qmlock from the folder; false when the folder keeps it.
bool name_removed() { return ::unlink(kLockFile) == 0 || errno == ENOENT; }

std::optional<int> FolderLock::take(const std::string& job) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int fd = ::open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ELOOP) {
            ::unlink(kLockFile);  // a link planted under the name is replaced, never followed
            continue;
        }
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // a lock file that this user may only read still locks; with none, the folder cannot
            // be written and the job stops at its first file with the reason
            fd = ::open(kLockFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) return std::nullopt;
        }
        if (fd < 0) {
            put(stderr, std::string("tormex: the lock file qmlock of the folder cannot be used: ") +
                            (errno == EISDIR ? "a folder has its name" : std::strerror(errno)) + "\n");
            return 1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);  // a pipe or a device under the name is no job's lock file: replaced
            if (name_removed()) continue;
            return std::nullopt;  // a folder that cannot be written: the job stops at its first file
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            if (err != EWOULDBLOCK) {
                ::close(fd);
                put(stderr, std::string("tormex: the lock file qmlock of the folder cannot be locked: ") +
                                std::strerror(err) + "\n");
                return 1;
            }
            const std::string other = running_job(fd);
            ::close(fd);
            put(stderr, "tormex: another job runs in this folder: " + other + "\n");
            put(stderr, "tormex: one job at a time in a folder; wait for it to end, or run this job in a copy of the folder\n");
            return 1;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) != 0 || ::lstat(kLockFile, &named) != 0 || held.st_dev != named.st_dev ||
            held.st_ino != named.st_ino) {
            ::close(fd);  // the file was removed or replaced by the job that ended: take the new one
            continue;
        }
        if (held.st_nlink != 1) {
            // a file of other names too: no job holds it (this one has its lock), and what it is
            // under its other names stays as it is
            if (name_removed()) {
                ::close(fd);
                continue;
            }
            fd_ = fd;  // a folder that cannot be written: locked, nothing written
            return std::nullopt;
        }
        fd_ = fd;
        char when[32] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (::localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        const std::string line =
            job + " (process " + std::to_string(::getpid()) + ", started " + when + ")\n";
        // the name is a courtesy to the next job: a folder at its file-size limit goes on without it
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t n = ::pwrite(fd, line.data(), line.size(), 0);
        }
        return std::nullopt;
    }
    put(stderr, "tormex: the lock file qmlock of the folder keeps changing: another job is starting here\n");
    return 1;
}

// The job of a command without arguments: the record qmjob holds, or the console dialog.
std::string job_of_record() {
    const int fd = ::open("qmjob", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    std::string text;
    if (fd >= 0) {
        struct stat st {};
        char buf[81];
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            const ssize_t n = ::read(fd, buf, sizeof buf - 1);
            if (n > 0) text.assign(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    text = text.substr(0, text.find('\n'));
    bool readable = !text.empty();
    for (const char c : text) readable = readable && c >= ' ' && c <= '~';
    return readable ? text : "the console dialog";
}

// Writes the job record under a fresh name and renames it into place, so that a link planted as
// qmjob is replaced, never written through. The signals that end a job at the terminal wait until
// the fresh file is renamed or removed, so it never stays behind. A fresh name left by an earlier
// process of the same number is its leftover (this job holds the folder), and is replaced.
int write_job_record(const std::string& record) {
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&ending, s);
    sigprocmask(SIG_BLOCK, &ending, &before);
    const std::string fresh = "./.qmjob." + std::to_string(::getpid());
    std::string why;
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(fresh.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) {
        if (::unlink(fresh.c_str()) == 0) {
            fd = ::open(fresh.c_str(), flags, 0666);
        } else {
            why = fresh.substr(2) + ", left by an earlier run, cannot be replaced: " + std::strerror(errno);
        }
    }
    if (fd < 0) {
        if (why.empty()) why = std::strerror(errno);
    } else {
        const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        const int write_error = errno;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            why = write_failure(written ? errno : write_error);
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

// The job the arguments name, as one line of words; the exit status when they name none.
std::optional<int> job_of_arguments(int argc, const char* const* argv, std::string& record) {
    for (int i = 1; i < argc; ++i) {
        if (argc > 4 || !one_word(argv[i])) {
            put(stderr, kUsage);
            return 2;
        }
        if (!printable_ascii(argv[i])) {
            put(stderr, std::string("tormex: ") + (i == 1 ? "the compound code " : "the word ") +
                            shown_argument(argv[i]) + " holds a byte that is no printable ASCII character\n");
            if (i == 1) put(stderr, "tormex: a compound code has 1 to 6 letters, digits, _ or -, the first a letter\n");
            return 1;  // as the job refuses a code it cannot take
        }
        if (i > 1) record += ' ';
        record += argv[i];
    }
    return std::nullopt;
}

}  // namespace

namespace {

bool is_word(const char* argument, std::string_view word) {
    std::string w = argument;
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w == word;
}

}  // namespace

bool asks_for_solve(int argc, const char* const* argv) { return argc >= 3 && is_word(argv[2], "SOLVE"); }

bool solve_finds_group(int argc, const char* const* argv) { return argc >= 4 && is_word(argv[3], "GROUP"); }

std::optional<int> take_folder_for_solve(int argc, const char* const* argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    std::string record;
    if (const auto status = job_of_arguments(argc, argv, record)) return status;
    if (argc != 3 && !(argc == 4 && solve_finds_group(argc, argv))) {
        put(stderr, "usage: tormex CODE SOLVE [GROUP]   (SOLVE takes no number)\n");
        return 2;
    }
    return folder_lock.take(record);
}

int write_job(const std::string& record) { return write_job_record(record + '\n'); }

std::optional<int> take_command_line(int argc, const char* const* argv) {
    // A write beyond the file-size limit (ulimit -f) fails with EFBIG and is reported with the
    // file's name, like a full disk, rather than killing the job half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc <= 1) return folder_lock.take(job_of_record());
    const std::string_view first = argv[1];
    if (argc == 2 && (first == "-h" || first == "--help")) {
        put(stdout, kHelp);
        return 0;
    }
    std::string record;
    if (const auto status = job_of_arguments(argc, argv, record)) return status;
    if (const auto status = folder_lock.take(record)) return status;
    record += '\n';
    if (const int status = write_job_record(record); status != 0) return status;
    return std::nullopt;
}

}  // namespace tormex

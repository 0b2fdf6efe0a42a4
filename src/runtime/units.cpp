#include "runtime/units.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

namespace fs = std::filesystem;

// The units of the process: none connected, no failed write-back, no failure handler.
TORMEX_SAVED_LOCAL(Units, units_of_process);

Units& Units::instance() { return units_of_process; }

// The directory is made canonical, the last name is not: a link there is the name of the file
// in this directory, never the file it points to. The absolute name costs the working folder's
// name (one system call that cannot fail on a name); the folder's canonical name is looked up in
// the file system only the first time in a run. A folder that does not exist (yet) is resolved
// as far as it exists and looked up again the next time.
std::string Units::canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
    if (!p.has_filename()) return p.string();
    const std::string folder = p.parent_path().string();
    std::map<std::string, std::string>& known = instance().canonical_folders_;
    auto it = known.find(folder);
    if (it == known.end()) {
        const fs::path dir = fs::canonical(p.parent_path(), ec);
        if (ec) {
            const fs::path partly = fs::weakly_canonical(p.parent_path(), ec);
            return ec ? p.string() : (partly / p.filename()).string();
        }
        it = known.emplace(folder, dir.string()).first;
    }
    return (fs::path(it->second) / p.filename()).string();
}

const Units::Connection* Units::find(int unit) const {
    auto it = units_.find(unit);
    return it == units_.end() ? nullptr : it->second.get();
}

Units::Connection& Units::conn(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end()) {
        // a transfer on an unconnected unit is a programming error of the caller
        if (failure_ != nullptr) failure_(unit, "transfer on an unconnected unit");
        throw InternalError("transfer on the unconnected unit " + std::to_string(unit));
    }
    return *it->second;
}

bool Units::connected(int unit) const { return find(unit) != nullptr; }

namespace {

std::uint32_t u32_at(const std::string& all, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(all[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 3])) << 24;
}

// Splits text into records. A UTF-8 byte-order mark goes, and so does the carriage return of a
// Windows line end; damage that would be read as data is named in fault instead, or, with
// passed_over, a damaged line is left out and named there.
bool split_text(const std::string& all, std::vector<std::string>& records, std::string& fault,
                std::vector<std::string>* passed_over = nullptr) {
    if (all.size() >= 2 && ((all[0] == '\xFF' && all[1] == '\xFE') || (all[0] == '\xFE' && all[1] == '\xFF'))) {
        fault = "UTF-16 text, not plain text";
        return false;
    }
    std::size_t start = all.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 0;
    while (start < all.size()) {
        const std::size_t nl = all.find('\n', start);
        const std::size_t end = nl == std::string::npos ? all.size() : nl;
        std::string rec = all.substr(start, end - start);
        ++line;
        const std::string n = std::to_string(line);
        std::string damage;  // what is wrong with the line, and the fault of a refused file
        std::string refusal;
        if (rec.find('\0') != std::string::npos) {
            damage = "a NUL byte";
            refusal = damage + " in line " + n;
        } else if (!rec.empty() && rec.back() == '\r') {
            rec.pop_back();
            if (!rec.empty() && rec.back() == '\r') {
                damage = "a doubled carriage return";
                refusal = damage + " at the end of line " + n;
            }
        }
        if (damage.empty()) {
            records.push_back(std::move(rec));
        } else if (passed_over != nullptr) {
            passed_over->push_back("line " + n + " (" + damage + ")");
        } else {
            fault = refusal;
            return false;
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return true;
}

// The records of an unformatted file; a torn record ends the data.
void split_framed(const std::string& all, std::vector<std::string>& records) {
    std::size_t k = 0;
    while (all.size() - k >= 8) {
        const std::size_t n = u32_at(all, k);
        if (n > all.size() - k - 8 || u32_at(all, k + 4 + n) != n) break;
        records.push_back(all.substr(k + 4, n));
        k += 8 + n;
    }
}

// Appends one record as the file holds it: a text line, or the data between its lengths.
void append_framed(std::string& out, const std::string& rec, Form form) {
    if (form == Form::Formatted) {
        out += rec;
        out += '\n';
        return;
    }
    const auto n = static_cast<std::uint32_t>(rec.size());
    char len[4];
    for (int i = 0; i < 4; ++i) len[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    out.append(len, 4);
    out += rec;
    out.append(len, 4);
}

// A file that its permissions keep from being written: no write bit at all (which the superuser
// is held to as well), or refused to this user.
bool write_protected(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Why a write failed, in words short enough to follow a file name on a console line.
std::string reason_of(int err) {
    if (err == EISDIR) return "a directory";
    if (err == EACCES || err == EPERM) return "not writable";
    return std::strerror(err);
}

// Why no new file can be made beside the one to be written.
std::string folder_reason(int err) {
    if (err == EACCES || err == EPERM) return "folder not writable";
    return std::strerror(err);
}

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The work copies of a write-back are named with this prefix and the process number, so that a
// copy left by a killed process can be told from one in use.
constexpr std::string_view kWorkCopyPrefix = ".tormex-part.";

}  // namespace

// The whole content of a regular file (a link is followed), its status, or the error and why.
bool Units::read_whole(const std::string& path, std::string& all, struct stat& st, int& err, std::string& fault) {
    // O_NONBLOCK: a pipe planted under the name must not hang the open
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        err = errno;
        fault = err == EISDIR ? "a directory" : "not readable (" + std::string(std::strerror(err)) + ")";
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool dir = S_ISDIR(st.st_mode);
        ::close(fd);
        err = dir ? EISDIR : EINVAL;
        fault = dir ? "a directory" : "not a regular file";
        return false;
    }
    all.clear();
    all.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = errno;
            fault = "not readable (" + std::string(std::strerror(err)) + ")";
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::string Units::text_fault(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return std::string();
    std::string all;
    struct stat st {};
    int err = 0;
    std::string fault;
    std::vector<std::string> records;
    if (read_whole(path, all, st, err, fault)) split_text(all, records, fault);
    return fault;
}

bool Units::load(Connection& c, int& err, bool pass_over_damage) {
    std::string all;
    struct stat st {};
    if (!read_whole(c.path, all, st, err, fault_)) return false;
    c.records.clear();
    if (c.form == Form::Formatted) {
        if (!split_text(all, c.records, fault_, pass_over_damage ? &passed_over_ : nullptr)) {
            c.records.clear();
            err = EILSEQ;
            return false;
        }
    } else {
        split_framed(all, c.records);
    }
    // Appending later goes into this file only when the name is the file itself, not a link to
    // it, and no other name shares it.
    struct stat named {};
    c.own_file = ::lstat(c.path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && named.st_nlink == 1 &&
                 named.st_dev == st.st_dev && named.st_ino == st.st_ino;
    c.device = static_cast<std::uint64_t>(st.st_dev);
    c.inode = static_cast<std::uint64_t>(st.st_ino);
    c.size_left = -1;
    c.synced = c.records.size();
    c.disk_exact = true;
    return true;
}

// Appends data to the file of the connection if it is still the one this process read or wrote
// there. False when it is not (nothing written, failed false); true when it was tried (failed
// and why tell how it went).
bool Units::append_to_own_file(Connection& c, const std::string& data, bool& failed, std::string& why) {
    failed = false;
    if (!c.own_file) return false;
    // read as well: the last byte of the file is looked at
    const int fd = ::open(c.path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;  // gone, a link or a directory now: the whole file is written anew
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                      static_cast<std::uint64_t>(st.st_dev) == c.device &&
                      static_cast<std::uint64_t>(st.st_ino) == c.inode;
    if (!same) {
        ::close(fd);
        return false;
    }
    // the open for writing has shown that this user may write it; the superuser is held to the
    // write bits as well
    if ((st.st_mode & 0222) == 0) {
        ::close(fd);
        failed = true;
        why = "not writable";
        return true;
    }
    std::string out;
    // a last line without its line end is ended first, so the new records start a line; a file
    // still of the size this connection left it at ends with a line end of its own
    if (c.form == Form::Formatted && st.st_size > 0 && st.st_size != c.size_left) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') out += '\n';
    }
    out += data;
    bool ok = write_all(fd, out);
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        failed = true;
        why = reason_of(err);
    }
    c.size_left = ok ? static_cast<std::int64_t>(st.st_size) + static_cast<std::int64_t>(out.size()) : -1;
    return true;
}

// Writes data as the whole file: under a fresh name of its own in the same directory, created
// exclusively, then renamed over the name, so that a link there is replaced and not followed.
bool Units::replace_whole(const std::string& path, const std::string& data, std::string& why) {
    Connection c;
    c.path = canonical(path);
    int err = 0;
    return write_whole(c, data, why, err);
}

bool Units::write_whole(Connection& c, const std::string& data, std::string& why, int& err) {
    const fs::path target(c.path);
    mode_t mode = 0666;
    bool keep_mode = false;
    struct stat st {};
    if (::lstat(c.path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = "a directory";
            err = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            if (write_protected(c.path, st)) {
                why = "not writable";
                err = EACCES;
                return false;
            }
            mode = st.st_mode & 07777;
            keep_mode = true;
        }
    }
    const std::string stem =
        (target.parent_path() / (std::string(kWorkCopyPrefix) + std::to_string(::getpid()) + ".")).string();
    std::string work;
    int fd = -1;
    for (int attempt = 1; attempt <= 100 && fd < 0; ++attempt) {
        work = stem + std::to_string(attempt) + "." + target.filename().string();
        fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        err = errno;
        why = folder_reason(err);
        return false;
    }
    bool ok = write_all(fd, data);
    err = ok ? 0 : errno;
    if (ok && keep_mode && ::fchmod(fd, mode) != 0) {
        ok = false;
        err = errno;
    }
    struct stat written {};
    if (ok && ::fstat(fd, &written) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(work.c_str(), c.path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(work.c_str());
        why = reason_of(err);
        return false;
    }
    c.own_file = true;
    c.device = static_cast<std::uint64_t>(written.st_dev);
    c.inode = static_cast<std::uint64_t>(written.st_ino);
    c.size_left = static_cast<std::int64_t>(written.st_size);
    return true;
}

void Units::note_failure(const Connection& c, const std::string& why) {
    for (FailedWrite& f : failed_) {
        if (f.path == c.path) {
            f.reason = why;
            return;
        }
    }
    failed_.push_back({c.path, why});
}

bool Units::store(Connection& c) {
    if (c.path.empty()) return true;
    // Only a text file that this connection put in place and that has only grown since is
    // appended to; everything else is written whole and renamed into place, so that a full disk
    // or a kill in the middle leaves the file as it was.
    const bool append = c.written_back && c.form == Form::Formatted && c.disk_exact && c.synced <= c.records.size();
    std::string why;
    bool failed = false;
    bool tried = false;
    if (append) {
        std::string tail;
        for (std::size_t i = c.synced; i < c.records.size(); ++i) append_framed(tail, c.records[i], c.form);
        tried = append_to_own_file(c, tail, failed, why);
    }
    if (!tried) {
        std::string whole;
        for (const std::string& rec : c.records) append_framed(whole, rec, c.form);
        int err = 0;
        failed = !write_whole(c, whole, why, err);
    }
    if (failed) {
        // the file may now hold part of the records: the next write-back rewrites it whole
        c.disk_exact = false;
        note_failure(c, why);
        if (write_failure_ != nullptr) write_failure_(c.path, why);
        return false;
    }
    c.synced = c.records.size();
    c.disk_exact = true;
    c.dirty = false;
    c.written_back = true;
    return true;
}

bool Units::open_named(int unit, const std::string& path, Form form, bool must_exist, int& err,
                       bool pass_over_damage) {
    err = 0;
    fault_.clear();
    passed_over_.clear();
    close(unit, true);
    auto c = std::make_unique<Connection>();
    c->path = canonical(path);
    c->form = form;
    // The file is read at once; only its absence sends the connect to the making of a new one.
    if (!load(*c, err, pass_over_damage) && err != ENOENT && err != ENOTDIR) return false;
    if (err != 0) {
        err = 0;
        fault_.clear();
        if (must_exist) {
            err = ENOENT;
            fault_ = "missing";
            return false;
        }
        // created at once and exclusively: a dangling link under the name is replaced
        if (!write_whole(*c, std::string(), fault_, err)) return false;
    }
    units_[unit] = std::move(c);
    return true;
}

void Units::open_scratch(int unit, Form form) {
    close(unit, true);
    auto c = std::make_unique<Connection>();
    c->form = form;
    units_[unit] = std::move(c);
}

bool Units::close(int unit, bool keep) {
    auto it = units_.find(unit);
    if (it == units_.end()) return true;
    Connection& c = *it->second;
    bool ok = true;
    if (!c.path.empty()) {
        if (keep) {
            if (c.dirty || !c.disk_exact) ok = store(c);
        } else {
            std::error_code ec;
            fs::remove(c.path, ec);  // a link is removed, not what it points to
        }
    }
    units_.erase(it);
    return ok;
}

bool Units::read_record(int unit, std::string& record) {
    Connection& c = conn(unit);
    if (c.pos >= c.records.size()) {
        c.after_eof = true;
        record.clear();
        return false;
    }
    record = c.records[c.pos++];
    return true;
}

void Units::write_record(int unit, std::string_view record) {
    Connection& c = conn(unit);
    c.after_eof = false;
    if (c.pos < c.records.size()) {
        c.records.resize(c.pos);
        if (c.synced > c.pos) {
            c.synced = c.pos;
            c.disk_exact = false;
        }
    }
    c.records.emplace_back(record);
    c.pos = c.records.size();
    c.dirty = true;
}

void Units::rewind(int unit) {
    Connection& c = conn(unit);
    c.pos = 0;
    c.after_eof = false;
}

void Units::backspace(int unit) {
    Connection& c = conn(unit);
    if (c.after_eof) {
        c.after_eof = false;  // back over the end of the file only
        return;
    }
    if (c.pos > 0) --c.pos;
}

void Units::endfile(int unit) {
    Connection& c = conn(unit);
    if (c.pos < c.records.size()) {
        c.records.resize(c.pos);
        if (c.synced > c.pos) {
            c.synced = c.pos;
            c.disk_exact = false;
        }
        c.dirty = true;
    }
    c.after_eof = false;
}

bool Units::sync(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end()) return true;
    Connection& c = *it->second;
    if (c.path.empty() || (!c.dirty && c.disk_exact)) return true;
    return store(c);
}

void Units::sync_all() {
    for (auto& [u, c] : units_) sync(u);
}

std::vector<Units::FailedWrite> Units::close_all() {
    const WriteFailureHandler handler = write_failure_;
    write_failure_ = nullptr;
    while (!units_.empty()) close(units_.begin()->first, true);  // a failure lands in failed_
    write_failure_ = handler;
    std::vector<FailedWrite> failed;
    failed.swap(failed_);
    return failed;
}

void Units::remove_stale_work_copies(const std::string& directory) {
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_work_copy_name(name)) continue;
        const long pid = std::strtol(name.c_str() + kWorkCopyPrefix.size(), nullptr, 10);
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still running
        std::error_code rm;
        if (fs::is_regular_file(fs::symlink_status(it->path(), rm))) fs::remove(it->path(), rm);
    }
}

bool Units::is_work_copy_name(std::string_view name) {
    return name.substr(0, kWorkCopyPrefix.size()) == kWorkCopyPrefix;
}

std::string Units::shown_name(const std::string& path) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) return path;
    const fs::path rel = fs::path(path).lexically_relative(cwd);
    if (rel.empty() || *rel.begin() == "..") return path;
    return rel.string();
}

bool Units::file_exists(const std::string& path) const {
    std::error_code ec;
    return fs::exists(canonical(path), ec);
}

int Units::unit_of(const std::string& path) const {
    // Only a connection to a file of the same last name can be the one: the whole name (which
    // asks for the working folder's) is made only when there is such a connection.
    const std::string last = fs::path(path).lexically_normal().filename().string();
    if (!last.empty() && last != "." && last != "..") {
        bool candidate = false;
        for (const auto& [u, c] : units_) {
            if (!c->path.empty() && fs::path(c->path).filename() == last) {
                candidate = true;
                break;
            }
        }
        if (!candidate) return 0;
    }
    const std::string p = canonical(path);
    for (const auto& [u, c] : units_) {
        if (!c->path.empty() && c->path == p) return u;
    }
    return 0;
}

std::string Units::path_of(int unit) const {
    const Connection* c = find(unit);
    return c ? c->path : std::string();
}

std::string Units::shown_name_of(int unit) const {
    const Connection* c = find(unit);
    if (c == nullptr || c->path.empty()) return std::string();
    if (c->shown.empty()) c->shown = shown_name(c->path);
    return c->shown;
}

bool Units::is_scratch(int unit) const {
    const Connection* c = find(unit);
    return c && c->path.empty();
}

Form Units::form_of(int unit) const {
    const Connection* c = find(unit);
    return c ? c->form : Form::Formatted;
}

int Units::record_count(int unit) const {
    const Connection* c = find(unit);
    return c ? static_cast<int>(c->records.size()) : 0;
}

int Units::position(int unit) const {
    const Connection* c = find(unit);
    return c ? static_cast<int>(c->pos) : 0;
}

void Units::reset() {
    units_.clear();
    failed_.clear();
    fault_.clear();
    passed_over_.clear();
    canonical_folders_.clear();
}

}  // namespace tormex

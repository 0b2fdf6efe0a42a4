/*
 * Holds each connected file in memory as a list of records and carries out the transfers there.
 * Connecting loads or creates the file, reads and writes move a position through the list, and
 * sync or close hands changed records to store. The fields synced and disk_exact link the two
 * sides: whatever cuts or replaces records already on disk must lower synced and clear disk_exact,
 * or store would append where it has to rewrite. Paths whose write-back failed gather in failed_
 * until close_all hands them over.
 */
#include "kernel/units.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kernel/farray.hpp"
#include "kernel/process_state.hpp"

namespace tormex {

namespace fs = std::filesystem;

// The units of the process: none connected, no failed write-back, no failure handler.
TORMEX_SAVED_LOCAL(Units, units_of_process);

Units& Units::instance() { return units_of_process; }

// Gives different spellings of a path one form, so that unit_of can compare plain strings. The
// weak variant also accepts a path whose last parts do not exist yet, as for a file about to be
// created. On an error the absolute path is tidied by its text alone.
std::string Units::canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.lexically_normal().string() : c.string();
}

// Serves the queries, which answer for an unconnected unit with a neutral value. Transfers go
// through conn, which treats that case as an error.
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

bool Units::load(Connection& c) {
    std::ifstream f(c.path, std::ios::binary);
    if (!f) return false;
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    c.records.clear();
    if (c.form == Form::Formatted) {
        std::size_t start = 0;
        // A newline ends a record and does not start another: "a", an empty line and "b", each
        // ended by a newline, give three records, the second one empty.
        while (start < all.size()) {
            std::size_t nl = all.find('\n', start);
            std::size_t end = nl == std::string::npos ? all.size() : nl;
            std::string rec = all.substr(start, end - start);
            if (!rec.empty() && rec.back() == '\r') rec.pop_back();
            c.records.push_back(std::move(rec));
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    } else {
        std::size_t k = 0;
        // Puts the length together byte by byte, so the byte order of the host does not matter.
        // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended.
        auto u32 = [&](std::size_t at) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(all[at])) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 2])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 3])) << 24;
        };
        while (k + 4 <= all.size()) {
            const std::uint32_t n = u32(k);
            // The size test must come first, as it keeps the read of the closing length inside the
            // data. A record of 12 bytes takes 20 in the file, so k moves on by 8 + n.
            if (k + 8 + n > all.size() || u32(k + 4 + n) != n) break;  // a torn record ends the data
            c.records.push_back(all.substr(k + 4, n));
            k += 8 + n;
        }
    }
    c.synced = c.records.size();
    c.disk_exact = true;
    return true;
}

namespace {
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
}  // namespace

bool Units::store(Connection& c) {
    if (c.path.empty()) return true;
    // With 5 records of which 3 are synced and the disk exact, only records 4 and 5 are appended.
    // Once disk_exact is false the file is truncated and all 5 are written.
    const bool append = c.disk_exact && c.synced <= c.records.size();
    std::ofstream f(c.path, append ? std::ios::binary | std::ios::app
                                   : std::ios::binary | std::ios::trunc);
    std::string out;
    for (std::size_t i = append ? c.synced : 0; i < c.records.size(); ++i) append_framed(out, c.records[i], c.form);
    if (f) {
        f.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Closing before the test flushes the buffer, so an error that shows up only then, such as
        // a full disk, still counts as a failed write.
        f.close();
    }
    if (!f) {
        // the file may now hold part of the records: the next write-back rewrites it whole
        c.disk_exact = false;
        if (std::find(failed_.begin(), failed_.end(), c.path) == failed_.end()) failed_.push_back(c.path);
        return false;
    }
    c.synced = c.records.size();
    c.disk_exact = true;
    c.dirty = false;
    return true;
}

bool Units::open_named(int unit, const std::string& path, Form form, bool must_exist, int& err) {
    err = 0;
    // Done before loading, so that if the unit held this same file, its pending records are on
    // disk when they are read back.
    close(unit, true);
    auto c = std::make_unique<Connection>();
    c->path = canonical(path);
    c->form = form;
    std::error_code ec;
    if (fs::exists(c->path, ec)) {
        if (!load(*c)) {
            err = errno ? errno : EIO;
            return false;
        }
    } else {
        if (must_exist) {
            err = ENOENT;
            return false;
        }
        // Creates the file at once, so it exists even if nothing is ever written to the unit.
        std::ofstream f(c->path, std::ios::binary | std::ios::trunc);
        if (!f) {
            err = errno ? errno : EACCES;
            return false;
        }
    }
    // The unit is entered only after loading or creating succeeded, so a failed connect leaves it
    // unconnected.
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
            fs::remove(c.path, ec);
        }
    }
    // The connection goes even when the write-back failed. Its records are then lost, and the
    // false result and the path in failed_ are what remains.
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
        // Only a cut into synced records spoils the disk copy. With 5 records and 3 synced, a
        // write at position 4 drops record 5 and can still append; at position 2 it lowers synced
        // to 2 and forces a rewrite.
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
    // After 3 records and a failed read, the first backspace only clears the flag and the second
    // moves to position 2, so the next read gives record 3 again.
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
        // A cut with no write after it still has to reach the disk.
        c.dirty = true;
    }
    c.after_eof = false;
}

bool Units::sync(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end()) return true;
    Connection& c = *it->second;
    // A failed store leaves disk_exact false, so the next sync tries again even if no record was
    // added since.
    if (c.path.empty() || (!c.dirty && c.disk_exact)) return true;
    return store(c);
}

void Units::sync_all() {
    // The results can be dropped here because store notes each failure in failed_.
    for (auto& [u, c] : units_) sync(u);
}

std::vector<std::string> Units::close_all() {
    while (!units_.empty()) close(units_.begin()->first, true);  // a failure lands in failed_
    std::vector<std::string> failed;
    failed.swap(failed_);
    return failed;
}

bool Units::file_exists(const std::string& path) const {
    std::error_code ec;
    return fs::exists(canonical(path), ec);
}

int Units::unit_of(const std::string& path) const {
    const std::string p = canonical(path);
    for (const auto& [u, c] : units_) {
        // Scratch units have an empty path and are passed over. The map is ordered, so the lowest
        // unit wins if several hold the same file.
        if (!c->path.empty() && c->path == p) return u;
    }
    return 0;
}

std::string Units::path_of(int unit) const {
    const Connection* c = find(unit);
    return c ? c->path : std::string();
}

bool Units::is_scratch(int unit) const {
    const Connection* c = find(unit);
    return c && c->path.empty();
}

Form Units::form_of(int unit) const {
    const Connection* c = find(unit);
    // An unconnected unit also answers Formatted, so this alone does not show that a unit is
    // connected.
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
    // Records not yet written back are lost, while an installed failure handler stays in place.
    units_.clear();
    failed_.clear();
}

}  // namespace tormex

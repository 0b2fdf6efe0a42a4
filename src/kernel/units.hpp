// Numbered units and sequential files.
//
// A unit (1..99) is either unconnected or connected to one named file of the working directory or
// to an anonymous scratch file. A connection holds the file's records in memory and a position:
// reading past the last record is the end-of-file condition; rewind and backspace move the
// position (backspace after the end of file steps back over the end of the file only); a write
// makes that record the last one, so an existing file opened for output keeps its records until
// the first write. Named files are written back to disk on close, on sync and at the end of the
// process; a scratch file never touches the disk and is gone when its unit is closed. A write-back
// appends only the records written since the last one, unless records already on disk were
// overwritten; so syncing a growing file often (the listings at every flush) stays cheap.
//
// A write-back that fails is never dropped: besides the false that sync and close give, the
// path is remembered, and close_all gives it at the end of the process, so the run fails.
//
// Formatted records are text lines (a trailing carriage return is dropped on reading).
// Unformatted records are stored with a 4-byte little-endian length before and after the data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tormex {

enum class Form { Formatted, Unformatted };

class Units {
public:
    static constexpr int kMaxUnit = 99;

    static Units& instance();

    bool connected(int unit) const;
    // Connects a unit to a named file. must_exist: status old; otherwise the file is created
    // (status new, empty). Returns false with an error number in err when the connect fails.
    bool open_named(int unit, const std::string& path, Form form, bool must_exist, int& err);
    void open_scratch(int unit, Form form);
    // Closes the unit (nothing when unconnected); keep=false removes a named file.
    // Returns false when writing the file back failed.
    bool close(int unit, bool keep);

    // Sequential transfer. read_record gives false at the end of the file.
    bool read_record(int unit, std::string& record);
    void write_record(int unit, std::string_view record);
    void rewind(int unit);
    void backspace(int unit);
    // Makes the current position the end of the file (drops every record after it).
    void endfile(int unit);

    // Writes a named file's records back to disk now (nothing for a scratch file or an
    // unconnected unit). False when the write failed.
    bool sync(int unit);
    void sync_all();
    // Closes every unit with keep (end of the process); gives the paths of the files whose
    // write-back failed, now or at any sync or close before, each once, and forgets them.
    std::vector<std::string> close_all();
    // The paths whose write-back failed so far (each once, in the order of the first failure).
    const std::vector<std::string>& failed_writes() const { return failed_; }

    // Whether a file exists on disk (or is a connected named file), and to which unit a file is
    // connected (0 when none).
    bool file_exists(const std::string& path) const;
    int unit_of(const std::string& path) const;
    std::string path_of(int unit) const;  // empty for scratch or unconnected
    bool is_scratch(int unit) const;
    Form form_of(int unit) const;
    int record_count(int unit) const;
    int position(int unit) const;  // records before the position

    // Drops every connection without writing anything (for tests that start a fresh process).
    void reset();

    // Called on a transfer through an unconnected unit (a programming error of the caller);
    // the error stop installs its own handler. The handler must not return; without one the
    // transfer throws InternalError.
    using FailureHandler = void (*)(int unit, const char* what);
    void set_failure_handler(FailureHandler h) { failure_ = h; }

private:
    struct Connection {
        std::string path;  // canonical path; empty for a scratch file
        Form form = Form::Formatted;
        std::vector<std::string> records;
        std::size_t pos = 0;
        bool after_eof = false;
        bool dirty = false;
        std::size_t synced = 0;  // records 1..synced are on disk unchanged
        bool disk_exact = true;  // the disk file holds exactly records 1..synced
    };

    Connection& conn(int unit);
    const Connection* find(int unit) const;
    static std::string canonical(const std::string& path);
    static bool load(Connection& c);
    bool store(Connection& c);

    std::map<int, std::unique_ptr<Connection>> units_;
    std::vector<std::string> failed_;  // paths whose write-back failed
    FailureHandler failure_ = nullptr;
};

}  // namespace tormex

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
// Nothing is ever written through a symbolic link or into a file shared with another name. The
// first write-back of a connection writes the whole file under a fresh name of its own in the
// same directory, created exclusively, and renames it into place, which replaces a link rather
// than following it. Only a text file that this connection has put in place so, and that has
// only grown since, is appended to by later write-backs (the listings at every flush), and only
// while it is still that very file (a regular file with one name). An unformatted file is always
// written whole. So a full disk or a killed process never leaves a work file cut short (only the
// tail of a listing that is being followed), and the work copy of a killed run never blocks a
// later one (they are removed at the next start). A file without write permission is refused,
// also for the superuser.
//
// A write-back that fails is never dropped: besides the false that sync and close give, the
// path and the reason are remembered, and close_all gives them at the end of the process, so the
// run fails. A write-failure handler, when one is installed, hears of each failure at once (the
// error stop installs one that ends the run with the file and the reason).
//
// Formatted records are text lines. On reading, a UTF-8 byte-order mark and Windows line ends are
// taken as they are meant; a NUL byte, a doubled carriage return at a line end and UTF-16 text
// are damage: the open is refused and last_fault() names it with the line, or, for a file whose
// lines stand each for itself (the run log), a damaged line is passed over and named in
// passed_over(). Appending to a file whose last line has no line end starts a new line.
// Unformatted records are stored with a 4-byte little-endian length before and after the data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace tormex {

enum class Form { Formatted, Unformatted };

class Units {
public:
    static constexpr int kMaxUnit = 99;

    static Units& instance();

    bool connected(int unit) const;
    // Connects a unit to a named file. must_exist: status old; otherwise the file is created
    // (status new, empty). Returns false with an error number in err when the connect fails;
    // last_fault() then says why in words (a directory, damage of a text file and its line).
    // pass_over_damage: a damaged line of a text file is left out of the records instead (and
    // named in passed_over()); a later write-back writes the file without it.
    bool open_named(int unit, const std::string& path, Form form, bool must_exist, int& err,
                    bool pass_over_damage = false);
    // Why the last failing open_named failed, in words ("a NUL byte in line 3").
    const std::string& last_fault() const { return fault_; }
    // The damaged lines that the last open_named passed over ("line 3 (a NUL byte)").
    const std::vector<std::string>& passed_over() const { return passed_over_; }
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
    // A write-back that failed: the path and why.
    struct FailedWrite {
        std::string path;
        std::string reason;
    };
    // Closes every unit with keep (end of the process); gives the files whose write-back failed,
    // now or at any sync or close before, each once, and forgets them. The write-failure handler
    // is not called here: the end of the process reports these itself.
    std::vector<FailedWrite> close_all();
    // The write-backs that failed so far (each file once, in the order of the first failure, with
    // the reason of its latest failure).
    const std::vector<FailedWrite>& failed_writes() const { return failed_; }

    // Why a file cannot be read as text (as last_fault() would name it); empty when it can or
    // when there is no file.
    static std::string text_fault(const std::string& path);

    // Removes the work copies that a killed process left in a directory (those of a process
    // that still runs stay).
    static void remove_stale_work_copies(const std::string& directory);
    // Whether a name is one of the work copies of a write-back.
    static bool is_work_copy_name(std::string_view name);
    // Puts `data` in place as the whole file at `path` the way a write-back does (a fresh work
    // copy renamed into place, never through a link); false with the reason in `why` otherwise.
    static bool replace_whole(const std::string& path, const std::string& data, std::string& why);

    // A file's name as the user is shown it: relative to the working directory when it lies
    // inside it ("lis1"), else the whole path.
    static std::string shown_name(const std::string& path);

    // Whether a file exists on disk (or is a connected named file), and to which unit a file is
    // connected (0 when none).
    bool file_exists(const std::string& path) const;
    int unit_of(const std::string& path) const;
    std::string path_of(int unit) const;  // empty for scratch or unconnected
    // shown_name of the file of a unit, made once for its connection (for the messages that name
    // the file at each of its records); empty for scratch or unconnected.
    std::string shown_name_of(int unit) const;
    bool is_scratch(int unit) const;
    Form form_of(int unit) const;
    int record_count(int unit) const;
    int position(int unit) const;  // records before the position

    // Drops every connection without writing anything, and forgets the folders resolved in the
    // run (for tests that start a fresh process).
    void reset();

    // Called on a transfer through an unconnected unit (a programming error of the caller);
    // the error stop installs its own handler. The handler must not return; without one the
    // transfer throws InternalError.
    using FailureHandler = void (*)(int unit, const char* what);
    void set_failure_handler(FailureHandler h) { failure_ = h; }
    // Called after a write-back failed (already remembered in failed_writes()) with the path and
    // the reason; it may end the run by throwing, or return, and sync or close then gives false.
    using WriteFailureHandler = void (*)(const std::string& path, const std::string& why);
    void set_write_failure_handler(WriteFailureHandler h) { write_failure_ = h; }

private:
    struct Connection {
        std::string path;  // canonical path; empty for a scratch file
        mutable std::string shown;  // shown_name(path), once it has been asked for
        Form form = Form::Formatted;
        std::vector<std::string> records;
        std::size_t pos = 0;
        bool after_eof = false;
        bool dirty = false;
        std::size_t synced = 0;  // records 1..synced are on disk unchanged
        bool disk_exact = true;  // the disk file holds exactly records 1..synced
        bool written_back = false;  // this connection has put the file in place by a write-back
        // The disk file this connection last read or wrote, when it may be appended to: a
        // regular file of one name, reached without a link.
        bool own_file = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        // The size this connection left that file at; -1 when it read it or does not know.
        std::int64_t size_left = -1;
    };

    Connection& conn(int unit);
    const Connection* find(int unit) const;
    static std::string canonical(const std::string& path);
    static bool read_whole(const std::string& path, std::string& all, struct stat& st, int& err, std::string& fault);
    bool load(Connection& c, int& err, bool pass_over_damage);
    bool store(Connection& c);
    static bool append_to_own_file(Connection& c, const std::string& data, bool& failed, std::string& why);
    static bool write_whole(Connection& c, const std::string& data, std::string& why, int& err);
    void note_failure(const Connection& c, const std::string& why);

    std::map<int, std::unique_ptr<Connection>> units_;
    std::vector<FailedWrite> failed_;  // write-backs that failed
    std::string fault_;                // why the last failing open failed
    std::vector<std::string> passed_over_;  // damaged lines the last open passed over
    // The canonical names of the folders this process has resolved, by their absolute names. A
    // folder is resolved once: the files come and go, are replaced and turn into links while the
    // job runs, and every open and existence test looks at the file itself again; the folders
    // that hold them (the working folder above all) stay what they are.
    std::map<std::string, std::string> canonical_folders_;
    FailureHandler failure_ = nullptr;
    WriteFailureHandler write_failure_ = nullptr;
};

}  // namespace tormex

#include "runtime/file_layer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace fs = std::filesystem;

namespace {

FileLayerHooks file_layer_hooks;  // constant-initialised: set before any static initialiser runs

// A run without the spool's hooks can neither report nor stop in order: it says so on the
// standard error stream and ends as an error stop would.
[[noreturn]] void no_layer_hook(std::string_view what) {
    std::fprintf(stderr, " ERROR : %.*s (no error stop installed)\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    throw RunEnd{kExitErrorStop, 0};
}

void layer_line(int32_t unit_number, std::string_view text) {
    if (file_layer_hooks.line == nullptr) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        return;
    }
    file_layer_hooks.line(unit_number, text);
}

void layer_screen(std::string_view text) { layer_line(unit::kScreenSpool, text); }

[[noreturn]] void layer_error_stop(std::string_view message, int32_t key, std::string_view name) {
    if (file_layer_hooks.error_stop != nullptr) file_layer_hooks.error_stop(message, key, name);
    no_layer_hook(message);
}

bool layer_stopping() { return file_layer_hooks.stopping != nullptr && file_layer_hooks.stopping(); }

[[noreturn]] void layer_failed_write(const std::string& path, const std::string& why) {
    if (file_layer_hooks.failed_write != nullptr) file_layer_hooks.failed_write(path, why);
    no_layer_hook("the file " + path + " could not be written: " + why);
}

// Whether an existing file may be written: it has a write bit (the superuser is held to that as
// well) and the user may write it.
bool file_writable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;
    return (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// What the file system answers for a disk name.
struct NameInquiry {
    int status = 0;          // 0, or the error number of a failing inquiry
    bool exists = false;     // a file or directory is there (a link counts by what it points to)
    bool link = false;       // the name is a symbolic link (dangling or not)
    bool directory = false;  // what is there is a directory
    bool regular = true;     // an existing entry that is a plain file
    int unit = 0;            // connected unit, 0 when none
    // Whether the file allows unformatted transfer: "YES", "NO" or "UNKNOWN".
    std::string unformatted = "UNKNOWN";
};

// An unformatted file is a chain of records framed by their 4-byte little-endian length before
// and after; a file that is not is refused for that form (an empty file allows it). Text files
// are checked by the units layer as they are read.
void tell_unformatted(const std::string& path, NameInquiry& q) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return;
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (all.empty()) return;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(all[at])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(all[at + 3])) << 24;
    };
    std::size_t k = 0;
    bool framed = true;
    while (k < all.size()) {
        if (all.size() - k < 8) {
            framed = false;
            break;
        }
        const std::size_t n = u32(k);
        if (n > all.size() - k - 8 || u32(k + 4 + n) != n) {
            framed = false;
            break;
        }
        k += 8 + n;
    }
    q.unformatted = framed ? "YES" : "NO";
}

// with_unformatted: also find out whether the file is one of unformatted records. The name is
// looked at once (and what a link points to, when it is one): the file can have been replaced
// since the last look.
NameInquiry inquire_name(const std::string& path, bool with_unformatted) {
    NameInquiry q;
    if (path.empty()) return q;
    std::error_code ec;
    const fs::file_status named = fs::symlink_status(path, ec);
    q.link = fs::is_symlink(named);
    const fs::file_status st = q.link ? fs::status(path, ec) : named;
    if (ec && ec != std::errc::no_such_file_or_directory) {
        q.status = ec.value();
        return q;
    }
    q.exists = fs::exists(st);
    q.directory = fs::is_directory(st);
    q.regular = !q.exists || fs::is_regular_file(st);
    q.unit = Units::instance().unit_of(path);
    if (q.exists && q.regular && with_unformatted) tell_unformatted(path, q);
    return q;
}

// The error stop for a file that cannot be used, with its disk name and the reason.
[[noreturn]] void file_error(const FStr<64>& FNAME, std::string_view reason) {
    SYSTB.CHOUT = " File " + disk_path(FNAME) + " refused: " + std::string(reason);
    layer_error_stop(SYSTB.CHOUT.view(), 0, "FILINQ");
}

// A file whose place a run's output takes when it is not fit to be kept: the name is freed (a
// link goes, not what it points to) and the screen says why.
void free_the_name(const std::string& path, std::string_view what) {
    std::error_code ec;
    fs::remove(path, ec);
    layer_screen(" File " + path + " " + std::string(what) + ": replaced by a new file");
}

// The compound code may not make a disk name: the run ends as for any unusable code.
[[noreturn]] void refuse_compound_code(std::string_view code) {
    layer_line(unit::kScreenSpool, " NOT ACCEPTED: " + std::string(rtrim_view(code)) + " is not a valid compound code");
    layer_line(unit::kScreenSpool, " (" + compound_code_fault(code) + ")");
    end_run_quit(kExitNormal);
}

}  // namespace

bool install_file_layer_hooks(FileLayerHooks hooks) {
    file_layer_hooks = hooks;
    return true;
}

std::string compound_code_fault(std::string_view code) {
    const std::string_view c = rtrim_view(code);
    if (c.empty()) return "no code";
    for (char ch : c) {
        if (!is_name_char(ch)) return "only letters, digits, _ and - may stand in a code";
    }
    // the code is cut to six characters wherever it is kept: a longer one would name another
    // compound's files
    if (c.size() > 6) return "more than 6 characters";
    const char first = c.front();
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return "the first character is not a letter";
    return std::string();
}

bool is_usable_compound_code(std::string_view code) { return compound_code_fault(code).empty(); }

std::string disk_path(const FStr<64>& FNAME) {
    std::string_view v = rtrim_view(FNAME.view());
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    return std::string(v);
}

void FILINX(FStr<64>& FNAME) {
    FStr<6> word;
    KERC2L(char_view(FNAME), char_view(word), 6);
    FNAME = word;
    const bool compound_named = FNAME == "spf" || FNAME == "cif" || FNAME == "hkl" || FNAME == "ins" ||
                                FNAME == "res";
    if (!compound_named || SYSTB.CCODE.is_blank()) return;
    if (!is_usable_compound_code(SYSTB.CCODE.view())) refuse_compound_code(SYSTB.CCODE.view());
    FStr<6> code;
    KERC2L(char_view(SYSTB.CCODE), char_view(code), 6);
    FNAME = std::string(rtrim_view(code.view())) + "." + word.str();
}

namespace {

std::string path_of_word(std::string_view FNAMEX) {
    FStr<64> FNAME = FNAMEX.substr(0, std::min<std::size_t>(FNAMEX.size(), 64));
    FILINX(FNAME);
    return disk_path(FNAME);
}

// The type words of the files a user brings under the program's names: the crystal input, the
// SHELX instruction, result and coordinate files, the CIF, the reflection file, the partial model
// and the reference model. SHELX users on Linux keep upper-case names (ZZULI2.ins).
bool user_file_word(std::string_view FNAMEX) {
    std::string word(FNAMEX.substr(0, std::min<std::size_t>(FNAMEX.size(), 6)));
    word = std::string(rtrim_view(word));
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view w : {"crysin", "ins", "res", "xyzn", "cif", "hkl", "atoms", "atlit"}) {
        if (word == w) return true;
    }
    return false;
}

bool same_but_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The regular files (a link counts by what it points to) whose names differ from the last name of
// path in letter case only, in its folder, sorted; as paths written like path.
std::vector<std::string> case_variants(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        std::error_code st;
        if (other == name || !same_but_case(other, name) || !fs::is_regular_file(it->status(st))) continue;
        found.push_back(p.has_parent_path() ? (p.parent_path() / other).string() : other);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The files the main listing has named as read under a name of other letter case.
struct CaseNotes {
    std::vector<std::string> said;
};
TORMEX_SAVED_LOCAL(CaseNotes, case_notes);

// Once a process for each file, and only into a main listing that is a file: a line written
// before the listings start would be lost, so it waits for the next read.
void note_case_variant(const std::string& found, const std::string& path) {
    std::vector<std::string>& said = case_notes.said;
    if (std::find(said.begin(), said.end(), found) != said.end()) return;
    if (Units::instance().path_of(unit::kLis1).empty()) return;
    said.push_back(found);
    layer_line(unit::kListingSpool, " File " + found + " read for " + path);
}

[[noreturn]] void refuse_case_variants(const std::string& path, const std::vector<std::string>& variants) {
    std::string names;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == variants.size() ? " and " : ", ") + variants[i];
    }
    SYSTB.CHOUT = " Their names differ in letter case only: keep one of them";
    layer_error_stop("Files " + names + (variants.size() == 2 ? " both" : " all") + " stand for " + path, 0, "FILINQ");
}

// The disk name of a type word, or for a user's input file the name it is found under (see
// input_disk_name).
std::string found_path(std::string_view FNAMEX, bool reading) {
    const std::string path = path_of_word(FNAMEX);
    if (path.empty() || !user_file_word(FNAMEX)) return path;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return path;  // anything of the name itself wins
    const std::vector<std::string> variants = case_variants(path);
    if (variants.empty()) return path;
    if (variants.size() > 1) refuse_case_variants(path, variants);
    if (reading) note_case_variant(variants.front(), path);
    return variants.front();
}

// What FILTES gives for a path: -1 when nothing is there, else the unit it is connected to (0
// when none).
int32_t connection_of(const std::string& path) {
    const NameInquiry q = inquire_name(path, false);
    return q.exists ? q.unit : -1;
}

}  // namespace

std::string input_disk_name(std::string_view FNAMEX, bool reading) { return found_path(FNAMEX, reading); }

std::string output_fault(std::string_view FNAMEX) {
    const std::string path = path_of_word(FNAMEX);
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (!fs::exists(st) || fs::is_symlink(st)) return std::string();
    if (fs::is_directory(st)) return "a directory";
    if (!fs::is_regular_file(st)) return "not a regular file";
    if (!file_writable(path)) return "not writable";
    return std::string();
}

std::string text_fault(std::string_view FNAMEX) { return Units::text_fault(path_of_word(FNAMEX)); }

void FILTES(std::string_view FNAMEX, int32_t& KINQ) { KINQ = connection_of(found_path(FNAMEX, false)); }

std::string_view access_word(Access access) {
    switch (access) {
        case Access::Input: return "INPUT";
        case Access::Output: return "OUTPUT";
        case Access::Scratch: return "SCRATCH";
    }
    return "";
}

void FILINQ(int32_t IUNIT, std::string_view FNAMEX, Form form, Access access, int32_t& KINQ,
            bool pass_over_damage) {
    FStr<64> FNAME = FNAMEX.substr(0, std::min<std::size_t>(FNAMEX.size(), 64));
    FILINX(FNAME);
    const FStr<7> FKEY = access_word(access);
    KINQ = 0;

    const bool input = access == Access::Input;
    const bool output = access == Access::Output;
    const bool scratch = access == Access::Scratch;
    if (IUNIT < 1 || IUNIT > 29) {
        layer_line(unit::kScreenSpool, " ");
        layer_line(unit::kScreenSpool, " ERROR in call FILINQ (" + edit_I(IUNIT, 3) + " " + std::string(FNAME.sub(1, 6)) +
                                   " " + std::string(FKEY.sub(1, 6)) + ")");
        layer_error_stop("Programmers error in call params", 148, "FILINQ");
    }

    FILCLO(IUNIT, Disposition::Keep);

    // Input is read from the file the user keeps under the name, in whatever letter case.
    if (input) FNAME = found_path(FNAMEX, true);
    const std::string path = disk_path(FNAME);
    const bool want_unformatted = form == Form::Unformatted;
    const NameInquiry first = inquire_name(path, want_unformatted);
    const int32_t KINQQ = first.exists ? first.unit : -1;
    if (KINQQ > 0 && KINQQ != IUNIT) {
        SYSTB.CHOUT = " File error: file, KINQQ, IUNIT = " + FStr<6>(FNAMEX).str() + edit_I(KINQQ, 3) +
                      edit_I(IUNIT, 3);
        layer_error_stop(SYSTB.CHOUT.view(), -4, "FILINQ");
    }

    const std::string name24(FNAME.sub(1, 24));
    if (first.status != 0) {
        layer_line(unit::kLis1, " ERROR Transmission error during execution of INQUIRE statement");
        layer_line(unit::kLis1, "ERROR ? Unit number:" + edit_I(IUNIT, 3) + " File name: " + name24 + " Error code:" +
                            edit_I(first.status, 4));
        file_error(FNAME, std::strerror(first.status));
    }

    auto connect_failure = [&](const char* which, int code, std::string_view reason) {
        layer_line(unit::kLis1, " ERROR : Transmission error during execution of OPEN statement");
        layer_line(unit::kLis1, std::string(" ERROR ! ") + which + ", option " + FKEY.str());
        layer_line(unit::kLis1, " ERROR ! Unit nr: " + edit_I(IUNIT, 2) + edit_X(4) + "Filenm: " + name24 + " Error code: " +
                            edit_I(code, 4));
        file_error(FNAME, reason);
    };
    Units& u = Units::instance();

    // Output never goes through a link planted under the name: the link goes, the file it
    // points to stays as it is.
    NameInquiry q = first;
    if (output && q.link) {
        free_the_name(path, "was a symbolic link");
        q = inquire_name(path, want_unformatted);
    }

    // An unformatted file that output replaces may be damaged: a killed run or a full disk can
    // never leave one of the program's so, but a file from elsewhere can; its place is taken.
    if (output && q.exists && q.unit == 0 && want_unformatted && q.unformatted == "NO") {
        free_the_name(path, "was damaged (broken records)");
        q = inquire_name(path, want_unformatted);
    }

    if (q.exists) {
        if (q.unit != 0) layer_error_stop(" 2007 ? impossible!", -4, "FILINQ");
        // Text files are checked as they are read (a NUL byte, a doubled carriage return), and
        // the reason is named there.
        if (want_unformatted && q.unformatted == "NO") {
            layer_line(unit::kLis1, " ERROR : The requested I/O-access mode for an already existing file");
            layer_line(unit::kLis1, " ERROR ! does not match the allowed I/O-access mode for this file as");
            layer_line(unit::kLis1, " ERROR ! found by INQUIRE for filenm: " + name24 + "Unit nr: " + edit_I(IUNIT, 2));
            layer_line(unit::kLis1, " ERROR ! Requested mode: " + FStr<11>("UNFORMATTED").str() + edit_X(5) + "UNFORMATTED mode allowed: " +
                                      FStr<7>(q.unformatted).str());
            std::error_code ec;
            const std::string full_name = fs::absolute(path, ec).string();
            if (!full_name.empty()) {
                layer_line(unit::kLis1, " ERROR : Full file name: " + FStr<63>(full_name).str());
            } else {
                layer_line(unit::kLis1, " ERROR : Full file name not returned by INQUIRE, unnamed file!");
            }
            file_error(FNAME, "not a file of unformatted records");
        }
        if (scratch) {
            u.open_scratch(IUNIT, form);
            u.rewind(IUNIT);
            KINQ = 0;
            return;
        }
        if (q.directory) connect_failure("on an already existing file", EISDIR, "a directory");
        if (!q.regular) connect_failure("on an already existing file", EINVAL, "not a regular file");
        if (output && !file_writable(path)) connect_failure("on an already existing file", EACCES, "not writable");
        int err = 0;
        if (u.open_named(IUNIT, path, form, true, err, pass_over_damage)) {
            u.rewind(IUNIT);
            KINQ = 0;
            return;
        }
        // A damaged file is refused as input; output takes its place.
        if (err != EILSEQ || !output) connect_failure("on an already existing file", err, u.last_fault());
        free_the_name(path, "was damaged (" + u.last_fault() + ")");
    }

    if (scratch) {
        u.open_scratch(IUNIT, form);
    } else if (output) {
        int err = 0;
        if (path.empty()) connect_failure("for a new file", ENOENT, "no name");
        if (!u.open_named(IUNIT, path, form, false, err)) connect_failure("for a new file", err, u.last_fault());
    }
    KINQ = -1;
}

void FILCLO(int32_t IUNIT, Disposition disposition) {
    if (IUNIT == unit::kConsoleIn || IUNIT == unit::kConsoleOut || IUNIT == unit::kScreenSpool) return;
    const bool keep = disposition == Disposition::Keep;
    Units& u = Units::instance();
    if (!u.connected(IUNIT)) return;
    const std::string path = u.path_of(IUNIT);
    if (u.close(IUNIT, keep) || layer_stopping()) return;
    for (const Units::FailedWrite& f : u.failed_writes()) {
        if (f.path == path) layer_failed_write(f.path, f.reason);
    }
}

bool open_output_or_discard(int32_t IUNIT, std::string_view FNAMEX, int32_t& KINQ) {
    Units& u = Units::instance();
    FILCLO(IUNIT, Disposition::Keep);
    KINQ = -1;
    const std::string path = path_of_word(FNAMEX);
    if (output_fault(FNAMEX).empty()) {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(path, ec))) free_the_name(path, "was a symbolic link");
        int err = 0;
        if (fs::exists(fs::symlink_status(path, ec))) {
            if (u.open_named(IUNIT, path, Form::Formatted, true, err)) {
                u.rewind(IUNIT);
                KINQ = 0;
                return true;
            }
            if (err == EILSEQ) free_the_name(path, "was damaged (" + u.last_fault() + ")");
        }
        if (!fs::exists(fs::symlink_status(path, ec)) && u.open_named(IUNIT, path, Form::Formatted, false, err)) {
            return true;
        }
    }
    u.open_scratch(IUNIT, Form::Formatted);
    return false;
}

bool drop_link(std::string_view FNAMEX) {
    const std::string path = path_of_word(FNAMEX);
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
    free_the_name(path, "was a symbolic link");
    return true;
}

bool drop_link_to_no_file(std::string_view FNAMEX) {
    const std::string path = path_of_word(FNAMEX);
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return false;
    const fs::file_status target = fs::status(path, ec);
    if (fs::is_regular_file(target)) return false;
    fs::remove(path, ec);
    layer_screen(" File " + path + " was a symbolic link to " + (fs::is_directory(target) ? "a folder" : "no file") +
                 ": removed");
    return true;
}

void KERASE(std::string_view FNAMEX) {
    const std::string path = path_of_word(FNAMEX);
    const int32_t KINQ = connection_of(path);
    if (KINQ > 0) {
        FILCLO(KINQ, Disposition::Delete);
        return;
    }
    std::error_code ec;
    const bool link = fs::is_symlink(fs::symlink_status(path, ec));  // also one that points nowhere
    if (KINQ == -1 && !link) return;
    FILCLO(unit::kDelete, Disposition::Keep);
    // Removing the file is what connecting it to the delete unit and closing that with delete
    // comes to; a link is removed itself, never what it points to; a directory of that name is
    // left alone.
    if (link || fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
}

std::string shown_file_name(std::string_view FNAMEX) { return path_of_word(FNAMEX); }

}  // namespace tormex

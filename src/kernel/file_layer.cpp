/*
 * Turns type words into disk names and connects, closes and deletes the files behind them. FILINX
 * makes the name, disk_path strips its blanks, and inquire_name asks the file system and the Units
 * table about the result. FILINQ builds on these: it frees the unit, refuses a file held by
 * another unit, compares the file's content with the requested form and only then opens. Names
 * depend on the compound code in SYSTB, so a change of that code changes which files the same
 * words reach.
 */
#include "kernel/file_layer.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "kernel/conversions.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/registers.hpp"
#include "kernel/run_end.hpp"
#include "kernel/spool.hpp"
#include "kernel/unit_roles.hpp"
#include "kernel/units.hpp"

namespace tormex {

namespace fs = std::filesystem;

namespace {

// '/' and '.' fail here, so a compound code cannot bring a directory or an extension of its own
// into the name FILINX makes. The explicit ranges keep the answer independent of the locale.
bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// What the file system answers for a disk name.
struct NameInquiry {
    int status = 0;          // 0, or the error number of a failing inquiry
    bool exists = false;
    bool regular = true;     // an existing entry that is a plain file
    int unit = 0;            // connected unit, 0 when none
    std::string full_name;   // the absolute name
    // Whether the file allows formatted and unformatted transfer: "YES", "NO" or "UNKNOWN".
    std::string formatted = "UNKNOWN";
    std::string unformatted = "UNKNOWN";
};

// A text file holds no NUL byte; an unformatted file is a chain of records framed by their
// 4-byte little-endian length before and after. A file that satisfies neither test for a form is
// refused for it; an empty file allows both.
void tell_forms(const std::string& path, NameInquiry& q) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return;
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Both answers stay UNKNOWN for an empty file, as for one that cannot be opened here. FILINQ
    // refuses only a plain NO, so either goes on to the open.
    if (all.empty()) return;
    q.formatted = all.find('\0') == std::string::npos ? "YES" : "NO";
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
        // The length is compared with what is left before the closing length is read, so a stray n
        // cannot index past the end; the test for 8 bytes above keeps this subtraction from
        // wrapping. A 3-byte record at k = 0 has its closing length at 7, and the next record
        // starts at 11.
        if (n > all.size() - k - 8 || u32(k + 4 + n) != n) {
            framed = false;
            break;
        }
        k += 8 + n;
    }
    q.unformatted = framed ? "YES" : "NO";
}

NameInquiry inquire_name(const std::string& path, bool with_forms) {
    NameInquiry q;
    if (path.empty()) return q;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // A missing file is an ordinary answer, not a failing inquiry; other errors go back in status
    // with exists still false.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        q.status = ec.value();
        return q;
    }
    q.exists = fs::exists(st);
    q.regular = !q.exists || fs::is_regular_file(st);
    q.unit = Units::instance().unit_of(path);
    q.full_name = fs::absolute(path, ec).string();
    if (q.exists && q.regular && with_forms) tell_forms(path, q);
    return q;
}

// The error lines of FILINQ that go to the main listing, then the error stop with the disk name.
[[noreturn]] void file_error(const FStr<64>& FNAME) {
    SYSTB.CHOUT = " File error concerning file (name): " + std::string(FNAME.sub(1, 13));
    KERROR(SYSTB.CHOUT.view(), 0, "FILINQ");
}

[[noreturn]] void close_failure(int32_t IUNIT, const FStr<7>& key, const char* first_line) {
    if (first_line != nullptr) put_line(unit::kScreenSpool, first_line);
    put_line(unit::kScreenSpool, " CLOSE IUNIT" + edit_I(IUNIT, 3) + " FKEY  " + key.str());
    WR24();
    stop_code(35);
}

// The compound code may not make a disk name: the run ends as for any unusable code.
[[noreturn]] void refuse_compound_code(std::string_view code) {
    put_line(unit::kScreenSpool, " NOT ACCEPTED: " + std::string(rtrim_view(code)) + " is not a valid compound code");
    quit_stop();
}

}  // namespace

bool is_usable_compound_code(std::string_view code) {
    const std::string_view c = rtrim_view(code);
    if (c.empty()) return false;
    for (char ch : c) {
        if (!is_name_char(ch)) return false;
    }
    return true;
}

// An all-blank name gives an empty path, which inquire_name reports as missing and FILINQ refuses
// for OUTPUT.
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

// The name is made on a local copy, so the caller passes the type word. A failing inquiry also
// gives -1 here; FILINQ asks again and reports the status.
void FILTES(std::string_view FNAMEX, int32_t& KINQ) {
    FStr<64> FNAME = FNAMEX.substr(0, std::min<std::size_t>(FNAMEX.size(), 64));
    FILINX(FNAME);
    const NameInquiry q = inquire_name(disk_path(FNAME), false);
    if (!q.exists) {
        KINQ = -1;
    } else {
        KINQ = q.unit;
    }
}

void FILINQ(int32_t IUNIT, std::string_view FNAMEX, std::string_view FFORMX, std::string_view FKEYX,
            int32_t& KINQ) {
    FStr<64> FNAME = FNAMEX.substr(0, std::min<std::size_t>(FNAMEX.size(), 64));
    FILINX(FNAME);
    const FStr<11> FFORM = FFORMX;
    const FStr<7> FKEY = FKEYX;
    KINQ = 0;

    const bool input = FKEY == "INPUT";
    const bool output = FKEY == "OUTPUT";
    const bool scratch = FKEY == "SCRATCH";
    if (IUNIT < 1 || IUNIT > 29 || !(input || output || scratch)) {
        put_line(unit::kScreenSpool, " ");
        put_line(unit::kScreenSpool, " ERROR in call FILINQ (" + edit_I(IUNIT, 3) + " " + std::string(FNAME.sub(1, 6)) +
                                   " " + std::string(FKEY.sub(1, 6)) + ")");
        KERROR("Programmers error in call params", 148, "FILINQ");
    }

    // Releases whatever IUNIT held, perhaps this very file, before the connection checks below.
    // Without it a second FILINQ for the same file and unit would stop at the check of q.unit.
    FILCLO(IUNIT, "KEEP");

    int32_t KINQQ = 0;
    // Takes FNAMEX, because FILTES runs FILINX itself and FNAME already holds the disk name.
    FILTES(FNAMEX, KINQQ);
    if (KINQQ > 0 && KINQQ != IUNIT) {
        SYSTB.CHOUT = " File error: file, KINQQ, IUNIT = " + FStr<6>(FNAMEX).str() + edit_I(KINQQ, 3) +
                      edit_I(IUNIT, 3);
        KERROR(SYSTB.CHOUT.view(), -4, "FILINQ");
    }

    const std::string path = disk_path(FNAME);
    const NameInquiry q = inquire_name(path, true);
    const std::string name24(FNAME.sub(1, 24));
    if (q.status != 0) {
        put_line(unit::kLis1, " ERROR Transmission error during execution of INQUIRE statement");
        put_line(unit::kLis1, "ERROR ? Unit number:" + edit_I(IUNIT, 3) + " File name: " + name24 + " Error code:" +
                            edit_I(q.status, 4));
        file_error(FNAME);
    }

    // An unknown form becomes Formatted only to give the variable a value; the known_form test
    // stops the run before each open.
    const Form form = FFORM == "UNFORMATTED" ? Form::Unformatted : Form::Formatted;
    const bool known_form = FFORM == "FORMATTED" || FFORM == "UNFORMATTED";
    // Does not return, since file_error ends the run, so the code after a call may rely on the
    // tested condition.
    auto connect_failure = [&](const char* which, int code) {
        put_line(unit::kLis1, " ERROR : Transmission error during execution of OPEN statement");
        put_line(unit::kLis1, std::string(" ERROR ! ") + which + ", option " + FKEY.str());
        put_line(unit::kLis1, " ERROR ! Unit nr: " + edit_I(IUNIT, 2) + edit_X(4) + "Filenm: " + name24 + " Error code: " +
                            edit_I(code, 4));
        file_error(FNAME);
    };
    Units& u = Units::instance();

    if (q.exists) {
        // The KINQQ check has ruled out another unit and FILCLO has released IUNIT, so a
        // connection found here can only be on a unit that FILCLO leaves open.
        if (q.unit != 0) KERROR(" 2007 ? impossible!", -4, "FILINQ");
        const bool want_formatted = FFORM == "FORMATTED";
        const bool want_unformatted = FFORM == "UNFORMATTED";
        if ((want_formatted && q.formatted == "NO") || (want_unformatted && q.unformatted == "NO")) {
            put_line(unit::kLis1, " ERROR : The requested I/O-access mode for an already existing file");
            put_line(unit::kLis1, " ERROR ! does not match the allowed I/O-access mode for this file as");
            put_line(unit::kLis1, " ERROR ! found by INQUIRE for filenm: " + name24 + "Unit nr: " + edit_I(IUNIT, 2));
            const std::string allowed = want_formatted ? "FORMATTED mode allowed: " + FStr<7>(q.formatted).str()
                                                       : "UNFORMATTED mode allowed: " + FStr<7>(q.unformatted).str();
            put_line(unit::kLis1, " ERROR ! Requested mode: " + FFORM.str() + edit_X(5) + allowed);
            if (!q.full_name.empty()) {
                put_line(unit::kLis1, " ERROR : Full file name: " + FStr<63>(q.full_name).str());
            } else {
                put_line(unit::kLis1, " ERROR : Full file name not returned by INQUIRE, unnamed file!");
            }
            file_error(FNAME);
        }
        if (!known_form) connect_failure("on an already existing file", EINVAL);
        // A scratch unit is opened without a path, so the file of this name is not opened although
        // KINQ reports it with 0.
        if (scratch) {
            u.open_scratch(IUNIT, form);
        } else {
            // INPUT and OUTPUT are opened alike when the file exists. Anything but a plain file, a
            // directory for example, is refused with EISDIR.
            if (!q.regular) connect_failure("on an already existing file", EISDIR);
            int err = 0;
            if (!u.open_named(IUNIT, path, form, true, err)) connect_failure("on an already existing file", err);
        }
        u.rewind(IUNIT);
        KINQ = 0;
        return;
    }

    // For INPUT neither branch runs: nothing is connected, the form is not checked, and the -1
    // below leaves it to the caller to go on without the file.
    if (scratch) {
        if (!known_form) connect_failure("for a new file", EINVAL);
        u.open_scratch(IUNIT, form);
    } else if (output) {
        if (!known_form) connect_failure("for a new file", EINVAL);
        int err = 0;
        if (path.empty()) connect_failure("for a new file", ENOENT);
        if (!u.open_named(IUNIT, path, form, false, err)) connect_failure("for a new file", err);
    }
    KINQ = -1;
}

void FILCLO(int32_t IUNIT, std::string_view FKEYX) {
    // Comes before the key is looked at, so even a bad key returns quietly for these units.
    if (IUNIT == unit::kConsoleIn || IUNIT == unit::kConsoleOut || IUNIT == unit::kScreenSpool) return;
    const FStr<7> FKEY = FKEYX;
    const bool keep = FKEY == "KEEP";
    if (!keep && !(FKEY == "DELETE")) close_failure(IUNIT, FKEY, nullptr);
    Units& u = Units::instance();
    if (!u.connected(IUNIT)) return;
    if (!u.close(IUNIT, keep)) close_failure(IUNIT, FKEY, " CLOSE error in FILCLO");
}

void KERASE(std::string_view FNAMEX) {
    int32_t KINQ = 0;
    FILTES(FNAMEX, KINQ);
    if (KINQ == -1) return;
    // A connected file is deleted through its unit, so that no unit stays connected to a file that
    // is gone.
    if (KINQ > 0) {
        FILCLO(KINQ, "DELETE");
        return;
    }
    FILCLO(unit::kDelete, "KEEP");
    FStr<64> FNAME = FNAMEX.substr(0, std::min<std::size_t>(FNAMEX.size(), 64));
    FILINX(FNAME);
    // Removing the file is what connecting it to the delete unit and closing that with delete
    // comes to; a directory of that name is left alone.
    std::error_code ec;
    const std::string path = disk_path(FNAME);
    // A link is removed itself, not its target, even when it leads to a directory. The overloads
    // with ec report a failed check or removal there instead of throwing.
    if (fs::is_regular_file(path, ec) || fs::is_symlink(path, ec)) fs::remove(path, ec);
}

}  // namespace tormex

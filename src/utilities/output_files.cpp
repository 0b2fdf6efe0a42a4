/*
 * Builds an output file on a scratch unit and puts it under its real name only when its content is
 * complete. A caller opens the unit with open_work_output, writes its records, then calls
 * commit_work_output, which gathers them, closes the unit, moves an earlier file aside if the
 * policy asks for it and replaces the target whole. Failures leave their detail in SYSTB.CHOUT and
 * go to KERROR.
 */
#include "utilities/output_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "runtime/file_layer.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace fs = std::filesystem;

namespace {

// Binary mode leaves line ends untouched, so the text can be compared byte for byte with the new
// data.
bool read_whole_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The result files this system writes begin with this title.
bool is_own_result_file(const std::string& text) {
    return text.rfind("TITL file ", 0) == 0 && text.find("= TORMEX output for SHELX") != std::string::npos;
}

// Tries .bak, then .bak2, .bak3 and so on; symlink_status makes a dangling link count as a name in
// use.
std::string free_backup_name(const std::string& path) {
    std::error_code ec;
    std::string name = path + ".bak";
    for (int k = 2; fs::symlink_status(name, ec).type() != fs::file_type::not_found; ++k) {
        name = path + ".bak" + std::to_string(k);
    }
    return name;
}

}  // namespace

std::string type_word_path(std::string_view FNAMEX) {
    FStr<64> name(FNAMEX);
    FILINX(name);
    return disk_path(name);
}

void open_work_output(int32_t IUNIT) {
    Units& u = Units::instance();
    if (u.connected(IUNIT)) u.close(IUNIT, true);
    u.open_scratch(IUNIT, Form::Formatted);
}

std::vector<std::string> work_output_records(int32_t IUNIT) {
    Units& u = Units::instance();
    std::vector<std::string> records;
    const int pos = u.position(IUNIT);
    u.rewind(IUNIT);
    std::string rec;
    while (u.read_record(IUNIT, rec)) records.push_back(rec);
    // Reading moved the unit, so the first pos records are read again to put it back where the
    // caller left it.
    u.rewind(IUNIT);
    for (int i = 0; i < pos; ++i) u.read_record(IUNIT, rec);
    return records;
}

void commit_work_output(int32_t IUNIT, std::string_view FNAMEX, Backup policy, std::string_view routine) {
    std::string data;
    for (const std::string& rec : work_output_records(IUNIT)) {
        data += rec;
        data += '\n';
    }
    Units::instance().close(IUNIT, false);

    const std::string path = type_word_path(FNAMEX);
    const std::string shown = fs::path(path).filename().string();
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (st.type() == fs::file_type::directory) {
        SYSTB.CHOUT = " " + shown + " is a directory; nothing was written.";
        KERROR(" Output file " + shown + " can not be written", 0, routine);
    }
    if (policy != Backup::None && st.type() == fs::file_type::regular) {
        std::string old;
        const bool readable = read_whole_file(path, old);
        // An unreadable file is kept because it cannot be compared. Identical content needs no
        // back-up, and UnlessOwnRes also lets a file with this program's own title be replaced
        // without one.
        const bool keep = !readable || (old != data && !(policy == Backup::UnlessOwnRes && is_own_result_file(old)));
        if (keep) {
            const std::string backup = free_backup_name(path);
            // Renaming needs no read of the old content, so it also serves the unreadable case.
            fs::rename(path, backup, ec);
            if (ec) {
                SYSTB.CHOUT = " " + shown + " could not be kept as a back-up: " + ec.message();
                KERROR(" Output file " + shown + " can not be written", 0, routine);
            }
            listing(" Earlier " + shown + " kept as " + fs::path(backup).filename().string());
        }
    }
    std::string why;
    if (!Units::replace_whole(path, data, why)) {
        SYSTB.CHOUT = " " + shown + ": " + why;
        KERROR(" Output file " + shown + " can not be written", 0, routine);
    }
}

}  // namespace tormex

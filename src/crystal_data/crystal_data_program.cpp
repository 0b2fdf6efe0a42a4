#include "crystal_data/crystal_data_program.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "crystal_data/cell_computation.hpp"
#include "crystal_data/cell_contents_dialog.hpp"
#include "crystal_data/cif_crystal_input.hpp"
#include "crystal_data/crystal_data_file.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/crystal_input.hpp"
#include "crystal_data/crystal_input_writer.hpp"
#include "crystal_data/input_checks.hpp"
#include "crystal_data/radiation.hpp"
#include "crystal_data/shelx_crystal_input.hpp"
#include "crystal_data/space_group_dialog.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

// Values of the input step kept from one call to the next.
struct CrinitState {
    int32_t KEYCEL = 0;        // 1: some source gave a complete cell
    FArray<int32_t, 9> LINP;   // keywords read from the crystal input
};
TORMEX_SAVED_LOCAL(CrinitState, crinit_state);

namespace {

// The disk name of the SHELX file the crystal data are read from (ins, else res, else xyzn), or
// empty when there is none.
std::string first_shelx_file() {
    for (const char* type : {"INS", "RES", "XYZN"}) {
        std::string name = existing_file(type);
        if (!name.empty()) return name;
    }
    return "";
}

// The crystal-data file as it was before the program writes it, so that a run that cannot finish
// its files leaves the user's files as they were.
struct FilesBefore {
    bool crysda_existed = false;  // a regular file, whose bytes are kept here
    std::string crysda_bytes;
};

std::string path_of(const char* type_word) {
    FStr<64> name = type_word;
    FILINX(name);
    return disk_path(name);
}

bool is_plain_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// Only a regular file is kept for its return: a link is never read through, and a directory or
// other object in its place is refused by the write and stays as it is.
FilesBefore files_before() {
    FilesBefore b;
    const std::string path = path_of("CRYSDA");
    if (!is_plain_file(path)) return b;
    std::ifstream in(path, std::ios::binary);
    if (!in) return b;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return b;
    b.crysda_existed = true;
    b.crysda_bytes = std::move(bytes);
    return b;
}

// The files of an unfinished run go: the crystal-data file (an earlier one comes back) and a
// crystal input made in this run. A file still open on a unit is dropped with its unit. Only
// regular files are removed: what stands in a refused file's place (a directory) is not the run's.
void undo_new_files(const FilesBefore& before, bool new_crysin) {
    Units& u = Units::instance();
    std::vector<std::string> paths = {path_of("CRYSDA")};
    if (new_crysin) paths.push_back(path_of("CRYSIN"));
    for (const std::string& path : paths) {
        if (const int unit = u.unit_of(path); unit != 0) u.close(unit, false);
        std::error_code ec;
        if (is_plain_file(path)) std::filesystem::remove(path, ec);
    }
    std::string why;
    if (before.crysda_existed && !Units::replace_whole(paths.front(), before.crysda_bytes, why)) {
        screen(" The earlier crystal-data file could not be put back: " + why);
    }
}

void ask_radiation() {
    for (;;) {
        screen(" Enter radiation source: Cu, Mo, Fe, Ag, or Cr  :");
        int32_t KEND = 0;
        KETERM(0, 1, KEND);
        if (KEND < 0) continue;
        CRYSB.WAVEAT = SYSTB.LIT(1).sub(1, 2);
        int32_t NEND = 0;
        WAVELN(CRYSB.WAVEAT, NEND);
        if (NEND == 0) break;
        question_asked_again();
    }
    screen(" Entered from terminal: radiation source = " + CRYSB.WAVEAT.str());
}

// The crystal data start empty: no cell, symbol, radiation or cell contents.
void clear_crystal_data() {
    crinit_state.KEYCEL = 0;
    MATRIX.KEYORI = 0;
    CRYSB.SPGR.blank();
    CRYSB.WAVEAT.blank();
    CRYSA.WAVE = 0.0f;
    ATOMS.z_read_from.clear();
    for (int i = 1; i <= 10; ++i) {
        CRYSA.CELALL(i) = 0.0f;
        CRYSB.CELATY(i).blank();
    }
}

// The outside files that were found, so that a missing cell is reported by file.
struct OutsideFiles {
    std::string shelx;
    std::string cif;
    CifBlockRead cif_read;  // what the later steps need of the CIF's block
};

// The crystal data of the SHELX file, the CIF and the crystal input, each later one winning;
// a crystal input that is missing counts one less (NWCRIN), so that one is written.
OutsideFiles read_crystal_sources(int32_t& NWCRIN) {
    int32_t& KEYCEL = crinit_state.KEYCEL;
    OutsideFiles files{first_shelx_file(), existing_file("CIF"), {}};
    int32_t shelx_cell = 0;
    int32_t cif_cell = 0;
    RESRD(shelx_cell);
    files.cif_read = CIFCRY(cif_cell);
    if (shelx_cell == 1 || cif_cell == 1) KEYCEL = 1;
    FILINQ(SYSTA.IFILE(unit::kCrystalInputRead), "CRYSIN", Form::Formatted, Access::Input, SYSTA.key(KeyWord::KICRIN));
    if (SYSTA.key(KeyWord::KICRIN) == -1) {
        --NWCRIN;
    } else {
        RDCRIN(MATRIX.RR, crinit_state.LINP);
        if (crinit_state.LINP(2) == 1) KEYCEL = 1;
        if (crinit_state.LINP(8) == 1) MATRIX.KEYORI = 1;
    }
    return files;
}

// The counts of the cell contents per formula unit, when the sources named atom types.
void counts_per_formula_unit() {
    ATOMS.NUMATO = CRYSA.NTYPE;
    // A Z below 1 is never divided by: Z is then asked for by the cell-contents step, and the
    // counts stand as the sources gave them (the cell contents as one formula unit, or the
    // counts per formula unit of a file without Z).
    ATOMS.IFORM = INT(CRYSA.ZET + 0.01f);
    const bool z_known = ATOMS.IFORM >= 1;
    if (!z_known) ATOMS.IFORM = 0;
    for (int i = 1; i <= 10; ++i) {
        if (z_known) {
            ATOMS.ATCNT(i) = CRYSA.CELALL(i) / CRYSA.ZET;
        } else if (CRYSA.CELALL(i) != 0.0f) {
            ATOMS.ATCNT(i) = CRYSA.CELALL(i);
        }
        ATOMS.IATCNT(i) = INT(ATOMS.ATCNT(i) + 0.5f);
    }
}

// The files are there but hold no cell: say which and what is missing, and stop.
void stop_for_files_without_cell(const OutsideFiles& files) {
    std::string first;
    for (const std::string& line : {files.shelx.empty() ? std::string() : files.shelx + ": no CELL record found",
                                    files.cif.empty() ? std::string() : files.cif + ": no complete cell found"}) {
        if (line.empty()) continue;
        screen(" " + line);
        if (first.empty()) first = line;
    }
    SYSTB.CHOUT = " Six cell constants are needed: a, b, c, alpha, beta, gamma";
    KERROR(first, 0, "CRINIT");
}

// No source of crystal data at all: the names looked for, as this folder would hold them, so that
// a misnamed file is seen at once; the run ends without a crystal-data file.
void stop_without_crystal_data() {
    std::string looked_for = "  ";
    for (const char* type : {"CRYSIN", "INS", "RES", "XYZN", "CIF"}) {
        looked_for += (looked_for.size() > 2 ? ", " : "") + path_of(type);
    }
    for (const char* line : {" ",
                             " Neither crysin file, nor INS, RES or CIF file available.",
                             " Files looked for (in any letter case):",
                             looked_for.c_str(),
                             " This is NOT an advisable situation. The crysin file normally",
                             " is prepared by the local conversion-to-TORMEX procedure.",
                             " Maybe... you are now working in the wrong directory ?",
                             " Or.... did you made a typing error for the compound code ?",
                             " ",
                             " Please, correct, and call again!"}) {
        screen(line);
    }
    FILCLO(SYSTA.IFILE(unit::kCrystalData), Disposition::Delete);
    KEPROZ();
}

}  // namespace

CifBlockRead CRINIT(int32_t& NWCRIN) {
    clear_crystal_data();
    OutsideFiles files = read_crystal_sources(NWCRIN);
    if (!CRYSB.CELATY(1).is_blank()) counts_per_formula_unit();
    if (crinit_state.KEYCEL != 1) {
        if (!(files.shelx.empty() && files.cif.empty())) stop_for_files_without_cell(files);
        stop_without_crystal_data();
    }
    // A cell without volume can be mended by no later question.
    if (!cell_has_volume()) KERROR(kNoVolumeMessage, 0, "CRINIT");

    if (CRYSB.WAVEAT.is_blank()) ask_radiation();
    return std::move(files.cif_read);
}

void CRYSDA() {
    int32_t NWCRIN = 0;
    const CifBlockRead cif = CRINIT(NWCRIN);
    SPGRIN(cif);
    CRCELL();
    CRATOM();
    // The new files are kept only when the crystal-data file reads back; otherwise the error stop
    // leaves the user's files as they were.
    const FilesBefore before = files_before();
    try {
        CRWRIT();
        if (NWCRIN != 0) WRCRIN();
        RDCRYS(unit::kCrystalData);
    } catch (...) {
        undo_new_files(before, NWCRIN != 0);
        throw;
    }
    note_cif_without_reflections(cif);
}

}  // namespace tormex

/*
 * Turns the crystal data in memory into a keyword file that RDCRIN can read back, and swaps the
 * space group in such a file. WRCRIN takes the cell, symbol and radiation from CRYSA and CRYSB and
 * the counts and Z from ATOMS, so these must be filled first. Its records pass through a work file
 * that is renamed once closed, then read back for the listing. set_crystal_input_symbol instead
 * edits the existing file as text in memory. Both work on the unit of slot 1 and close it after
 * use.
 */
#include "crystal_data/crystal_input_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/radiation.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// The work file that becomes CRYSIN once it is complete.
constexpr const char* kWorkFile = "CRYSNW";

std::string disk_name_of(const char* type_word) {
    FStr<64> name = type_word;
    FILINX(name);
    return disk_path(name);
}

// One element group: symbol, count per formula unit, a blank.
std::string element_group(int32_t i) {
    // Each group is 2 + 9 + 1 = 12 columns wide. The count is per formula unit because RDCRIN
    // multiplies it by Z: 6.00 with Z = 4 becomes 24 atoms in the cell.
    return CRYSB.CELATY(i).str() + edit_F(ATOMS.ATCNT(i), 9, 2) + " ";
}

void write_records(int32_t IUNIT) {
    put_line(IUNIT, "CRYSIN    " + SYSTB.CCODE.str());
    // the title of a SHELX file stays with the compound: the reader lists columns 7 on
    if (!SYSTB.TITLE.is_blank()) put_line(IUNIT, "TITLE " + SYSTB.TITLE.str());
    std::string cell = "CELL      ";
    std::string cellsd = "CELLSD    ";
    for (int32_t i = 1; i <= 6; ++i) {
        cell += edit_F(CRYSA.CELL(i), 10, 5);
        cellsd += edit_F(CRYSA.CELLSD(i), 10, 5);
    }
    put_line(IUNIT, cell);
    put_line(IUNIT, cellsd);
    put_line(IUNIT, "SPGR      " + CRYSB.SPGR.str());

    // Five groups fill columns 11-70; more types continue on one record marked by " =".
    const int32_t n = std::clamp<int32_t>(ATOMS.NUMATO, 0, 10);
    std::string formula = "FORMUL    ";
    for (int32_t i = 1; i <= std::min<int32_t>(n, 5); ++i) formula += element_group(i);
    if (n > 5) {
        // Ten columns of keyword and 60 of groups put the "=" in column 72, where RDCRIN looks for
        // it.
        put_line(IUNIT, formula + " =");
        // The blank start leaves the record without a keyword, so RDCRIN takes it as the
        // continuation; with 7 types it holds types 6 and 7.
        std::string continuation(10, ' ');
        for (int32_t i = 6; i <= n; ++i) continuation += element_group(i);
        put_line(IUNIT, continuation);
    } else {
        put_line(IUNIT, formula);
    }

    put_line(IUNIT, "Z         " + edit_I(ATOMS.IFORM, 10));
    const float wave = wavelength_of_the_files();
    // Without a wavelength from the files the number is left out, and RDCRIN then sets CRYSA.WAVE
    // to 0.
    put_line(IUNIT, "WAVE      " + CRYSB.WAVEAT.str() + (wave > 0.0f ? edit_F(wave, 10, 5) : std::string()));
    // HKLF has to follow all data records, since RDCRIN stops reading at it.
    if (SYSTA.key(KeyWord::IHKLF) != 0) put_line(IUNIT, "HKLF      " + edit_I(SYSTA.key(KeyWord::IHKLF), 2));
    put_line(IUNIT, "END");
}

// The complete work file takes the name CRYSIN (replacing nothing: no CRYSIN existed).
void install_work_file() {
    const std::string crysin = disk_name_of("CRYSIN");
    std::error_code ec;
    std::filesystem::rename(disk_name_of(kWorkFile), crysin, ec);
    if (!ec) return;
    // The work file is removed first because KERROR does not return.
    KERASE(kWorkFile);
    SYSTB.CHOUT = " File error concerning file (name): " + FStr<13>(crysin).str();
    KERROR(SYSTB.CHOUT.view(), 0, "WRCRIN");
}

}  // namespace

void WRCRIN() {
    const int32_t IUNIT = SYSTA.IFILE(unit::kSlot1);
    int32_t KINQ = 0;
    FILINQ(IUNIT, kWorkFile, Form::Formatted, Access::Output, KINQ);
    write_records(IUNIT);
    FILCLO(IUNIT, Disposition::Keep);  // the records reach the disk here; a failing write stops the run
    install_work_file();

    for (const char* line : {" ", " ", " ", " The following crysin file has been created:", " "}) {
        listing(line);
    }
    FILINQ(IUNIT, "CRYSIN", Form::Formatted, Access::Input, KINQ);
    if (KINQ != 0) {
        SYSTB.CHOUT = " File error concerning file (name): " + FStr<13>(disk_name_of("CRYSIN")).str();
        KERROR(SYSTB.CHOUT.view(), 0, "WRCRIN");
    }
    std::string record;
    while (Units::instance().read_record(IUNIT, record)) {
        SYSTB.CHIN = record;
        listing(" " + SYSTB.CHIN.str());
    }
    for (const char* line : {" ", " N.B.The CRYSIN input file has highest priority when",
                             " a new crysda file is created!", " "}) {
        listing(line);
    }
    FILCLO(IUNIT, Disposition::Keep);
}


bool set_crystal_input_symbol(const std::string& symbol, std::string& why) {
    const int32_t IUNIT = SYSTA.IFILE(unit::kSlot1);
    int32_t KINQ = 0;
    FILINQ(IUNIT, "CRYSIN", Form::Formatted, Access::Input, KINQ);
    if (KINQ != 0) {
        why = "no crystal input " + disk_name_of("CRYSIN");
        return false;
    }
    const std::string record = "SPGR      " + symbol;
    std::string text;
    bool placed = false;
    std::string line;
    while (Units::instance().read_record(IUNIT, line)) {
        std::string keyword;
        // Only the first word counts, in either case and after any leading blanks; a blank line
        // gives an empty keyword and is copied.
        std::istringstream(line) >> keyword;
        for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (keyword == "SPGR") {
            // The first SPGR record is replaced where it stands, and further ones are dropped.
            if (!placed) text += record + "\n";
            placed = true;
            continue;
        }
        if (keyword == "END" && !placed) {
            text += record + "\n";
            placed = true;
        }
        text += line + "\n";
    }
    FILCLO(IUNIT, Disposition::Keep);
    // A file with neither SPGR nor END gets the record as its last line.
    if (!placed) text += record + "\n";
    return Units::replace_whole(disk_name_of("CRYSIN"), text, why);
}

}  // namespace tormex

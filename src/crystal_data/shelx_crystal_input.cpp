#include "crystal_data/shelx_crystal_input.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/input_checks.hpp"
#include "crystal_data/radiation.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr int32_t IRES = unit::kShelxInput;
constexpr int32_t kMaxTypes = 10;
// A wavelength this close (Angstrom) to the mean K-alpha line of a tube is that tube's.
constexpr float kNearTubeLine = 0.02f;

// The record codes are the positions of these words.
constexpr FArray<FStr<6>, 5> LTEXT = {"TITL", "CELL", "ZERR", "SFAC", "UNIT"};
enum RecordCode { kTitl = 1, kCell = 2, kZerr = 3, kSfac = 4, kUnit = 5 };

bool is_letter(char c) {
    int32_t cls = -1;
    KERC2I(c, cls);
    return cls >= 11 && cls <= 36;
}

// Opens the first of the three files that exists; false when there is none. The disk name of
// the file opened goes to `file`, for messages.
bool open_shelx_file(std::string& file) {
    int32_t KINQ = 0;
    for (const char* type : {"INS", "RES", "XYZN"}) {
        FILINQ(IRES, type, Form::Formatted, Access::Input, KINQ);
        if (KINQ != 0) continue;
        file = file_name_of(type);
        if (std::string_view(type) == "XYZN") screen(" warning: file xyzn will become obsolete");
        return true;
    }
    return false;
}

// The record of a keyword holds numbers only, at least `wanted` of them; a word after the keyword
// (a letter in a number, 1O.5) ends the run naming the record.
void require_numbers(const std::string& file, std::string_view keyword, int32_t wanted) {
    if (SYSTA.NLIT > 1) {
        input_item_error(file, std::string(keyword) + " record", SYSTB.LIT(2).trimmed(), "value is not a number");
    }
    if (SYSTA.NFNUM < wanted) {
        input_item_error(file, std::string(keyword) + " record", std::string(SYSTB.CHIN.sub(1, 40)),
                         std::to_string(wanted) + " numbers expected");
    }
}

constexpr FArray<std::string_view, 6> kCellNames = {"a", "b", "c", "alpha", "beta", "gamma"};

void take_cell(const std::string& file) {
    require_numbers(file, "CELL", 7);
    for (int32_t n = 1; n <= 6; ++n) {
        check_cell_value(file, "CELL " + std::string(kCellNames(n)), n, SYSTA.FNUM(n + 1), 0.0f);
    }
    CRYSA.WAVE = SYSTA.FNUM(1);
    take_nearest_radiation(CRYSA.WAVE);
    KERNAB(SYSTA.FNUM.from(2), CRYSA.CELL, 6);
}

void take_zerr(const std::string& file) {
    require_numbers(file, "ZERR", 1);
    check_z(file, "ZERR", SYSTA.FNUM(1));
    for (int32_t n = 1; n <= 6; ++n) {
        check_cell_value(file, "ZERR " + std::string(kCellNames(n)), n, 1.0f, SYSTA.FNUM(n + 1));
    }
    CRYSA.ZET = SYSTA.FNUM(1);
    if (CRYSA.ZET < 0.1f) {
        screen(" Warning, ZET from INS/RES reset to 1.0; was: " + edit_F(CRYSA.ZET, 5, 2));
        CRYSA.ZET = 1.0f;
    }
    KERNAB(SYSTA.FNUM.from(2), CRYSA.CELLSD, 6);
}

// Species symbols append to those of earlier SFAC records. The table has ten slots over all
// SFAC records together; symbols beyond them are dropped with one warning per record.
void take_sfac() {
    for (int32_t j = 2; j <= SYSTA.NLIT; ++j) {
        if (CRYSA.NTYPE >= kMaxTypes) {
            screen(" Warning, more than ten atom species on INS/RES file");
            return;
        }
        const FStr<6>& word = SYSTB.LIT(j);
        CRYSA.NTYPE += 1;
        // A second character that is no letter (C1, H') does not belong to the symbol.
        CRYSB.CELATY(CRYSA.NTYPE) = is_letter(word(2)) ? std::string(word.sub(1, 2)) : std::string(1, word(1));
    }
}

// Cell counts of the species kept; a count that has no species is dropped, a species without a
// count gets 0. Counts per formula unit need a Z of at least 1; below that they stay 0 until Z
// is settled. A count must fit the cell-contents field and, per formula unit, stay within 9999.
void take_unit(const std::string& file) {
    require_numbers(file, "UNIT", 0);
    int32_t n = SYSTA.NFNUM;
    if (n > kMaxTypes) n = kMaxTypes;
    if (n != CRYSA.NTYPE) {
        screen(" Warning, SFAC and UNIT do not match on INS/RES file");
        n = CRYSA.NTYPE;
    }
    for (int32_t i = 1; i <= n; ++i) {
        const float count = SYSTA.FNUM(i);
        if (count > kMaxAtomsInCell) {
            input_item_error(file, "UNIT record", edit_F(count, 12, 2), "count of " + CRYSB.CELATY(i).trimmed() +
                                                                          " above 999999 in the cell");
        }
        check_count(file, "UNIT record", CRYSB.CELATY(i).view(), count / std::max(CRYSA.ZET, 1.0f));
    }
    KERNAB(SYSTA.FNUM, CRYSA.CELALL, n);
    for (int32_t i = 1; i <= n; ++i) {
        ATOMS.ATCNT(i) = CRYSA.ZET >= 1.0f ? CRYSA.CELALL(i) / CRYSA.ZET : 0.0f;
    }
}

}  // namespace

void take_nearest_radiation(float WAVE) {
    using radiation_table::RADTN;
    using radiation_table::RLAM3;
    int32_t NL = 1;
    float DM = 99.9f;
    for (int32_t i = 1; i <= radiation_table::kCount; ++i) {
        const float D = std::fabs(WAVE - RLAM3(i));
        if (D < DM) {
            NL = i;
            DM = D;
        }
    }
    CRYSB.WAVEAT = RADTN(NL);
    // another source (a synchrotron, a Ga or In anode) is worked with as the nearest tube
    if (!(DM <= kNearTubeLine)) {
        // at most ten characters for the value, so that the line fits the screen's 72 columns
        std::string shown = fits_field(WAVE, 10, 5) ? edit_F(WAVE, 10, 5) : edit_E(WAVE, 10, 3);
        shown.erase(0, shown.find_first_not_of(' '));
        screen(" Warning, wavelength " + shown + " far from tube lines; " + CRYSB.WAVEAT.str() + " radiation taken");
    }
    int32_t NEND = 0;
    WAVELN(CRYSB.WAVEAT, NEND);  // the symbol comes from the same table: always found
}

namespace {

// The symmetry records: the crystal data never take the space group from them, they only serve
// to check the symbol the compound is given. Only a record whose first item is the keyword counts.
void keep_symmetry_record(const ParsedRecord& r, ShelxSymmetry& s) {
    constexpr int32_t kLatticeNumber = 1;  // LATT n: the record's one number
    if (r.NLIT < 1 || (r.NFNUM >= 1 && r.NCOLN(kLatticeNumber) < r.NCOLL(kKeywordWord))) return;
    if (r.LIT(kKeywordWord) == "LATT") {
        s.given = true;
        s.latt_given = true;
        s.latt_number = r.NFNUM >= 1 && r.NLIT == 1;
        if (s.latt_number) s.LATT = r.FNUM(kLatticeNumber);
    } else if (r.LIT(kKeywordWord) == "SYMM") {
        s.given = true;
        const int32_t after = r.NCOLL(kKeywordWord) + 4;
        s.SYMM.emplace_back(after <= 80 ? std::string(rtrim_view(r.CHIN.sub(after, 80))) : std::string());
    }
}

}  // namespace

ShelxSymmetry shelx_symmetry_of_records(const std::vector<std::string>& records, const std::string& file) {
    ShelxSymmetry s;
    s.file = file;
    for (const std::string& record : records) keep_symmetry_record(parse_record(record, kNoKeywords, 1), s);
    return s;
}

void RESRD(int32_t& KEYCEL) {
    SHELX_SYMMETRY = ShelxSymmetry{};
    std::string file;
    if (!open_shelx_file(file)) return;
    SHELX_SYMMETRY.file = file;

    CRYSA.NTYPE = 0;
    CRYSA.ZET = 1.0f;
    for (;;) {
        int32_t LEND = 0;
        KERINA(IRES, LTEXT, 5, LEND);  // END, HKLF and the like do not end the reading
        if (LEND == -1) break;
        switch (SYSTA.NLUSER(1)) {
            case kTitl:
                SYSTB.TITLE = SYSTB.CHIN.sub(6, 69);
                break;
            case kCell:
                take_cell(file);
                KEYCEL = 1;
                break;
            case kZerr:
                take_zerr(file);
                break;
            case kSfac:
                take_sfac();
                break;
            case kUnit:
                take_unit(file);
                break;
            default:
                keep_symmetry_record(parsed_registers(), SHELX_SYMMETRY);
                break;
        }
    }
    FILCLO(IRES, Disposition::Keep);
}

}  // namespace tormex

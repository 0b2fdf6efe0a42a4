#include "crystal_data/crystal_input.hpp"

#include <cmath>
#include <string>

#include "crystal_data/input_checks.hpp"
#include "crystal_data/radiation.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr const char* kRdcrinName = "RDCRIN";

enum Keyword { kTitle = 1, kCell, kCellsd, kSpgr, kFormul, kZ, kWave, kOrin, kHklf };
constexpr FArray<FStr<6>, 9> kKeywords = {"TITLE", "CELL", "CELLSD", "SPGR", "FORMUL", "Z", "WAVE", "ORIN", "HKLF"};

// The smallest count of atoms per formula unit that a type may have.
constexpr float kSmallestTypeCount = 0.001f;

// The record without a keyword that the last keyword record announced.
enum class Continuation { None, Formula, OrientationRow };

// What the reading of one file has met so far.
struct CrysinReading {
    FSpan2<float> ORIN;
    FSpan<int32_t> LINP;
    int32_t orin_rows = 0;        // rows of the orientation matrix read; 4 after a second ORIN
    bool error = false;           // a fault that ends the run once the file is checked
    int32_t keyword_records = 1;  // the header counts
    Continuation pending = Continuation::None;
};

[[noreturn]] void incorrect_record() { KERROR("This record in crysin file is incorrect", -6, kRdcrinName); }

// A word where the record of keyword k holds numbers (a letter in a number, 1O.5): the item is
// named. Words from position `from` on are looked at; only those that begin like a number count
// when symbols stand among the numbers (FORMUL).
void reject_letters_in_numbers(int32_t k, int32_t from, bool symbols_too) {
    for (int32_t i = from; i <= SYSTA.NLIT; ++i) {
        const FStr<6>& word = SYSTB.LIT(i);
        const char c = word(1);
        const bool like_number = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
        if (symbols_too && !like_number) continue;
        input_item_error("CRYSIN", kKeywords(k).trimmed(), word.trimmed(), "value is not a number");
    }
}

constexpr FArray<std::string_view, 6> kCellEntries = {"a", "b", "c", "alpha", "beta", "gamma"};

// The items of a WAVE record: the radiation is the word after the keyword, the wavelength the
// files gave (when it is there) the first number.
constexpr int32_t kRadiationWord = 2;
constexpr int32_t kWavelengthNumber = 1;

[[noreturn]] void reject_file(const char* screen_message) {
    if (screen_message != nullptr) screen(screen_message);
    KERROR("Error on crysin file", 0, kRdcrinName);
}

// Pairs the symbols LIT(first_word..first_word + nsym - 1) with the counts FNUM(1..nsym) and
// appends them after the NTYPE types already read; the list ends at a count below the smallest.
void add_formula_types(int first_word, int nsym) {
    if (nsym < 1 || SYSTA.FNUM(1) < kSmallestTypeCount) incorrect_record();
    if (CRYSA.NTYPE + nsym > 10) KERROR("Too many atom kinds", -6, kRdcrinName);
    for (int k = 1; k <= nsym; ++k) {
        const float count = SYSTA.FNUM(k);
        if (count < kSmallestTypeCount) break;
        check_count("CRYSIN", "FORMUL", SYSTB.LIT(first_word + k - 1).sub(1, 2), count);
        ++CRYSA.NTYPE;
        CRYSB.CELATY(CRYSA.NTYPE) = SYSTB.LIT(first_word + k - 1).sub(1, 2);
        CRYSA.CELALL(CRYSA.NTYPE) = count;
    }
}

// The space-group symbol of a SPGR record: runs of blanks reduced to one, then the 16
// characters after the keyword.
void read_symbol() {
    FStr<80>& chin = SYSTB.CHIN;
    for (int i = 71; i >= 1; --i) {
        if (chin(i) != ' ' || chin(i + 1) != ' ') continue;
        for (int j = i + 1; j <= 71; ++j) chin(j) = chin(j + 1);
        chin(72) = ' ';
    }
    const int start = chin(1) == ' ' ? 7 : 6;
    CRYSB.SPGR = chin.sub(start, start + 15);
}

// The record of keyword k. False when it ends the reading (HKLF).
bool take_keyword_record(CrysinReading& r, int32_t k) {
    const int32_t NLIT = SYSTA.NLIT;
    const int32_t NFNUM = SYSTA.NFNUM;
    r.LINP(k) = 1;
    ++r.keyword_records;
    r.pending = Continuation::None;
    switch (k) {
        case kTitle:
            listing(" ");
            listing(" Input TITLE from crysin file:");
            listing(" " + std::string(SYSTB.CHIN.sub(7, 80)));
            listing(" ");
            break;
        case kCell:
        case kCellsd:
            reject_letters_in_numbers(k, 2, false);
            if (NLIT != 1 || NFNUM != 6) incorrect_record();
            for (int i = 1; i <= 6; ++i) {
                const std::string item = kKeywords(k).trimmed() + " " + std::string(kCellEntries(i));
                if (k == kCell && SYSTA.FNUM(i) > 0.0f) check_cell_value("CRYSIN", item, i, SYSTA.FNUM(i), 0.0f);
                if (k == kCellsd) check_cell_value("CRYSIN", item, i, 1.0f, SYSTA.FNUM(i));
                (k == kCell ? CRYSA.CELL : CRYSA.CELLSD)(i) = SYSTA.FNUM(i);
            }
            break;
        case kSpgr:
            read_symbol();
            break;
        case kFormul: {
            // "=" in column 72 announces the continuation and is one more word
            const int extra = SYSTB.CHIN(72) == '=' ? 2 : 1;
            reject_letters_in_numbers(k, 2, true);
            if (NLIT != NFNUM + extra) incorrect_record();
            CRYSA.NTYPE = 0;
            add_formula_types(2, NFNUM);
            if (CRYSA.NTYPE < 10) r.pending = Continuation::Formula;
            break;
        }
        case kZ:
            reject_letters_in_numbers(k, 2, false);
            if (NFNUM != 1) incorrect_record();
            check_z("CRYSIN", "Z", SYSTA.FNUM(1));
            CRYSA.ZET = SYSTA.FNUM(1);
            break;
        case kWave:
            // the radiation, and the wavelength when the files that made the crystal input gave
            // one of their own
            if (NLIT != kRadiationWord || NFNUM > kWavelengthNumber) incorrect_record();
            CRYSA.WAVE = NFNUM == kWavelengthNumber ? SYSTA.FNUM(kWavelengthNumber) : 0.0f;
            if (NFNUM == kWavelengthNumber && !(CRYSA.WAVE > 0.1f && CRYSA.WAVE < 10.0f)) incorrect_record();
            CRYSB.WAVEAT = SYSTB.LIT(kRadiationWord).sub(1, 2);
            break;
        case kOrin:
            reject_letters_in_numbers(k, 2, false);
            if (NLIT != 1 || NFNUM != 3) incorrect_record();
            // a second group can never make a complete matrix
            if (r.orin_rows == 0) {
                for (int j = 1; j <= 3; ++j) r.ORIN(1, j) = SYSTA.FNUM(j);
                r.orin_rows = 1;
                r.pending = Continuation::OrientationRow;
            } else {
                r.orin_rows = 4;
            }
            break;
        case kHklf: {
            FArray<int32_t, 1> code;
            if (NFNUM >= 1) KERF2I(SYSTA.FNUM, code, 1);
            SYSTA.key(KeyWord::IHKLF) = std::abs(code(1));
            return false;
        }
    }
    return true;
}

// A record without a keyword: the continuation that the last keyword record announced.
void take_continuation(CrysinReading& r) {
    const int32_t NLIT = SYSTA.NLIT;
    const int32_t NFNUM = SYSTA.NFNUM;
    if (r.pending == Continuation::Formula) {
        reject_letters_in_numbers(kFormul, 1, true);
        if (NLIT != NFNUM) incorrect_record();
        add_formula_types(1, NFNUM);
        r.pending = Continuation::None;
    } else if (r.pending == Continuation::OrientationRow) {
        reject_letters_in_numbers(kOrin, 1, false);
        if (NLIT != 0 || NFNUM != 3) incorrect_record();
        ++r.orin_rows;
        for (int j = 1; j <= 3; ++j) r.ORIN(r.orin_rows, j) = SYSTA.FNUM(j);
        if (r.orin_rows == 3) r.pending = Continuation::None;
    } else {
        KERROR(" Unidentified control card", -6, kRdcrinName);
    }
}

// The records after the header, up to END or HKLF; an end of the file before them, or a
// record of the error class, is a fault noted for later.
void read_records(int32_t unit, CrysinReading& r) {
    for (;;) {
        int32_t LEND = 0;
        KERIFF(unit, kKeywords, 9, LEND);
        if (LEND == -1 || LEND == 5 || LEND == 6 || LEND == 7) {
            listing(" Incorrect END of crysin file: continue anyhow .... ");
            r.error = true;
            return;
        }
        if (LEND == 4) return;
        aux(SYSTB.CHIN.sub(1, 72));
        const int32_t k = SYSTA.NLUSER(1);
        if (k >= 1 && k <= 9) {
            if (!take_keyword_record(r, k)) return;
        } else {
            take_continuation(r);
        }
    }
}

// The file as a whole: the items that must be given, atoms in the formula (made atoms in the
// cell here), a known radiation, a complete orientation matrix.
void check_file(CrysinReading& r) {
    const FSpan<int32_t> LINP = r.LINP;
    if (LINP(kTitle) == 1) --r.keyword_records;
    if (r.keyword_records < 2) reject_file(" Empty crysin file: local PGM error?");
    if (LINP(kSpgr) == 0) KERROR(" No spacegroup given on crysin File ", 0, kRdcrinName);
    if (LINP(kFormul) == 0) KERROR(" No cell contents given on crysin File ", 0, kRdcrinName);
    if (LINP(kCell) == 0 || LINP(kCellsd) == 0) reject_file(" CELL and CELLSD must be given on crysin file");
    if (LINP(kZ) == 0 || LINP(kFormul) == 0) reject_file(" FORMUL and Z must be given");
    // Z counts whole formula units: below 1 it is wrong, whatever the formula holds
    if (INT(CRYSA.ZET + 0.01f) < 1) {
        SYSTB.CHOUT = " Z = " + edit_F(CRYSA.ZET, 10, 2);
        KERROR("Z on crysin file is wrong: Z must be at least 1", 0, kRdcrinName);
    }
    float atoms = 0.0f;
    for (int i = 1; i <= CRYSA.NTYPE; ++i) {
        CRYSA.CELALL(i) *= CRYSA.ZET;
        atoms += CRYSA.CELALL(i);
    }
    if (atoms < 0.9f) KERROR("No atoms given in FORMUL ...", 450, kRdcrinName);
    if (LINP(kWave) == 1) {
        int32_t NEND = 0;
        WAVELN(CRYSB.WAVEAT, NEND);
        if (NEND != 0) reject_file(" Radiation source error (only Cu, Mo, Fe, Ag, Cr)");
    }
    if (LINP(kOrin) == 1 && r.orin_rows != 3) reject_file("  ORIN matrix must consists of three records ...");
    for (int k = kCell; k <= kWave; ++k) {
        if (LINP(k) == 1) continue;
        listing(" Item " + kKeywords(k).str() + " missing, write new crysin");
        r.error = true;
    }
    if (r.error) reject_file(nullptr);
}

}  // namespace

void RDCRIN(FSpan2<float> ORIN, FSpan<int32_t> LINP) {
    const int32_t unit = SYSTA.IFILE(unit::kCrystalInputRead);
    LINP.fill(0);
    CrysinReading r{ORIN, LINP};

    int32_t LEND = 0;
    KERINA(unit, kKeywords, 9, LEND);
    if (SYSTB.LIT(1) != "CRYSIN") KERROR("ERROR on first record of crysin file", 0, kRdcrinName);
    listing(" Input from file crysin");
    aux(" Input from file crysin");

    read_records(unit, r);
    FILCLO(unit, Disposition::Keep);
    check_file(r);
}

}  // namespace tormex

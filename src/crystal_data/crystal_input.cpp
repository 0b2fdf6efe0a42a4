#include "crystal_data/crystal_input.hpp"

#include <cmath>
#include <string>

#include "crystal_data/radiation.hpp"
#include "kernel/conversions.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/registers.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kAuxListing = 8;
constexpr int32_t kScreenSpool = 9;
constexpr int32_t kListingSpool = 24;
constexpr const char* kName = "RDCRIN";

enum Keyword { kTitle = 1, kCell, kCellsd, kSpgr, kFormul, kZ, kWave, kOrin, kHklf };
const FStr<6> kKeywords[9] = {"TITLE", "CELL", "CELLSD", "SPGR", "FORMUL", "Z", "WAVE", "ORIN", "HKLF"};

// The smallest count of atoms per formula unit that a type may have.
constexpr float kSmallestCount = 0.001f;

[[noreturn]] void incorrect_record() { KERROR("This record in CRYSIN file is incorrect", -6, kName); }

[[noreturn]] void reject_file(const char* screen_message) {
    if (screen_message != nullptr) put_line(kScreenSpool, screen_message);
    KERROR("Error on CRYSIN file", 0, kName);
}

// Pairs the symbols LIT(first_word..first_word + nsym - 1) with the counts FNUM(1..nsym) and
// appends them after the NTYPE types already read; the list ends at a count below the smallest.
void add_formula_types(int first_word, int nsym) {
    if (nsym < 1 || SYSTA.FNUM(1) < kSmallestCount) incorrect_record();
    if (CRYSA.NTYPE + nsym > 10) KERROR("Too many atom kinds", -6, kName);
    for (int k = 1; k <= nsym; ++k) {
        const float count = SYSTA.FNUM(k);
        if (count < kSmallestCount) break;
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

}  // namespace

void RDCRIN(FArray<float, 3, 3>& ORIN, FArray<int32_t, 9>& LINP) {
    const int32_t unit = SYSTA.IFILE(14);
    LINP.fill(0);
    int32_t orin_rows = 0;
    bool error = false;

    int32_t LEND = 0;
    KERINA(unit, FSpan<const FStr<6>>(kKeywords, 9), 9, LEND);
    if (SYSTB.LIT(1) != "CRYSIN") KERROR("ERROR on first record of CRYSIN file", 0, kName);
    put_line(kListingSpool, " Input from file CRYSIN");
    put_line(kAuxListing, " Input from file CRYSIN");

    int32_t keyword_records = 1;
    enum class Pending { None, Formul, Orin } pending = Pending::None;
    for (;;) {
        KERIFF(unit, FSpan<const FStr<6>>(kKeywords, 9), 9, LEND);
        if (LEND == -1 || LEND == 5 || LEND == 6 || LEND == 7) {
            put_line(kListingSpool, " Incorrect END of CRYSIN file: continue anyhow .... ");
            error = true;
            break;
        }
        if (LEND == 4) break;
        put_line(kAuxListing, SYSTB.CHIN.sub(1, 72));

        const int32_t k = SYSTA.NLUSER(1);
        const int32_t NLIT = SYSTA.NLIT;
        const int32_t NFNUM = SYSTA.NFNUM;
        if (k >= 1 && k <= 9) {
            LINP(k) = 1;
            ++keyword_records;
            pending = Pending::None;
            switch (k) {
                case kTitle:
                    put_line(kListingSpool, " ");
                    put_line(kListingSpool, " Input TITLE from CRYSIN file:");
                    put_line(kListingSpool, " " + std::string(SYSTB.CHIN.sub(7, 80)));
                    put_line(kListingSpool, " ");
                    break;
                case kCell:
                case kCellsd:
                    if (NLIT != 1 || NFNUM != 6) incorrect_record();
                    for (int i = 1; i <= 6; ++i) (k == kCell ? CRYSA.CELL : CRYSA.CELLSD)(i) = SYSTA.FNUM(i);
                    break;
                case kSpgr:
                    read_symbol();
                    break;
                case kFormul: {
                    // "=" in column 72 announces the continuation and is one more word
                    const int extra = SYSTB.CHIN(72) == '=' ? 2 : 1;
                    if (NLIT != NFNUM + extra) incorrect_record();
                    CRYSA.NTYPE = 0;
                    add_formula_types(2, NFNUM);
                    if (CRYSA.NTYPE < 10) pending = Pending::Formul;
                    break;
                }
                case kZ:
                    if (NFNUM != 1) incorrect_record();
                    CRYSA.ZET = SYSTA.FNUM(1);
                    break;
                case kWave:
                    if (NLIT < 2) incorrect_record();
                    CRYSB.WAVEAT = SYSTB.LIT(2).sub(1, 2);
                    break;
                case kOrin:
                    if (NLIT != 1 || NFNUM != 3) incorrect_record();
                    // a second group can never make a complete matrix
                    if (orin_rows == 0) {
                        for (int j = 1; j <= 3; ++j) ORIN(1, j) = SYSTA.FNUM(j);
                        orin_rows = 1;
                        pending = Pending::Orin;
                    } else {
                        orin_rows = 4;
                    }
                    break;
                case kHklf: {
                    FArray<int32_t, 1> code;
                    if (NFNUM >= 1) KERF2I(SYSTA.FNUM, code, 1);
                    SYSTA.KEYS(26) = std::abs(code(1));
                    break;
                }
            }
            if (k == kHklf) break;
        } else if (pending == Pending::Formul) {
            if (NLIT != NFNUM) incorrect_record();
            add_formula_types(1, NFNUM);
            pending = Pending::None;
        } else if (pending == Pending::Orin) {
            if (NLIT != 0 || NFNUM != 3) incorrect_record();
            ++orin_rows;
            for (int j = 1; j <= 3; ++j) ORIN(orin_rows, j) = SYSTA.FNUM(j);
            if (orin_rows == 3) pending = Pending::None;
        } else {
            KERROR(" Unidentified control card", -6, kName);
        }
    }

    FILCLO(unit, "KEEP");

    if (LINP(kTitle) == 1) --keyword_records;
    if (keyword_records < 2) reject_file(" Empty CRYSIN file: local PGM error?");
    if (LINP(kSpgr) == 0) KERROR(" No spacegroup given on CRYSIN File ", 0, kName);
    if (LINP(kFormul) == 0) KERROR(" No cell contents given on CRYSIN File ", 0, kName);
    if (LINP(kCell) == 0 || LINP(kCellsd) == 0) reject_file(" CELL and CELLSD must be given on CRYSIN file");
    if (LINP(kZ) == 0 || LINP(kFormul) == 0) reject_file(" FORMUL and Z must be given");
    float atoms = 0.0f;
    for (int i = 1; i <= CRYSA.NTYPE; ++i) {
        CRYSA.CELALL(i) *= CRYSA.ZET;
        atoms += CRYSA.CELALL(i);
    }
    if (atoms < 0.9f) KERROR("No atoms given in FORMUL ...", 450, kName);
    if (LINP(kWave) == 1) {
        int32_t NEND = 0;
        WAVELN(CRYSB.WAVEAT, NEND);
        if (NEND != 0) reject_file(" Radiation source error (only Cu, Mo, Fe, Ag, Cr)");
    }
    if (LINP(kOrin) == 1 && orin_rows != 3) reject_file("  ORIN matrix must consists of three records ...");
    for (int k = kCell; k <= kWave; ++k) {
        if (LINP(k) == 1) continue;
        put_line(kListingSpool, " Item " + kKeywords[k - 1].str() + " missing, write new CRYSIN");
        error = true;
    }
    if (error) reject_file(nullptr);
}

}  // namespace tormex

#include "crystal_data/shelx_crystal_input.hpp"

#include <cmath>
#include <string>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/radiation.hpp"
#include "kernel/conversions.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/registers.hpp"
#include "kernel/spool.hpp"
#include "kernel/unit_roles.hpp"

namespace tormex {

namespace {

constexpr int32_t IRES = unit::kShelxInput;
constexpr int32_t kMaxTypes = 10;

// The record codes are the positions of these words.
constexpr FArray<FStr<6>, 5> LTEXT = {"TITL", "CELL", "ZERR", "SFAC", "UNIT"};
enum RecordCode { kTitl = 1, kCell = 2, kZerr = 3, kSfac = 4, kUnit = 5 };

bool is_letter(char c) {
    int32_t cls = -1;
    KERC2I(c, cls);
    return cls >= 11 && cls <= 36;
}

// Opens the first of the three files that exists; false when there is none.
bool open_shelx_file() {
    int32_t KINQ = 0;
    FILINQ(IRES, "INS", "FORMATTED", "INPUT", KINQ);
    if (KINQ == 0) return true;
    FILINQ(IRES, "RES", "FORMATTED", "INPUT", KINQ);
    if (KINQ == 0) return true;
    FILINQ(IRES, "XYZN", "FORMATTED", "INPUT", KINQ);
    if (KINQ != 0) return false;
    screen(" warning: file XYZN will become obsolete");
    return true;
}

void take_cell() {
    CRYSA.WAVE = SYSTA.FNUM(1);
    take_nearest_radiation(CRYSA.WAVE);
    KERNAB(SYSTA.FNUM.from(2), CRYSA.CELL, 6);
}

void take_zerr() {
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
// is settled.
void take_unit() {
    int32_t n = SYSTA.NFNUM;
    if (n > kMaxTypes) n = kMaxTypes;
    if (n != CRYSA.NTYPE) {
        screen(" Warning, SFAC and UNIT do not match on INS/RES file");
        n = CRYSA.NTYPE;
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
    int32_t NEND = 0;
    WAVELN(CRYSB.WAVEAT, NEND);  // the symbol comes from the same table: always found
}

void RESRD(int32_t& KEYCEL) {
    if (!open_shelx_file()) return;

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
                take_cell();
                KEYCEL = 1;
                break;
            case kZerr:
                take_zerr();
                break;
            case kSfac:
                take_sfac();
                break;
            case kUnit:
                take_unit();
                break;
            default:
                break;
        }
    }
    FILCLO(IRES, "KEEP");
}

}  // namespace tormex

#include "crystal_data/cif_crystal_input.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/shelx_crystal_input.hpp"
#include "kernel/conversions.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/registers.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kMaxTypes = 10;

// What one call has met in the file it reads.
struct CifState {
    FArray<bool, 6> cell_taken;  // entry n holds a positive value from this file
    int32_t cells_taken = 0;
    bool cells_warned = false;
    bool ZFOUND = false;
    bool FFOUND = false;
};

// The data name at the start of CHIN, compared exactly over its own length.
bool record_starts_with(std::string_view name) {
    return SYSTB.CHIN.sub(1, static_cast<int>(name.size())) == name;
}

// The cell entry of a cell record (1..6: a, b, c, alpha, beta, gamma), 0 for any other record.
int32_t cell_entry() {
    if (!record_starts_with("_cell_")) return 0;
    static constexpr FArray<std::string_view, 6> kNames = {"length_a",    "length_b",   "length_c",
                                                           "angle_alpha", "angle_beta", "angle_gamma"};
    for (int32_t n = 1; n <= 6; ++n) {
        const std::string_view name = kNames(n);
        if (SYSTB.CHIN.sub(7, 6 + static_cast<int>(name.size())) == name) return n;
    }
    return 0;
}

// A value written with its uncertainty, 10.2345(12), is one word to the parser. Its parentheses
// are blanked in CHIN, so that the record splits again into the value and the digits of the
// uncertainty; the result is the scale of the value's last digit (1.0 for 95(1), 0.0001 for
// 10.2345(12)), by which the uncertainty digits are multiplied. A plain number, or no value,
// gives 1.0. The record is split again in every case.
float split_value_and_uncertainty() {
    float FST = 1.0f;
    if (SYSTA.NFDOL(2) < 0) {
        const int32_t start = SYSTA.NCOLL(2);
        const int32_t end = std::min<int32_t>(80, start - SYSTA.NFDOL(2) - 1);
        int32_t IST = 1;
        for (int32_t k = start; k <= end; ++k) {
            char& c = SYSTB.CHIN(k);
            if (IST == 1) {
                FST = 1.0f;
                if (c == '.') {
                    IST = 2;
                } else if (c == '(') {
                    c = ' ';
                    IST = 3;
                }
            } else if (IST == 2) {
                if (c == '(') {
                    c = ' ';
                    IST = 3;
                } else {
                    FST *= 0.1f;
                }
            } else if (c == ')') {
                c = ' ';
            }
        }
    }
    KERINB(SYSTB.LIT, 1);
    return FST;
}

// Each cell name fills its own entry. A value that is not positive (?, a value on the next line)
// is no cell value and changes nothing; a name met again after its entry was filled (a second
// data block) is ignored with one warning for the file.
void take_cell(int32_t n, CifState& st, int32_t& KEYCEL) {
    if (st.cell_taken(n)) {
        if (!st.cells_warned) screen(" Warning, repeated cell records on CIF file ignored");
        st.cells_warned = true;
        return;
    }
    const float FST = split_value_and_uncertainty();
    if (!(SYSTA.FNUM(1) > 0.0f)) return;
    CRYSA.CELL(n) = SYSTA.FNUM(1);
    CRYSA.CELLSD(n) = SYSTA.FNUM(2) * FST;
    st.cell_taken(n) = true;
    st.cells_taken += 1;
    if (st.cells_taken == 6) KEYCEL = 1;
}

void take_z(CifState& st) {
    CRYSA.ZET = SYSTA.FNUM(1);
    if (CRYSA.ZET < 0.1f) {
        screen(" Warning, ZET from CIF reset to 1.0; was:" + edit_F(CRYSA.ZET, 5, 2));
        CRYSA.ZET = 1.0f;
    }
    st.ZFOUND = true;
}

// The symbol between single quotes after column 30, as written. A symbol of more than 16
// characters blanks SPGR; a missing closing quote ends the symbol at column 80.
void take_space_group() {
    if (SYSTB.LIT(2) == "?") return;
    int32_t IST = 0;
    for (int32_t k = 31; k <= 80; ++k) {
        if (SYSTB.CHIN(k) == '\'') {
            IST = k + 1;
            break;
        }
    }
    if (IST == 0) return;
    // The symbol replaces the one before it as a whole.
    CRYSB.SPGR.blank();
    int32_t ISP = 0;
    for (int32_t k = IST; k <= 80; ++k) {
        const char c = SYSTB.CHIN(k);
        if (c == '\'') break;
        if (ISP == 16) {
            CRYSB.SPGR.blank();
            return;
        }
        ISP += 1;
        CRYSB.SPGR(ISP) = c;
    }
}

// A wavelength that gives no positive value (?, a value on the next line, a longer data name
// such as _diffrn_radiation_wavelength_id) names no radiation and changes nothing.
void take_wavelength() {
    split_value_and_uncertainty();
    if (!(SYSTA.FNUM(1) > 0.0f)) return;
    CRYSA.WAVE = SYSTA.FNUM(1);
    take_nearest_radiation(CRYSA.WAVE);
}

bool is_letter(char c) {
    int32_t cls = -1;
    KERC2I(c, cls);
    return cls >= 11 && cls <= 36;
}

// The count that follows the element symbol, read from the whole item in CHIN (from column
// `from` to the end of the item): digits with at most one decimal point; nothing means 1.
// False when the count holds anything else.
bool read_count(int32_t from, float& count) {
    float value = 0.0f;
    float scale = 1.0f;
    int32_t digits = 0;
    bool point = false;
    int32_t k = from;
    for (; k <= 80; ++k) {
        const char c = SYSTB.CHIN(k);
        if (c == ' ' || c == ',') break;
        int32_t cls = -1;
        KERC2I(c, cls);
        if (cls >= 0 && cls <= 9) {
            value = value * 10.0f + static_cast<float>(cls);
            if (point) scale *= 10.0f;
            digits += 1;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (k == from) {
        count = 1.0f;
        return true;
    }
    if (digits == 0) return false;
    count = value / scale;
    return true;
}

// The sum formula, 'C12 H10 N2 O': element symbols in upper case with their counts per formula
// unit. It replaces an earlier formula as a whole; a formula that cannot be read changes
// nothing.
void take_formula(CifState& st) {
    const FStr<80> FORTMP = SYSTB.CHIN;
    SYSTB.CHIN = FORTMP.sub(22, 80);
    for (int32_t k = 1; k <= 80; ++k) {
        if (SYSTB.CHIN(k) == '\'') SYSTB.CHIN(k) = ' ';
    }
    KERINB(SYSTB.LIT, 1);
    if (SYSTA.NLIT == 0 || SYSTB.LIT(1) == "?") return;

    int32_t n = SYSTA.NLIT;
    if (n > kMaxTypes) {
        screen(" Warning, more than ten atom species on CIF file");
        n = kMaxTypes;
    }
    FArray<FStr<2>, 10> symbol;
    FArray<float, 10> count;
    for (int32_t i = 1; i <= n; ++i) {
        const FStr<6>& word = SYSTB.LIT(i);
        const int32_t length = is_letter(word(2)) ? 2 : 1;
        symbol(i) = word.sub(1, length);
        if (!read_count(SYSTA.NCOLL(i) + length, count(i))) {
            screen(" Warning, formula on CIF file not read, count of " + word.trimmed() + " ?");
            return;
        }
    }
    CRYSA.NTYPE = n;
    for (int32_t i = 1; i <= kMaxTypes; ++i) {
        CRYSB.CELATY(i) = i <= n ? symbol(i) : FStr<2>();
        ATOMS.ATCNT(i) = i <= n ? count(i) : 0.0f;
    }
    st.FFOUND = true;
}

}  // namespace

void CIFCRY(int32_t& KEYCEL) {
    const int32_t ICIF = SYSTA.IFILE(2);
    int32_t KINQ = 0;
    FILINQ(ICIF, "CIF", "FORMATTED", "INPUT", KINQ);
    if (KINQ != 0) return;

    CifState st;
    for (;;) {
        int32_t LEND = 0;
        KERINA(ICIF, SYSTB.LIT, 1, LEND);
        if (LEND != 0) break;  // end of the file, or END, FINISH, STOP
        if (const int32_t n = cell_entry(); n != 0) {
            take_cell(n, st, KEYCEL);
        } else if (record_starts_with("_cell_formula_units_Z")) {
            take_z(st);
        } else if (record_starts_with("_symmetry_space_group_name_H-M")) {
            take_space_group();
        } else if (record_starts_with("_diffrn_radiation_wavelength")) {
            take_wavelength();
        } else if (record_starts_with("_chemical_formula_sum")) {
            take_formula(st);
        }
    }

    if (st.FFOUND && st.ZFOUND) {
        for (int32_t i = 1; i <= kMaxTypes; ++i) {
            CRYSA.CELALL(i) = i <= CRYSA.NTYPE ? CRYSA.ZET * ATOMS.ATCNT(i) : 0.0f;
        }
    }
    FILCLO(ICIF, "KEEP");
    listing(" At least some data has been read from the CIF file...");
}

}  // namespace tormex

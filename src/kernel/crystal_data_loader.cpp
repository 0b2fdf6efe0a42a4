/*
 * Fills the shared records CRYSA and CRYSB from the keyword records of the crystal-data file.
 * RDCRYS drives the load: for a keyword it makes a KeywordReader, whose search goes through RDCRYB
 * and leaves the record in SYSTB.CHIN, and the fields are then cut from it by column. CHIN is
 * shared and every search overwrites it, so a record must be used or copied before the next
 * search. Quantities computed from several records come last, in derive. RDCRYX is a separate way
 * in for other callers, with its own error key.
 */
#include "kernel/crystal_data_loader.hpp"

#include <algorithm>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// These three limits equal the array extents in CrysaRecord. The count checks below rely on that,
// so a limit may be raised only together with the arrays.
constexpr int32_t kMaxTypes = 10;
constexpr int32_t kMaxSymm = 24;
constexpr int32_t kMaxLatt = 4;

// The keyword record found last, as a text of 80 columns.
std::string found_record() { return SYSTB.CHIN.str(); }

// Reads the records of one keyword and turns every failure into the contents message and the
// error stop with key -6; the record that could not be read is shown as the last input record.
class KeywordReader {
public:
    KeywordReader(int32_t unit, std::string_view keyword) : unit_(unit), kw_(keyword) {}

    // Finds the keyword record; it then stands in CHIN.
    void find() {
        int32_t KEND = 0;
        RDCRYB(unit_, kw_.view(), KEND);
        // RDCRYB gives back 1 or -1, so anything but 1 means the record is in neither the rest of
        // the file nor the whole of it.
        if (KEND == 1) return;
        put_line(unit::kScreenSpool, " ERROR : search for keyword " + kw_.str() + " on crysda file failed");
        contents_error();
    }

    // The record that directly follows in the file.
    std::string next() {
        std::string rec;
        // The empty text tells fail to leave CHIN alone, since there is no new record to show.
        if (!Units::instance().read_record(unit_, rec)) fail(std::string());
        return FStr<80>(rec).str();
    }

    // Fixed-point field of columns i..j with d implied decimals.
    float real(const std::string& rec, int i, int j, int d) {
        float v = 0.0f;
        if (!read_F(columns(rec, i, j), d, v)) fail(rec);
        return v;
    }

    int32_t integer(const std::string& rec, int i, int j) {
        int v = 0;
        if (!read_I(columns(rec, i, j), v)) fail(rec);
        return v;
    }

    // A value outside what the records hold.
    void check(bool ok, const std::string& rec) {
        if (!ok) fail(rec);
    }

    [[noreturn]] void fail(const std::string& rec) {
        // The bad record goes into CHIN before the messages and the stop, because a record got
        // through next() never passed through CHIN.
        if (!rec.empty()) SYSTB.CHIN = rec;
        contents_error();
    }

    [[noreturn]] void contents_error() {
        put_line(unit::kListingSpool, " ERROR : CONTENTS OF crysda FILE INCORRECT: ");
        put_line(unit::kListingSpool, " ERROR ! TRYING TO READ RECORD: " + kw_.str());
        KERNER(-6, "RDCRYS");
    }

private:
    int32_t unit_;
    // Six columns, blank padded, so "CELL" is compared as a whole word and does not match a CELLSD
    // record.
    FStr<6> kw_;
};

// The first n of the six F10.5 fields of columns 11-70.
void six_values(KeywordReader& r, FSpan<float> v, int n) {
    const std::string rec = found_record();
    // Field i takes columns 1+10i to 10+10i: i = 1 gives 11-20 and i = 6 gives 61-70.
    for (int i = 1; i <= n; ++i) v(i) = r.real(rec, 1 + 10 * i, 10 + 10 * i, 5);
}

float first_value(int32_t unit, std::string_view keyword) {
    KeywordReader r(unit, keyword);
    r.find();
    FArray<float, 1> v;
    six_values(r, v, 1);
    return v(1);
}

int32_t integer_record(int32_t unit, std::string_view keyword) {
    KeywordReader r(unit, keyword);
    r.find();
    return r.integer(found_record(), 11, 20);
}

// Five pairs of a two-character symbol and an F9.2 count, from column 11.
void formula_pairs(KeywordReader& r, const std::string& rec, int first_type) {
    for (int p = 0; p < 5; ++p) {
        // Pairs are 12 columns apart: p = 0 has its symbol in 11-12 and its count in 13-21, p = 4
        // in 59-60 and 61-69. Column 72 therefore stays free for the continuation mark.
        const int col = 11 + 12 * p;
        CRYSB.CELATY(first_type + p) = columns(rec, col, col + 1);
        CRYSA.CELALL(first_type + p) = r.real(rec, col + 2, col + 10, 2);
    }
}

// Leaves counts per formula unit in CELALL; RDCRYS multiplies them by Z once NTYPE is known.
void load_formula(int32_t unit) {
    KeywordReader r(unit, "FORMUL");
    r.find();
    const std::string rec = found_record();
    formula_pairs(r, rec, 1);
    if (FStr<80>(rec)(72) == '=') {  // a continuation mark in column 72
        formula_pairs(r, r.next(), 6);
    } else {
        // no continuation: types 6..10 hold nothing of an earlier load
        for (int t = 6; t <= kMaxTypes; ++t) CRYSA.CELALL(t) = 0.0f;
    }
}

void load_symmetry(int32_t unit) {
    KeywordReader r(unit, "NSYMM");
    r.find();
    const std::string head = found_record();
    const int32_t n = r.integer(head, 11, 20);
    // The range must be tested before the loop, as n becomes the last index of IRSYMM and TSYMM.
    r.check(n >= 1 && n <= kMaxSymm, head);
    std::string rec;
    for (int32_t m = 1; m <= n; ++m) {
        rec = r.next();
        for (int J = 1; J <= 3; ++J) {
            // Each matrix row J has a block of 20 columns: three integers of width 3, one unused
            // column, then the translation in ten columns. For J = 2 the base is 31, the integers
            // stand in 31-33, 34-36 and 37-39, and the translation in 41-50.
            const int base = 11 + 20 * (J - 1);
            for (int K = 1; K <= 3; ++K) {
                CRYSA.IRSYMM(J, K, m) = r.integer(rec, base + 3 * (K - 1), base + 3 * (K - 1) + 2);
            }
            CRYSA.TSYMM(J, m) = r.real(rec, base + 10, base + 19, 7);
        }
    }
    // only the word of the last operator record is checked
    r.check(columns(rec, 1, 6) == "SYMMAT", rec);
    CRYSA.NSYMM = n;
}

void load_translations(int32_t unit) {
    KeywordReader r(unit, "NLATT");
    r.find();
    const std::string head = found_record();
    const int32_t n = r.integer(head, 11, 20);
    r.check(n >= 1 && n <= kMaxLatt, head);
    std::string rec;
    for (int32_t l = 1; l <= n; ++l) {
        rec = r.next();
        // Components J = 1, 2, 3 stand in columns 11-20, 21-30 and 31-40.
        for (int J = 1; J <= 3; ++J) CRYSA.TLATT(J, l) = r.real(rec, 11 + 10 * (J - 1), 20 + 10 * (J - 1), 7);
    }
    r.check(columns(rec, 1, 6) == "CENVEC", rec);
    CRYSA.NLATT = n;
}

// The keyword record is row 1; rows 2 and 3 follow. Values in columns 11-25, 26-40, 41-55.
void load_matrix(int32_t unit, std::string_view keyword, FArray<float, 3, 3>& M) {
    KeywordReader r(unit, keyword);
    r.find();
    // find() leaves the file behind the keyword record, which already holds row 1. Without
    // stepping back one record, the loop would take row 2 as row 1 and run one record past the
    // matrix.
    Units::instance().backspace(unit);
    for (int J = 1; J <= 3; ++J) {
        const std::string rec = r.next();
        for (int K = 1; K <= 3; ++K) M(J, K) = r.real(rec, 11 + 15 * (K - 1), 25 + 15 * (K - 1), 6);
    }
}

void check_compound_code(int32_t unit) {
    KeywordReader r(unit, "CRYSDA");
    r.find();
    // Parses the record in CHIN into the registers, so it must come after find() and before LIT is
    // read.
    KERINB(kNoKeywords, 1);
    const FStr<6> code = SYSTB.LIT(kNameWord);
    if (crystal_loader_state.NPRI == 1) put_line(unit::kLis2, " Input crystal data file  crysda");
    // A run without a code of its own, blank or still "CCODE", takes the code of the file, and the
    // comparison below then holds. A run that has a code must match the file.
    if (SYSTB.CCODE.is_blank() || SYSTB.CCODE == "CCODE") SYSTB.CCODE = code;
    if (!(code == SYSTB.CCODE)) {
        put_line(unit::kListingSpool, " Error: compound code on crysda file is: " + code.str() +
                                    " expected: " + SYSTB.CCODE.str());
        r.contents_error();
    }
}

// Needs the counts, ICENT, IMULT, the symbols and the cell contents already loaded. For ICENT 2,
// NSYMM 4 and NLATT 2 it gives NSYMC 8 and ASYMCL 4.
void derive() {
    CrysaRecord& A = CRYSA;
    A.AMULT = static_cast<float>(A.IMULT);
    A.ASYMM = static_cast<float>(A.NSYMM);
    A.ALATT = static_cast<float>(A.NLATT);
    A.ASYMCL = static_cast<float>(A.ICENT * A.NLATT);
    A.NSYMC = A.ICENT * A.NSYMM;
    A.ASYMC = static_cast<float>(A.NSYMC);
    // Clears all ten entries, so types above NTYPE keep no atomic number from an earlier load with
    // more types.
    KERNZI(0, A.IZTYPE, kMaxTypes);
    for (int32_t t = 1; t <= A.NTYPE; ++t) {
        int32_t NLET = 0;
        ATOMIZ(CRYSB.CELATY(t), NLET, A.IZTYPE(t));
    }
    int64_t sum = 0;
    for (int32_t t = 1; t <= A.NTYPE; ++t) {
        // Leaves out hydrogen, and with it D, T and Q, which ATOMIZ also gives as 1. A type with
        // an unknown symbol (-1) is still counted.
        if (A.IZTYPE(t) == 1) continue;
        sum += NINT(A.CELALL(t));
    }
    // The division drops any remainder: 48 carbon and 10 oxygen atoms with IMULT 4 give 58 / 4 =
    // 14. RDCRYS has made sure that IMULT is at least 1. The sum is kept in 64 bits and clamped
    // before it is narrowed.
    A.NATSYM = static_cast<int32_t>(std::clamp<int64_t>(sum / A.IMULT, INT32_MIN, INT32_MAX));
}

void print_cell() {
    const CrysaRecord& A = CRYSA;
    std::string line = " Cell";
    for (int i = 1; i <= 3; ++i) line += edit_F(A.CELL(i), 8, 3);
    for (int i = 4; i <= 6; ++i) line += edit_F(A.CELL(i), 7, 2);
    line += "  SpGr " + CRYSB.SPGR.str();
    put_line(unit::kLis2, line);
    put_line(unit::kLis2, " ");
    if (SYSTB.PROGNM == "FFT" || SYSTB.PROGNM == "QMSTART") {
        put_line(unit::kListingSpool, line);
        put_line(unit::kListingSpool, " ");
    }
    WR24();
}

}  // namespace

void RDCRYB(int32_t ICRYS, std::string_view LLITX, int32_t& KEND) {
    const FStr<6> keyword = LLITX;
    Units& u = Units::instance();
    // Counts the ends of data met: the first makes it -2 and the search goes on from the start,
    // the second makes it -1 and the search gives up. Two passes are needed because the first may
    // begin in the middle of the file.
    KEND = -3;
    for (;;) {
        SYSTB.CHIN.blank();
        std::string rec;
        if (u.read_record(ICRYS, rec)) {
            SYSTB.CHIN = rec;
            // The blank in column 4 is part of the mark, so a longer word beginning with END does
            // not stop the pass.
            if (SYSTB.CHIN.sub(1, 4) != "END ") {
                if (SYSTB.CHIN.sub(1, 6) == keyword.view()) {
                    KEND = 1;
                    return;
                }
                continue;
            }
        }
        // the end of the data: once more from the start of the file
        ++KEND;
        // Rewinding before the test serves both cases: the second pass starts at the top, and a
        // failed search leaves the file there for the next one.
        u.rewind(ICRYS);
        if (KEND >= -1) return;
    }
}

void RDCRYB(int32_t ICRYS, std::string_view LLITX, int32_t& KEND, std::string& record) {
    RDCRYB(ICRYS, LLITX, KEND);
    record = SYSTB.CHIN.str();
}

void RDCRYX(int32_t ICRYS, std::string_view LLITX, FSpan<float> F, int32_t N) {
    if (N > 13) KERROR(" More than 13 values asked of a crysda record", -4, "RDCRYX");
    int32_t KEND = 0;
    RDCRYB(ICRYS, LLITX, KEND);
    if (KEND != 1) KERNER(-2, "RDCRYX");
    const std::string rec = SYSTB.CHIN.str();
    // With N of 0 or less the record is still searched for, but no value is read.
    const int32_t n6 = std::min(N, 6);
    for (int32_t i = 1; i <= n6; ++i) {
        if (!read_F(columns(rec, 1 + 10 * i, 10 + 10 * i), 5, F(i))) KERNER(-2, "RDCRYX");
    }
    if (N <= 6) return;
    if (!(FStr<6>(LLITX) == "SFAC")) KERNER(-2, "RDCRYX");
    std::string next;
    if (!Units::instance().read_record(ICRYS, next)) KERNER(-2, "RDCRYX");
    // Values 7 to 13 as fields k = 1..7 of (10X,3F10.5,2F7.3,F11.3,F5.2): first and last column,
    // decimals.
    static constexpr FArray<int, 7> first = {11, 21, 31, 41, 48, 55, 66};
    static constexpr FArray<int, 7> last = {20, 30, 40, 47, 54, 65, 70};
    static constexpr FArray<int, 7> decimals = {5, 5, 5, 3, 3, 3, 2};
    for (int32_t i = 7; i <= N; ++i) {
        // Value 10, for example, is field k = 4: columns 41-47 with three decimals.
        const int32_t k = i - 6;
        if (!read_F(columns(next, first(k), last(k)), decimals(k), F(i))) {
            // Shows the second record as the faulty one; CHIN still holds the SFAC record here.
            SYSTB.CHIN = next;
            KERNER(-2, "RDCRYX");
        }
    }
}

void RDCRYS(int32_t ICRYS) {
    CrysaRecord& A = CRYSA;
    CrysbRecord& B = CRYSB;
    // Counted before anything is read, because the checks for the first load below compare NPRI
    // with 1.
    ++crystal_loader_state.NPRI;

    int32_t KINQ = 0;
    FILINQ(ICRYS, "CRYSDA", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) {
        SYSTB.CHOUT = " ERROR no crysda file found for " + SYSTB.CCODE.str();
        const std::string message = SYSTB.CHOUT.str();
        KERROR(message, 0, "RDCRYS");
    }
    // FORMUL names types 6 to 10 only with a continuation, so symbols of an earlier load would
    // otherwise remain there.
    for (int t = 1; t <= kMaxTypes; ++t) B.CELATY(t).blank();

    // Comes before the data records, so a file of another compound ends the run before its values
    // are loaded.
    check_compound_code(ICRYS);
    {
        KeywordReader r(ICRYS, "CELL");
        r.find();
        six_values(r, A.CELL, 6);
    }
    {
        KeywordReader r(ICRYS, "CELLSD");
        r.find();
        six_values(r, A.CELLSD, 6);
    }
    {
        KeywordReader r(ICRYS, "SPGR");
        r.find();
        B.SPGR = SYSTB.CHIN.sub(11, 26);
    }
    {
        KeywordReader r(ICRYS, "RCELL");
        r.find();
        six_values(r, A.RCELL, 6);
    }
    A.VOLUM = first_value(ICRYS, "VOLUM");
    {
        KeywordReader r(ICRYS, "WAVE");
        r.find();
        B.WAVEAT = SYSTB.CHIN.sub(11, 12);
        // Unlike the other single values, the wavelength starts at column 21 and has six decimals,
        // as columns 11-12 hold the radiation symbol.
        A.WAVE = r.real(found_record(), 21, 30, 6);
    }
    load_formula(ICRYS);
    A.AMOLW = first_value(ICRYS, "MOLW");
    A.ZET = static_cast<float>(integer_record(ICRYS, "Z"));
    A.NELEC = integer_record(ICRYS, "NELEC");
    A.F000 = first_value(ICRYS, "F000");
    A.ABSMU = first_value(ICRYS, "MU");
    A.ICENT = integer_record(ICRYS, "ICENT");
    A.ILATT = integer_record(ICRYS, "ILATT");
    A.ISYST = integer_record(ICRYS, "ISYST");
    A.ILAUE = integer_record(ICRYS, "ILAUE");
    {
        KeywordReader r(ICRYS, "IMULT");
        r.find();
        A.IMULT = r.integer(found_record(), 11, 20);
        // IMULT is the divisor in derive, so zero must be stopped here.
        r.check(A.IMULT >= 1, found_record());
    }
    A.IUNIQ = integer_record(ICRYS, "IUNIQ");
    A.IPOLA = integer_record(ICRYS, "IPOLA");
    {
        KeywordReader r(ICRYS, "NTYPE");
        r.find();
        const int32_t n = r.integer(found_record(), 11, 20);
        r.check(n >= 1 && n <= kMaxTypes, found_record());
        A.NTYPE = n;
        // Turns formula counts into cell counts: 12 atoms with Z = 4 become 48. It needs
        // load_formula and ZET done first, and must run just once per load, since a second pass
        // would multiply by Z again.
        for (int32_t t = 1; t <= n; ++t) A.CELALL(t) *= A.ZET;
    }
    load_symmetry(ICRYS);
    load_translations(ICRYS);
    load_matrix(ICRYS, "FRAC2C", A.FRAC2C);
    load_matrix(ICRYS, "CART2F", A.CART2F);
    load_matrix(ICRYS, "RRMAT", A.RRMAT);
    load_matrix(ICRYS, "SSMAT", A.SSMAT);

    // Must follow all the loads above, as it reads NSYMM, NLATT and the scaled CELALL.
    derive();
    if (crystal_loader_state.NPRI == 1) print_cell();
}

}  // namespace tormex

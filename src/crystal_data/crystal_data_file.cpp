#include "crystal_data/crystal_data_file.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/input_checks.hpp"
#include "crystal_data/origin_shifts.hpp"
#include "crystal_data/radiation.hpp"
#include "crystal_data/space_group_record.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// Text left-adjusted and blank-filled (or cut) to w columns.
std::string left(std::string_view text, int w) {
    std::string s(text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(w))));
    s.resize(static_cast<std::size_t>(w), ' ');
    return s;
}

// The keyword field, columns 1 to 10.
std::string key(std::string_view keyword) { return left(keyword, 10); }

int32_t crysda_unit() { return SYSTA.IFILE(unit::kCrystalData); }

void put(const std::string& record) { put_line(crysda_unit(), record); }

// A record that carries one integer in columns 11-20 and a comment from column 31.
void put_count(std::string_view keyword, long long value, std::string_view comment) {
    put(key(keyword) + edit_I(value, 10) + edit_X(10) + std::string(comment));
}

// A record that carries one real in columns 11-20 and a comment from column 31.
void put_value(std::string_view keyword, float value, int d, std::string_view comment) {
    put(key(keyword) + edit_F(value, 10, d) + edit_X(10) + std::string(comment));
}

// The groups of the atom types in one or two records: types 1 to 5 in the first, which then ends
// with " =" in columns 71-72 when more follow, the others in a continuation record.
template <typename Group>
void put_type_groups(std::string_view keyword, Group group) {
    const int32_t n = ATOMS.NUMATO;
    std::string first = key(keyword);
    for (int i = 1; i <= std::min(n, 5); ++i) first += group(i);
    if (n <= 5) {
        put(first);
        return;
    }
    put(first + " =");
    std::string rest = edit_X(10);
    for (int i = 6; i <= n; ++i) rest += group(i);
    put(rest);
}

// A matrix record: three lines of three reals, the keyword on the first.
void put_matrix(std::string_view keyword, FSpan2<const float> m, int d) {
    for (int i = 1; i <= 3; ++i) {
        std::string line = i == 1 ? key(keyword) : edit_X(10);
        for (int j = 1; j <= 3; ++j) line += edit_F(m(i, j), 15, d);
        put(line);
    }
}

constexpr FArray<std::string_view, 7> kLatticeText = {"Primitive",  "A-centered", "B-centered", "C-centered",
                                                      "I-centered", "F-centered", "R-centered"};
constexpr FArray<std::string_view, 8> kSystemText = {"Triclinic",    "Monoclinic",   "Orthorhombic",
                                                     "Tetragonal",   "Trigonal-Rho", "Trigonal-Hex",
                                                     "Hexagonal",    "Cubic"};
constexpr FArray<std::string_view, 14> kLaueText = {"1bar",   "2/m",    "mmm", "4/m", "4/mmm", "3bar", "3barm",
                                                    "3bar",   "3barm1", "3bar1m", "6/m", "6/mmm", "m3bar", "m3barm"};
constexpr FArray<std::string_view, 8> kPolarText = {"x", "y", "x y", "z", "x z", "y z", "xyz", "111"};
constexpr FStr<3> kAxisName = "ABC";

// The text of a code from a table; a code outside the table gets a blank text.
template <int N>
std::string code_text(const FArray<std::string_view, N>& table, int32_t code) {
    return code >= 1 && code <= N ? std::string(table(code)) : "";
}

// Translation texts and values of t twelfths at index t + 1. Only 0, 2, 3, 4, 6, 8, 9 and 10
// arise from space groups; 11 has an entry of its own so that no translation reads past the
// table.
constexpr FArray<std::string_view, 12> kTranslationText = {"   ", "ERR", "1/6", "1/4", "1/3", "ERR",
                                                           "1/2", "ERR", "2/3", "3/4", "5/6", "ERR"};
constexpr FArray<float, 12> kTranslationValue = {0.0f, 0.0f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.0f,
                                                 0.5f, 0.0f, 2.0f / 3.0f, 0.75f, 5.0f / 6.0f, 0.0f};

// The table entry of t twelfths; outside 0..11 the entry of 1 twelfth ("ERR").
int32_t translation_entry(int32_t t) { return t >= 0 && t <= 11 ? t + 1 : 2; }

// Row texts by row code 1..15.
constexpr FArray<std::string_view, 15> kRowText = {"-Z", "-Y", "-X",   "X-Y", "ERR", "Y-X", " X", " Y",
                                                   " Z", "+X-Y", "ERR", "+Y-X", "+X", "+Y",  "+Z"};

// Centring vectors kCentringTwelfths(1..3, entry) in twelfths: A, B, C, I, then the two R
// vectors (obverse setting); F takes the first three.
constexpr FArray<int32_t, 3, 6> kCentringTwelfths = {0, 6, 6, 6, 0, 6, 6, 6, 0, 6, 6, 6, 4, 8, 8, 8, 4, 4};

}  // namespace

void CRSYMM() {
    const int32_t NEQV = SPACE.NEQV();
    const int32_t NCV = SPACE.NCV;
    const int32_t ICEN = SPACE.ICEN();

    // Centring vector i in twelfths.
    FArray<int32_t, 3, 4> centring;
    if (NCV > 1) {
        const int32_t LATCEN = SPACE.LATCEN();
        const int32_t s = LATCEN == 6 ? 1 : LATCEN == 7 ? 5 : LATCEN - 1;
        for (int i = 2; i <= NCV; ++i) {
            const int32_t entry = s + i - 2;
            for (int j = 1; j <= 3; ++j) {
                // a lattice that the table does not cover takes the record's own vector
                centring(j, i) = entry >= 1 && entry <= 6 ? kCentringTwelfths(j, entry)
                                                          : NINT(SPACE.CEN(j, i) * 12.0f) % 12;
            }
        }
    }

    put_count("NSYMM", NEQV, "Number of symmetry matrices");
    for (int k = 1; k <= NEQV; ++k) {
        std::string line = key("SYMMAT");
        for (int j = 1; j <= 3; ++j) {
            for (int m = 1; m <= 3; ++m) line += edit_I(SPACE.JRT(j, m, k), 3);
            line += " " + edit_F(kTranslationValue(translation_entry(SPACE.JRT(j, 4, k))), 10, 7);
        }
        put(line);
    }
    put_count("NLATT", NCV, "Nr. of lattice centering vectors");
    for (int i = 1; i <= NCV; ++i) {
        std::string line = key("CENVEC");
        for (int j = 1; j <= 3; ++j) line += edit_F(SPACE.CEN(j, i), 10, 7);
        put(line);
    }
    put_count("NSXYZ", static_cast<long long>(ICEN + 1) * NEQV * NCV, "Number of X,Y,Z symmetry cards");

    for (int i = 1; i <= NCV; ++i) {
        for (int inverted = 0; inverted <= (ICEN != 0 ? 1 : 0); ++inverted) {
            for (int k = 1; k <= NEQV; ++k) {
                std::string line = key("SYMIT");
                for (int j = 1; j <= 3; ++j) {
                    int32_t t = SPACE.JRT(j, 4, k) + centring(j, i);
                    if (t >= 12) t -= 12;
                    Vec3i r = {SPACE.JRT(j, 1, k), SPACE.JRT(j, 2, k), SPACE.JRT(j, 3, k)};
                    if (inverted) {
                        for (int32_t& e : r) e = -e;
                        t = 12 - t;
                        if (t >= 12) t -= 12;
                    }
                    int32_t code = 5 + 2 * r(1) + 3 * r(2) + 4 * r(3);
                    if (code > 3 && t != 0) code += 6;
                    const std::string_view row = code >= 1 && code <= 15 ? kRowText(code) : "ERR";
                    if (j > 1) line += " , ";
                    line += std::string(kTranslationText(translation_entry(t))) + left(row, 4);
                }
                put(line);
            }
        }
    }
}

namespace {

// The compound, the cell and its reciprocal, the volume.
void write_cell_records() {
    put(key("CRYSDA") + left(SYSTB.CCODE.view(), 6) + " Crystal data file  RUN=" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4));
    std::string cell = key("CELL");
    std::string cellsd = key("CELLSD");
    for (int i = 1; i <= 6; ++i) {
        cell += edit_F(CRYSA.CELL(i), 10, 5);
        cellsd += edit_F(CRYSA.CELLSD(i), 10, 5);
    }
    put(cell);
    put(cellsd);
    put(key("SPGR") + CRYSB.SPGR.str());
    put_type_groups("CELLCO", [](int i) { return CRYSB.CELATY(i).str() + edit_I(ATOMS.IATCEL(i), 6) + edit_X(4); });
    put(key("RCELL") + edit_F(CELTT.ASTR(), 10, 7) + edit_F(CELTT.BSTR(), 10, 7) + edit_F(CELTT.CSTR(), 10, 7) +
        edit_F(CELTT.ALPSTR(), 10, 5) + edit_F(CELTT.BETSTR(), 10, 5) + edit_F(CELTT.GAMSTR(), 10, 5));
    put(key("VOLUM") + edit_F(CELTT.V(), 10, 3) + edit_F(CELTT.SIGV, 10, 3) + edit_X(20) + "Volume, Sigma(Volume)");
}

// Electrons in the cell, summed in 64 bits.
int64_t electrons_in_cell() {
    int64_t nelec = 0;
    for (int i = 1; i <= ATOMS.NUMATO; ++i) nelec += static_cast<int64_t>(ATOMS.IATNO(i)) * ATOMS.IATCEL(i);
    return nelec;
}

// The radiation and the cell contents with what follows from them; the electron count goes to
// CRYSA.NELEC as well.
void write_contents_records() {
    const int64_t nelec = electrons_in_cell();
    CRYSA.NELEC = static_cast<int32_t>(nelec);  // the field check keeps it within 32 bits

    // the wavelength the files gave, or the radiation's mean K-alpha wavelength
    const float wave = wavelength_of_the_files() > 0.0f ? wavelength_of_the_files() : WAVETT.RLAMB3;
    put(key("WAVE") + CRYSB.WAVEAT.str() + edit_X(8) + edit_F(wave, 10, 6) + edit_F(WAVETT.RLAMB1, 10, 6) +
        edit_F(WAVETT.RLAMB2, 10, 6) + edit_F(WAVETT.RLAMB4, 10, 6) + " <A>,A1,A2,B");
    put_type_groups("FORMUL", [](int i) { return CRYSB.CELATY(i).str() + edit_F(ATOMS.ATCNT(i), 9, 2) + " "; });
    put_value("MOLW", CRYSA.AMOLW, 3, "Molecular weight");
    put_count("Z", ATOMS.IFORM, "Number of formula units/cell");
    put_count("NELEC", nelec, "Total number of electrons");
    put_value("F000", ATOMS.F0002, 2, "F000 including anom.scatt.");
    put_value("MU", ATOMS.ABSLIN, 3, "Linear abs. coeff. in cm**-1");
    put_value("DCALC", ATOMS.DCALC, 3, "Calculated density");
    listing(" Calculated density:" + edit_F(ATOMS.DCALC, 7, 3));
}

// Centrosymmetry, lattice, system and Laue class, the equivalent cell of a rhombohedral
// lattice, multiplicity, unique axis, polarity and the number of atom types.
void write_group_records() {
    if (SPACE.ICEN() == 0) put(key("ICENT") + edit_X(9) + "1" + edit_X(10) + "Noncentrosymmetric");
    if (SPACE.ICEN() == 1) put(key("ICENT") + edit_X(9) + "2" + edit_X(10) + "Centrosymmetric");
    put_count("ILATT", SPACE.LATCEN(), left(code_text(kLatticeText, SPACE.LATCEN()), 12));
    put_count("ISYST", SPACE.NSYS, left(code_text(kSystemText, SPACE.NSYS), 12));
    put_count("ILAUE", SPACE.LAUE(), left(code_text(kLaueText, SPACE.LAUE()), 8));
    const int32_t LAUE = SPACE.LAUE();
    if (SPACE.LATCEN() == 7 && LAUE >= 8 && LAUE <= 10) {
        put(key("EQRHOM") + edit_F(CELTT.ARHMB, 10, 5) + edit_F(CELTT.ALPRHM, 10, 5) + edit_X(10) +
            "Rhombohedral A and Alpha");
    }
    if (LAUE == 6 || LAUE == 7) {
        put(key("EQHEXA") + edit_F(CELTT.AHEX, 10, 5) + edit_F(CELTT.CHEX, 10, 5) + edit_X(10) + "Hexagonal A and C");
    }
    put_count("IMULT", SPACE.MULTIP, "Multiplicity of genl. position");

    // The writer's own convention: these systems always have c unique.
    if (SPACE.NSYS == 4 || SPACE.NSYS == 6 || SPACE.NSYS == 7) SPACE.NAXIS = 3;
    if (SPACE.NAXIS >= 1 && SPACE.NAXIS <= 3) {
        put_count("IUNIQ", SPACE.NAXIS, std::string(1, kAxisName(SPACE.NAXIS)) + " axis unique");
    } else if (SPACE.NAXIS == 0) {
        put_count("IUNIQ", 0, "No unique axis");
    }
    if (SPACE.NPOL >= 1 && SPACE.NPOL <= 8) {
        put_count("IPOLA", SPACE.NPOL, "Polar along " + left(kPolarText(SPACE.NPOL), 4));
    } else {
        put_count("IPOLA", SPACE.NPOL, "Not polar");
    }
    put_count("NTYPE", ATOMS.NUMATO, "Number of atom types");
}

// Per atom type its element data and its scattering factor.
void write_element_records() {
    for (int i = 1; i <= ATOMS.NUMATO; ++i) {
        const std::string symbol = CRYSB.CELATY(i).str();
        put(key("ELEM") + symbol + edit_X(2) + edit_I(ATOMS.IATNO(i), 6) + edit_F(ATOMS.ATWT(i), 10, 5) +
            edit_F(ATOMS.ABSCO(i), 10, 5) + edit_F(ATOMS.RADIUS(i), 10, 5) + edit_F(ATOMS.COVRAD(i), 10, 5) +
            edit_F(ATOMS.ATRAD(i), 10, 5));
        // atomic absorption cross-section, 1e-24 cm^2
        const float cross_section = ATOMS.ABSCO(i) * ATOMS.ATWT(i) * 1.66043f;
        std::string sfac = "SFAC  " + symbol + edit_X(2);
        for (int k = 1; k <= 6; ++k) sfac += edit_F(ATOMS.SCTCOF(k, i), 10, 5);
        put(sfac + " =");
        std::string more = edit_X(10);
        for (int k = 7; k <= 9; ++k) more += edit_F(ATOMS.SCTCOF(k, i), 10, 5);
        put(more + edit_F(ATOMS.DFP(i), 7, 3) + edit_F(ATOMS.DFDP(i), 7, 3) + edit_F(cross_section, 11, 3) +
            edit_F(ATOMS.COVRAD(i), 5, 2));
    }
}

// The permitted origin shifts.
void write_origin_records() {
    FArray<float, 3, 8> ORIG;
    int32_t NOR = 0;
    ORIGIN(ORIG, NOR);
    put_count("NORIG", NOR, "Nr. of origin translation vectors");
    for (int i = 1; i <= NOR; ++i) {
        put(key("ORGVEC") + edit_F(ORIG(1, i), 10, 7) + edit_F(ORIG(2, i), 10, 7) + edit_F(ORIG(3, i), 10, 7));
    }
}

// The cell matrices, the orientation matrix when given, and the end of the file.
void write_matrix_records() {
    put_matrix("FRAC2C", MATRIX.VV, 6);
    put_matrix("CART2F", MATRIX.WW, 11);
    put_matrix("RRMAT", MATRIX.XX, 6);
    put_matrix("SSMAT", MATRIX.YY, 11);
    if (MATRIX.KEYORI == 1) put_matrix("ORIN", MATRIX.RR, 11);
    put("END");
    put("END");
}

// The new file noted in the auxiliary listing and, for the first two runs of a compound or a
// job that named the crystal-data program, copied there.
void note_new_file() {
    aux(" The crysda file has been created");
    const int32_t KP2 = SYSTA.key(KeyWord::KP2);
    if (KP2 != 11 && KP2 != 12 && SYSTA.kstat(StatusWord::IRUN) > 2) return;

    listing(edit_X(33) + ": a print is given in lis2");
    aux("");
    aux(" The following crysda file has been created:");
    aux("");
    Units& units = Units::instance();
    units.rewind(crysda_unit());
    std::string record;
    while (units.read_record(crysda_unit(), record)) {
        SYSTB.CHIN = record;
        aux(" " + SYSTB.CHIN.str());
    }
    aux("");
}

// Every number the file is to hold must fit its field: a value too wide would be written as
// asterisks, which no reader takes back, and Inf or NaN are no data. The check runs before the
// file is opened, so a refused value leaves any earlier file as it was.
struct FieldCheck {
    const char* record;
    std::string what;
    double value;
    int w;
    int d;
};

[[noreturn]] void field_does_not_fit(const FieldCheck& f) {
    SYSTB.CHOUT = " " + std::string(f.record) + " " + f.what + ": " + edit_E(f.value, 14, 6);
    KERROR("Crystal data do not fit the crysda file: " + std::string(f.record) + " " + f.what, 0, "CRWRIT");
}

void check_field(const FieldCheck& f) {
    const bool integer = f.d < 0;
    const bool fits = integer ? std::isfinite(f.value) && std::fabs(f.value) < 1.0e15 &&
                                    edit_I(static_cast<long long>(f.value), f.w).find('*') == std::string::npos
                              : fits_field(f.value, f.w, f.d);
    if (!fits) field_does_not_fit(f);
}

void check_matrix(const char* record, FSpan2<const float> m, int d) {
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) check_field({record, "element", m(i, j), 15, d});
    }
}

void check_file_fields() {
    constexpr std::string_view kCellNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (int i = 1; i <= 6; ++i) {
        check_field({"CELL", std::string(kCellNames[i - 1]), CRYSA.CELL(i), 10, 5});
        check_field({"CELLSD", std::string(kCellNames[i - 1]), CRYSA.CELLSD(i), 10, 5});
    }
    check_field({"RCELL", "a*", CELTT.ASTR(), 10, 7});
    check_field({"RCELL", "b*", CELTT.BSTR(), 10, 7});
    check_field({"RCELL", "c*", CELTT.CSTR(), 10, 7});
    check_field({"RCELL", "alpha*", CELTT.ALPSTR(), 10, 5});
    check_field({"RCELL", "beta*", CELTT.BETSTR(), 10, 5});
    check_field({"RCELL", "gamma*", CELTT.GAMSTR(), 10, 5});
    check_field({"VOLUM", "cell volume", CELTT.V(), 10, 3});
    check_field({"VOLUM", "its sigma", CELTT.SIGV, 10, 3});
    for (int i = 1; i <= ATOMS.NUMATO; ++i) {
        const std::string type = "count of " + CRYSB.CELATY(i).trimmed();
        check_field({"FORMUL", type, ATOMS.ATCNT(i), 9, 2});
        check_field({"CELLCO", type, static_cast<double>(ATOMS.IATCEL(i)), 6, -1});
    }
    check_field({"MOLW", "molecular weight", CRYSA.AMOLW, 10, 3});
    check_field({"Z", "formula units", static_cast<double>(ATOMS.IFORM), 10, -1});
    const FieldCheck electrons{"NELEC", "electrons", static_cast<double>(electrons_in_cell()), 10, -1};
    check_field(electrons);
    // the loaded crystal data keep the count in 32 bits
    if (electrons.value > static_cast<double>(INT32_MAX)) field_does_not_fit(electrons);
    check_field({"F000", "F(000)", ATOMS.F0002, 10, 2});
    check_field({"MU", "absorption", ATOMS.ABSLIN, 10, 3});
    check_field({"DCALC", "density", ATOMS.DCALC, 10, 3});
    const int32_t LAUE = SPACE.LAUE();
    if (SPACE.LATCEN() == 7 && LAUE >= 8 && LAUE <= 10) {
        check_field({"EQRHOM", "a", CELTT.ARHMB, 10, 5});
        check_field({"EQRHOM", "alpha", CELTT.ALPRHM, 10, 5});
    }
    if (LAUE == 6 || LAUE == 7) {
        check_field({"EQHEXA", "a", CELTT.AHEX, 10, 5});
        check_field({"EQHEXA", "c", CELTT.CHEX, 10, 5});
    }
    check_matrix("FRAC2C", MATRIX.VV, 6);
    check_matrix("CART2F", MATRIX.WW, 11);
    check_matrix("RRMAT", MATRIX.XX, 6);
    check_matrix("SSMAT", MATRIX.YY, 11);
    if (MATRIX.KEYORI == 1) check_matrix("ORIN", MATRIX.RR, 11);
}

}  // namespace

void CRWRIT() {
    check_file_fields();
    int32_t KINQ = 0;
    FILINQ(crysda_unit(), "CRYSDA", Form::Formatted, Access::Output, KINQ);
    write_cell_records();
    write_contents_records();
    write_group_records();
    write_element_records();
    CRSYMM();
    write_origin_records();
    write_matrix_records();
    note_new_file();
}

}  // namespace tormex

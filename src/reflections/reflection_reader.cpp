#include "reflections/reflection_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "crystal_data/cif_file.hpp"
#include "crystal_data/input_checks.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/reflection_files.hpp"
#include "kernel/run_log.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kKindCif = kReflectionKindCif;
constexpr int32_t kLayoutFref = 1;
constexpr int32_t kLayoutShelx = 3;
constexpr int32_t kLayoutCif = 4;

// The last column of a fixed-layout record that holds data (sigma ends there).
constexpr std::size_t kLastDataColumn = 28;

int32_t unit_hkl() { return SYSTA.IFILE(unit::kReflectionInput); }
int32_t unit_shel() { return SYSTA.IFILE(unit::kShelxInstructions); }
int32_t unit_crin() { return SYSTA.IFILE(unit::kCrystalInput); }
int32_t unit_log() { return SYSTA.IFILE(unit::kRunLog); }

bool read_next(int32_t unit, std::string& rec) { return Units::instance().read_record(unit, rec); }

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// The parser registers for a record (cut to 80 columns), no keyword look-up.
void parse_record(std::string_view rec) {
    SYSTB.CHIN = rec;
    KERINB(kNoKeywords, 1);
}

bool is_hklf_record(std::string_view rec) { return rec.substr(0, 4) == "HKLF"; }

// Ends the run for a reflection record that cannot be read; the record is shown as the last
// input record.
[[noreturn]] void unreadable_record(const std::string& rec, std::string_view what) {
    FILCLO(unit_hkl(), Disposition::Keep);
    SYSTB.CHIN = rec;
    KERROR(what, -6, "MEREAD");
}

// A record with tab characters: its fields do not stand in the columns of the layout, which the
// user is told (a tab counts as one column, so the numbers run across the fields).
void explain_tabs(const std::string& rec) {
    if (rec.find('\t') == std::string::npos) return;
    screen(" The record holds tab characters: the SHELX layout needs fixed");
    screen(" columns, h k l in 3I4 and F**2 (or F) and sigma in 2F8, with blanks");
}

// A reflection record in the messages: its number, which is its line in a file of its own; the
// records of a SHELX reflection file held by a CIF are named with their line in the CIF as well.
std::string record_label(const MereadState& st, int32_t record) {
    std::string label = " Reflection record " + std::to_string(record);
    if (st.first_line > 0) label += " (" + st.shown + " line " + std::to_string(st.first_line + record - 1) + ")";
    return label;
}

// Where a record stands, to be found in the file: the file and the line (for a CIF loop, its row).
std::string record_place(const MereadState& st, int32_t record) {
    if (st.IDNUM == kLayoutCif) return st.shown + ", _refln loop row " + std::to_string(record);
    return st.shown + " line " + std::to_string(st.first_line > 0 ? st.first_line + record - 1 : record);
}

std::string shown_field(std::string_view field) {
    std::string text(rtrim_view(field));
    text.erase(0, text.find_first_not_of(' '));
    for (char& c : text) c = c == '\t' ? ' ' : c;
    return text;
}

// A field that is no number ("NaN", "4O0.00") ends the run naming the record by its line and
// the field as it stands.
[[noreturn]] void field_not_a_number(const MereadState& st, const std::string& rec, std::string_view field) {
    screen(record_label(st, Units::instance().position(unit_hkl())) + ": " + shown_field(field) + " is not a number");
    explain_tabs(rec);
    unreadable_record(rec, "Reflection record with a field that is not a number");
}

float read_number_field(const MereadState& st, const std::string& rec, int i, int j, int decimals) {
    float v = 0.0f;
    const std::string field = columns(rec, i, j);
    if (!read_F(field, decimals, v)) field_not_a_number(st, rec, field);
    return v;
}

// Miller indices are whole numbers: a field that holds another number (" 0.5" in an I4 field)
// is refused with the record, since a fractional index has no reflection and would be placed
// outside every table indexed by it. A whole number written with a point (" 2.0") is that
// number.
void require_whole_index(const MereadState& st, const std::string& rec, int32_t record, std::string_view field,
                         float value) {
    if (value == std::nearbyint(value)) return;
    screen(" " + record_place(st, record) + ": index " + shown_field(field) + " is not an integer");
    unreadable_record(rec, "Reflection record with an index that is not an integer");
}

// The three index fields of a fixed-layout record, the first at column `first`, `width` wide.
void read_index_fields(const MereadState& st, const std::string& rec, int first, int width, FSpan<float> HKL) {
    const int32_t record = Units::instance().position(unit_hkl());
    for (int32_t i = 1; i <= 3; ++i) {
        const int from = first + (i - 1) * width;
        HKL(i) = read_number_field(st, rec, from, from + width - 1, 0);
        require_whole_index(st, rec, record, columns(rec, from, from + width - 1), HKL(i));
    }
}

// A value or sigma far beyond any measurement (an F above 10^6, an F^2 above 10^12: no
// diffractometer's scale comes near) is refused with its record: the sums of F^4 that the R2
// statistics take would pass the single-precision range over a few such reflections and give NaN.
void refuse_far_beyond_measure(const MereadState& st, const std::string& rec, int32_t record, std::string_view text,
                               float value, bool squared) {
    if (std::fabs(value) <= (squared ? 1.0e12f : 1.0e6f)) return;
    screen(record_label(st, record) + ": " + shown_field(text) +
           (squared ? " is beyond any F**2 measured" : " is beyond any F measured"));
    unreadable_record(rec, "Reflection record with a value beyond any measurement");
}

// A record that stops before the last column of its sigma field lost its end: the fields it
// still holds would be read as other numbers (the implied decimals move), so it is refused.
void require_whole_record(const std::string& rec) {
    if (rtrim_view(rec).size() < kLastDataColumn) {
        unreadable_record(rec, "Reflection record cut short before the end of its sigma field");
    }
}

void end_of_data(int32_t& IEND) {
    FILCLO(unit_hkl(), Disposition::Keep);
    IEND = -1;
}

// F^2 and its sigma as F and sigma(F); a negative or zero F^2 gives a small positive F.
void convert_squared(float& FOBS, float& SIG) {
    const float f2 = FOBS;
    const float s = SIG;
    FOBS = std::sqrt(std::max({f2, s / 100.0f, 0.0001f}));
    SIG = s / (2.0f * FOBS);
}

// ---------------------------------------------------------------------------------------------
// HKLF records: the data code and the index matrix.

// The numbers of the record last parsed, as the HKLF record in use.
void take_hklf_numbers(MereadState& st) {
    st.hklf_count = SYSTA.NFNUM;
    for (int i = 1; i <= 32; ++i) st.hklf_numbers(i) = SYSTA.FNUM(i);
}

// The data code of the HKLF record last parsed: its first number, to the nearest integer.
int32_t parsed_hklf_code() {
    constexpr int32_t kHklfCode = 1;  // HKLF n: the data code is the record's first number
    return NINT(parsed_registers().FNUM(kHklfCode));
}

// The HKLF record last parsed becomes the one in use; source as IHKLF says it.
void use_parsed_hklf(MereadState& st, int32_t source) {
    st.INUM = parsed_hklf_code();
    st.IHKLF = source;
    take_hklf_numbers(st);
}

bool has_matrix(const MereadState& st) { return st.hklf_count >= 11; }

// Whether the matrix of the parsed record is the matrix in use (both absent counts as equal).
bool same_matrix_as_parsed(const MereadState& st) {
    const bool parsed_has = SYSTA.NFNUM >= 11;
    if (parsed_has != has_matrix(st)) return false;
    if (!parsed_has) return true;
    for (int i = 3; i <= 11; ++i) {
        if (std::fabs(SYSTA.FNUM(i) - st.hklf_numbers(i)) > 1.0e-4f) return false;
    }
    return true;
}

// A number for a keyword record: fixed point, without trailing zeros (the parser reads no
// exponents).
std::string compact_number(float v, int decimals) {
    std::string s(rtrim_view(edit_F(v, 16, decimals)));
    s.erase(0, s.find_first_not_of(' '));
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// The HKLF record written to CRYSIN: the code right-aligned in columns 5-8 and, when a matrix is
// in use, the scale and the matrix of the record it came from, so that the next run applies the
// same matrix.
std::string crysin_hklf_record(const MereadState& st, int32_t code) {
    std::string rec = "HKLF" + edit_I(code, 4);
    if (!has_matrix(st)) return rec;
    for (int decimals = 5; decimals >= 2; --decimals) {
        std::string r = rec;
        for (int i = 2; i <= 11; ++i) r += " " + compact_number(st.hklf_numbers(i), decimals);
        if (r.size() <= 80 || decimals == 2) return r.substr(0, 80);
    }
    return rec;
}

// CRYSIN follows the code in use: every HKLF record goes, the new one stands just before the
// first END record (one is added when there is none), and the records after that END stay. The
// new file is written under a work name and renamed into place, so an interrupted update never
// leaves a cut-off CRYSIN.
void update_crysin(const MereadState& st) {
    Units& u = Units::instance();
    const int32_t icrin = unit_crin();
    const int32_t ishel = unit_shel();
    int32_t kinq = 0;
    FILINQ(icrin, "CRYSIN", Form::Formatted, Access::Input, kinq);
    if (kinq < 0) return;
    std::vector<std::string> before;
    std::vector<std::string> after;
    std::string end_record;
    bool end_seen = false;
    std::string rec;
    while (read_next(icrin, rec)) {
        if (end_seen) {
            after.push_back(rec);
        } else if (columns(rec, 1, 4) == "END ") {
            end_seen = true;
            end_record = rec;
        } else if (!is_hklf_record(rec)) {
            before.push_back(rec);
        }
    }
    FILCLO(icrin, Disposition::Keep);

    FILINQ(ishel, "KWIRTZ", Form::Formatted, Access::Output, kinq);
    for (const std::string& r : before) u.write_record(ishel, r);
    u.write_record(ishel, crysin_hklf_record(st, st.INUM));
    u.write_record(ishel, end_seen ? end_record : std::string("END"));
    for (const std::string& r : after) u.write_record(ishel, r);
    FILCLO(ishel, Disposition::Keep);

    FStr<64> work = "KWIRTZ";
    FILINX(work);
    FStr<64> target = "CRYSIN";
    FILINX(target);
    std::error_code ec;
    std::filesystem::rename(disk_path(work), disk_path(target), ec);
    if (ec) {
        KERASE("KWIRTZ");
        KERROR(" crysin could not be replaced by its updated copy", -4, "MEREAD");
    }
    screen(" HKLF" + edit_I(st.INUM, 3) + "  :  written to the crysin file");
}

// Numbers of the HKLF record in use that nothing applies are named on the screen.
void warn_unused_hklf_numbers(const MereadState& st) {
    const int32_t n = st.hklf_count;
    if (n >= 2 && std::fabs(st.hklf_numbers(2) - 1.0f) > 1.0e-6f) {
        put_line_once(unit::kScreenSpool,
                      " Warning: HKLF record: scale" + edit_F(st.hklf_numbers(2), 9, 4) + " not applied");
    }
    if (n >= 3 && n <= 10) {
        put_line_once(unit::kScreenSpool,
                      " Warning: HKLF record: numbers 3 to" + edit_I(n, 3) + ": no complete matrix, not used");
    }
    if (n > 11) {
        put_line_once(unit::kScreenSpool, " Warning: HKLF record: numbers 12 to" + edit_I(n, 3) + " not used");
    }
}

constexpr FArray<const char*, 3> kNoHklfLines = {" The reflection file may contain F or F**2 values;",
                                                 " but no HKLF record was found.",
                                                 " your hkl file is assumed to have F**2 values."};

void default_code(MereadState& st) {
    for (const char* l : kNoHklfLines) screen_and_listing_once(l);
    st.F2 = true;
    SYSTB.CHIN = st.CHINA;
    st.INUM = 4;
    st.IHKLF = 4;
    st.hklf_count = 0;
}

// The first HKLF record (columns 1-4 exactly) of a file open on a unit, parsed whole.
bool find_hklf_record(int32_t unit) {
    std::string rec;
    while (read_next(unit, rec)) {
        if (is_hklf_record(rec)) {
            parse_record(rec);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// CIF reflection loop: the file is parsed whole by the CIF parser; of the data block named like
// the compound code, else the first, the loop of _refln_ items is read.

[[noreturn]] void cif_error(std::string_view message) {
    FILCLO(unit_hkl(), Disposition::Keep);
    KERROR(message, 190, "MEREAD");
}

// A kind of value a CIF reflection loop may hold: the names of its value and sigma columns.
struct CifValueKind {
    const char* value = nullptr;
    const char* sigma = nullptr;
    bool squared = false;
};

// Measured values first; the calculated names are taken as the values only when no measured ones
// stand in the loop.
constexpr FArray<CifValueKind, 5> kCifValueKinds = {
    CifValueKind{"_refln_f_squared_meas", "_refln_f_squared_sigma", true},
    CifValueKind{"_refln_intensity_meas", "_refln_intensity_sigma", true},
    CifValueKind{"_refln_f_meas", "_refln_f_sigma", false},
    CifValueKind{"_refln_f_squared_calc", "_refln_f_squared_sigma", true},
    CifValueKind{"_refln_f_calc", "_refln_f_sigma", false},
};

bool has_index_columns(const CifLoop& loop) {
    return loop.column("_refln_index_h") != 0 && loop.column("_refln_index_k") != 0 &&
           loop.column("_refln_index_l") != 0;
}

// The kind of value the loop holds, the first of the list that stands in it; nullptr for none.
const CifValueKind* cif_value_kind(const CifLoop& loop) {
    for (const CifValueKind& kind : kCifValueKinds) {
        if (loop.column(kind.value) != 0) return &kind;
    }
    return nullptr;
}

// The columns of h, k, l, the value and its sigma, by their names; the kind of value sets F2.
FArray<int32_t, 5> map_cif_loop(MereadState& st, const CifLoop& loop) {
    FArray<int32_t, 5> cols = {loop.column("_refln_index_h"), loop.column("_refln_index_k"),
                               loop.column("_refln_index_l"), 0, 0};
    if (!has_index_columns(loop)) cif_error("CIF reflection loop without _refln_index_h, _k or _l");
    if (const CifValueKind* kind = cif_value_kind(loop)) {
        cols(4) = loop.column(kind->value);
        cols(5) = loop.column(kind->sigma);
        if (cols(5) == 0) cif_error(std::string("CIF reflection loop without ") + kind->sigma);
        st.F2 = kind->squared;
        listing(kind->squared ? " Input CIF file with Fobs**2 values " : " Input CIF file with Fobs values ");
        return cols;
    }
    if (loop.column("_refln_intensity_calc") != 0) cif_error("CIF file with intensities");
    cif_error("CIF reflection loop: unknown kind of value");
}


// A CIF that gives no reflections: the items looked for are named before the stop.
[[noreturn]] void no_reflections_in_cif(const std::string& file) {
    screen(" " + file + " holds no reflections: neither a _refln loop (_refln_index_h,");
    screen(" _k, _l and _refln_F_squared_meas, or _refln_F_meas, with its sigma)");
    screen(" nor the SHELX records of a reflection file as _shelx_hkl_file");
    cif_error("Incorrect CIF file");
}

// The CIF file up to its reflections: the block is chosen and its name compared with the
// compound code. A reflection loop is mapped and the values of its rows are kept for the calls
// that return them (true). Without one, the records of the SHELX reflection file the block holds
// as _shelx_hkl_file take the place of the CIF on the reflection unit, to be read as a SHELX file
// is (false).
bool cif_header(MereadState& st, const std::string& file) {
    st.IDNUM = kLayoutCif;
    st.shown = file;
    const CifRead cif = read_cif_file(file, file, rtrim_view(SYSTB.CCODE.view()));
    if (!cif.error.empty()) {
        show_long_cif_message(cif.error);
        cif_error(cif.error.substr(0, 70));
    }
    if (cif.unclear) {
        FILCLO(unit_hkl(), Disposition::Keep);
        stop_for_unclear_block(file, cif, "MEREAD");
    }
    if (!cif.has_block) cif_error("Incorrect CIF file");
    if (lower(cif.block.name) != lower(rtrim_view(SYSTB.CCODE.view()))) {
        listing(" Warning: input CIF file has incorrect CCODE");
    }
    if (const std::string line = other_blocks_line(file, cif); !line.empty()) screen_and_listing_once(line);
    if (const CifLoop* loop = cif.block.reflection_loop()) {
        const FArray<int32_t, 5> cols = map_cif_loop(st, *loop);
        st.cif_pending.clear();
        st.cif_pending.reserve(loop->rows() * 5);
        for (std::size_t row = 1; row <= loop->rows(); ++row) {
            for (int32_t c : cols) st.cif_pending.push_back(loop->value(row, c));
        }
        st.cif_next = 0;
        return true;
    }

    int32_t first_line = 0;
    std::vector<std::string> records = cif.block.text_lines("_shelx_hkl_file", first_line);
    // the line that opens the text field holds no record when nothing follows its semicolon
    if (!records.empty() && rtrim_view(records.front()).empty()) {
        records.erase(records.begin());
        first_line += 1;
    }
    if (std::all_of(records.begin(), records.end(), [](const std::string& r) { return rtrim_view(r).empty(); })) {
        no_reflections_in_cif(file);
    }
    st.first_line = first_line;
    int32_t res_line = 0;
    st.cif_res = cif.block.text_lines("_shelx_res_file", res_line);
    Units& u = Units::instance();
    FILCLO(unit_hkl(), Disposition::Keep);
    u.open_scratch(unit_hkl(), Form::Formatted);
    for (const std::string& r : records) u.write_record(unit_hkl(), r);
    u.rewind(unit_hkl());
    screen_and_listing_once(" Reflections: the SHELX records of _shelx_hkl_file in " + file);
    screen_and_listing_once(" (line " + std::to_string(first_line) + " on)");
    return false;
}

// ---------------------------------------------------------------------------------------------
// One reflection of each layout.

void read_fref(const MereadState& st, FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND) {
    std::string rec;
    if (!read_next(unit_hkl(), rec)) {
        screen(" Warning: sentinel E missing on fref file !");
        end_of_data(IEND);
        return;
    }
    if (!rec.empty() && rec[0] == 'E') {
        end_of_data(IEND);
        return;
    }
    require_whole_record(rec);
    read_index_fields(st, rec, 2, 3, HKL);
    int32_t jc = 0;
    if (!read_I(columns(rec, 11, 12), jc)) field_not_a_number(st, rec, columns(rec, 11, 12));
    JC = jc;
    FOBS = read_number_field(st, rec, 13, 21, 2);
    SIG = read_number_field(st, rec, 22, 28, 2);
    const int32_t record = Units::instance().position(unit_hkl());
    refuse_far_beyond_measure(st, rec, record, columns(rec, 13, 21), FOBS, false);
    refuse_far_beyond_measure(st, rec, record, columns(rec, 22, 28), SIG, false);
}

// The data end at the first record with h = k = l = 0, as in SHELX; a blank record reads so
// too. Records with text after it are not read, which the user is told (once in a job, which
// reads the file more than once), since a blank line or a record damaged into zeros in the
// middle of a file would silently drop the rest of the data.
void warn_of_records_after_the_end(const MereadState& st) {
    Units& u = Units::instance();
    const int32_t unit = unit_hkl();
    const int end = u.position(unit);
    int32_t after = 0;
    std::string rec;
    while (read_next(unit, rec)) after += rtrim_view(rec).empty() ? 0 : 1;
    if (after == 0) return;
    // the records a CIF holds are found by their line in it
    const std::string from =
        st.first_line > 0 ? " (" + st.shown + " line " + std::to_string(st.first_line + end) + " on)" : "";
    screen_and_listing_once(" Warning: the reflection data end at record " + std::to_string(end) + " (h=k=l=0);");
    screen_and_listing_once(" the" + edit_I(after, 8) + " records after it" + from + " are not read");
}

// Data that end with the file and no record h = k = l = 0 are all read, as SHELX reads them. Of a
// file of its own the user is told so, once in a job; the records a CIF holds as a text field
// end with the field, where no end record is expected.
void note_data_without_end_record(const MereadState& st) {
    if (st.first_line > 0) return;
    screen_and_listing_once(" " + st.shown + ": no end record 0 0 0; all its " + std::to_string(st.records) +
                            " reflections are read");
}

void read_shelx(MereadState& st, FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND) {
    std::string rec;
    if (!read_next(unit_hkl(), rec)) {
        note_data_without_end_record(st);
        end_of_data(IEND);
        return;
    }
    read_index_fields(st, rec, 1, 4, HKL);
    if (std::fabs(HKL(1)) + std::fabs(HKL(2)) + std::fabs(HKL(3)) < 0.1f) {
        warn_of_records_after_the_end(st);
        end_of_data(IEND);
        return;
    }
    require_whole_record(rec);
    st.record_as_read = rtrim_view(rec);
    FOBS = read_number_field(st, rec, 13, 20, 2);
    SIG = read_number_field(st, rec, 21, 28, 2);
    const int32_t record = Units::instance().position(unit_hkl());
    refuse_far_beyond_measure(st, rec, record, columns(rec, 13, 20), FOBS, st.F2);
    refuse_far_beyond_measure(st, rec, record, columns(rec, 21, 28), SIG, st.F2);
    if (st.TRANS) {
        for (int32_t i = 1; i <= 3; ++i) st.HT(i) = HKL(i);
        for (int32_t i = 1; i <= 3; ++i) {
            HKL(i) = st.HH(i, 1) * st.HT(1) + st.HH(i, 2) * st.HT(2) + st.HH(i, 3) * st.HT(3);
        }
    }
    JC = 0;
}

// The next row of the loop: h, k, l, the value and its sigma, each a CIF number; ? or any other
// value that is no number ends the run.
void read_cif(MereadState& st, FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND) {
    if (st.cif_next + 5 > st.cif_pending.size()) {
        end_of_data(IEND);
        return;
    }
    FArray<float, 5> v;
    const int32_t row = static_cast<int32_t>(st.cif_next / 5) + 1;
    std::string values;  // the row as the messages show it
    for (int32_t i = 1; i <= 5; ++i) values += (i > 1 ? " " : "") + cif_text(st.cif_pending[st.cif_next + static_cast<std::size_t>(i) - 1]);
    for (int32_t i = 1; i <= 5; ++i) {
        const std::string text = cif_text(st.cif_pending[st.cif_next + static_cast<std::size_t>(i) - 1]);
        float su = 0.0f;
        if (read_cif_number(text, v(i), su) != CifNumber::Value) {
            FILCLO(unit_hkl(), Disposition::Keep);
            SYSTB.CHIN = text;
            KERROR("CIF reflection loop: a value that is not a number", -6, "MEREAD");
        }
        if (i <= 3) require_whole_index(st, values, row, text, v(i));
        if (i >= 4) refuse_far_beyond_measure(st, text, row, text, v(i), st.F2);
    }
    st.cif_next += 5;
    HKL(1) = v(1);
    HKL(2) = v(2);
    HKL(3) = v(3);
    FOBS = v(4);
    SIG = v(5);
    JC = 0;
}

void read_one(MereadState& st, FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND) {
    IEND = 0;
    st.record_as_read.clear();
    switch (st.IDNUM) {
        case kLayoutFref:
            read_fref(st, HKL, JC, FOBS, SIG, IEND);
            break;
        case kLayoutShelx:
            read_shelx(st, HKL, JC, FOBS, SIG, IEND);
            break;
        default:
            read_cif(st, HKL, JC, FOBS, SIG, IEND);
            break;
    }
    if (IEND != 0) return;
    st.value_as_read = FOBS;
    st.sigma_as_read = SIG;
    st.records += 1;
    st.values_above_zero += FOBS > 0.0f ? 1 : 0;
    st.sigmas_above_zero += SIG > 0.0f ? 1 : 0;
    if (st.F2) convert_squared(FOBS, SIG);
}

// ---------------------------------------------------------------------------------------------
// Reflection files that are CIFs.

// The first line of a reflection file that is neither blank nor a CIF comment (# after any
// blanks), with its line number; a byte-order mark and a carriage return at the end are no part
// of it. Empty, with line 0, when there is none.
struct FirstContent {
    std::string text;
    int32_t line = 0;
};

bool cif_comment_or_blank(std::string_view line) {
    const std::size_t at = line.find_first_not_of(" \t");
    return at == std::string_view::npos || line[at] == '#';
}

// The line as read: without a byte-order mark on the first line and without a carriage return.
std::string text_line(std::string line, int32_t number) {
    if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

FirstContent first_content(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    FirstContent c;
    for (std::string line; std::getline(in, line);) {
        line = text_line(std::move(line), ++c.line);
        if (cif_comment_or_blank(line)) continue;
        c.text = line;
        return c;
    }
    return FirstContent{};
}

bool opens_data_block(std::string_view line) {
    const std::size_t at = line.find_first_not_of(" \t");
    return at != std::string_view::npos && lower(line.substr(at, 5)) == "data_";
}

// The file of a reflection kind when it is a CIF, else "". Repositories ship the reflections of
// a structure as a CIF under the name of a SHELX file (code.hkl holding a _refln loop or the
// SHELX records as _shelx_hkl_file), often behind a banner of comment lines (the repository's
// revision, address and licence): a file whose first line that is neither blank nor a comment
// opens a data block is read as the CIF it is, and the screen says so.
std::string cif_in_place_of_reflection_file(int32_t kind) {
    if (kind == kKindCif) return file_name_of("CIF");
    if (kind > 2) return "";
    const std::string file = file_name_of(XHKL(kind).view());
    if (!opens_data_block(first_content(file).text)) return "";
    screen_and_listing_once(" " + file + " is a CIF, not a SHELX reflection file: it is read as a CIF");
    return file;
}

// A SHELX reflection file whose first record could not be read may be a CIF that something
// stands in front of (a line of text before the banner, a header of another program): the lines
// say where its data block begins and why it was not read as a CIF.
void say_where_a_cif_begins(const MereadState& st) {
    std::ifstream in(file_name_of(XHKL(st.ID).view()), std::ios::binary);
    int32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        line = text_line(std::move(line), ++number);
        if (!opens_data_block(line)) continue;
        std::string block(rtrim_view(line));
        block.erase(0, block.find_first_not_of(" \t"));
        if (block.size() > 24) block = block.substr(0, 21) + "...";
        const FirstContent before = first_content(file_name_of(XHKL(st.ID).view()));
        screen(" " + st.shown + " looks like a CIF further down: line " + std::to_string(number) + " opens " + block);
        screen(" A CIF is read as one when its first line that is neither blank");
        screen(" nor a # comment opens a data block; here line " + std::to_string(before.line) + " comes first");
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// The SHELX data code and matrix.

// The data code from the first record of the file: an HKLF record there, or else (a data
// record, read again as the first reflection) the first HKLF record of the SHELX instruction
// file, ins or else res.
void hklf_from_file_or_instructions(MereadState& st, const std::string& first) {
    // A first record that begins with a number is a data record, even with a word among its
    // numbers ("NaN"): the data reader names that field.
    if (SYSTA.NLIT == 0 || SYSTA.NFDOL(1) > 0) {
        Units::instance().backspace(unit_hkl());
        const int32_t ishel = unit_shel();
        int32_t kinq = 0;
        FILINQ(ishel, "INS", Form::Formatted, Access::Input, kinq);
        if (kinq < 0) FILINQ(ishel, "RES", Form::Formatted, Access::Input, kinq);
        if (kinq == 0 && find_hklf_record(ishel)) use_parsed_hklf(st, 2);
        FILCLO(ishel, Disposition::Keep);
        // the records a CIF holds come with the result file it holds, which then stands for the
        // instruction file beside them
        if (kinq < 0) {
            for (const std::string& rec : st.cif_res) {
                if (!is_hklf_record(rec)) continue;
                parse_record(rec);
                use_parsed_hklf(st, 2);
                break;
            }
        }
        return;
    }
    if (!is_hklf_record(first)) {
        // neither a data record nor an HKLF record: the record is shown, and why it is neither
        std::string shown(rtrim_view(first.substr(0, 50)));
        for (char& c : shown) c = c == '\t' ? ' ' : c;
        screen(" Reflection file, record 1: " + shown);
        screen(" A reflection file begins with a data record or an HKLF record");
        explain_tabs(first);
        say_where_a_cif_begins(st);
        FILCLO(unit_hkl(), Disposition::Keep);
        KERROR("Incorrect header record", 167, "MEREAD");
    }
    // the whole record counts, not only the columns of a data record
    parse_record(first);
    use_parsed_hklf(st, 1);
}

// The HKLF record of CRYSIN: the code when none was found yet; a code or matrix that differs
// from the one found is discarded.
void hklf_from_crysin(MereadState& st) {
    const int32_t icrin = unit_crin();
    FILCLO(icrin, Disposition::Keep);
    int32_t kinq = 0;
    FILINQ(icrin, "CRYSIN", Form::Formatted, Access::Input, kinq);
    if (kinq < 0) {
        st.KINCR = -1;
        screen(" crysin file not found: rerun CRYSDA !");
        return;
    }
    st.KINCR = 0;
    if (find_hklf_record(icrin)) {
        st.INUMX = parsed_hklf_code();
        if ((st.INUMX != st.INUM || !same_matrix_as_parsed(st)) && st.IHKLF > 0) {
            screen(" HKLF on crysin incorrect / discarded ");
        } else if (st.INUM == 0) {
            st.INUM = st.INUMX;
            st.IHKLF = 3;
            take_hklf_numbers(st);
        } else {
            st.IHKLF = 3;
        }
    }
    FILCLO(icrin, Disposition::Keep);
}

// The code in use: the default F^2 when none was found or it is neither 3 nor 4; CRYSIN follows
// a code that did not come from it; the run log and the listing say which it is.
void settle_data_code(MereadState& st) {
    if (st.IHKLF == 0 || st.INUM == 0) {
        default_code(st);
    }
    if (std::abs(st.INUM) != 3 && std::abs(st.INUM) != 4) {
        screen(" input: HKLF" + edit_I(st.INUM, 3) + " ??");
        default_code(st);
    }
    if (st.IHKLF != 3 && st.KINCR == 0) update_crysin(st);

    st.INUM = std::abs(st.INUM);
    SYSTB.CHOUT = "HKLF" + edit_I(st.INUM, 4) + " .. HKLF number for SHELX data file";
    LOGWR(unit_log());
    if (st.INUM == 3) {
        listing(" Input SHELXL or HKL file: SHELX format (Fobs values)");
    } else {
        listing(" Input SHELX or HKL file with Fobs**2 values ");
        st.F2 = true;
    }
}

// The index matrix of the HKLF record in use, by rows after the code and the scale.
void take_index_matrix(MereadState& st) {
    warn_unused_hklf_numbers(st);
    if (!has_matrix(st)) return;
    st.TRANS = true;
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = 1; j <= 3; ++j) st.HH(i, j) = st.hklf_numbers(3 * i + j - 1);
    }
}

void shelx_header(MereadState& st, const std::string& first) {
    st.IDNUM = kLayoutShelx;
    st.INUM = 0;
    st.IHKLF = 0;
    st.hklf_count = 0;
    st.CHINA = SYSTB.CHIN;
    hklf_from_file_or_instructions(st, first);
    hklf_from_crysin(st);
    settle_data_code(st);
    take_index_matrix(st);
}

void first_call(MereadState& st, FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND) {
    const int32_t ihkl = unit_hkl();
    int32_t kinq = -1;
    for (st.ID = 1; st.ID <= 7; ++st.ID) {
        FILINQ(ihkl, XHKL(st.ID).view(), Form::Formatted, Access::Input, kinq);
        if (kinq == 0) break;
    }
    if (kinq != 0) KERROR("No reflection file found", 0, "MERBIN");
    st.shown = Units::instance().shown_name_of(ihkl);
    st.first_line = 0;
    st.cif_res.clear();

    // a CIF gives its loop, or the records of a SHELX reflection file in the unit's place; the
    // file the reflection reader opened is named in whatever letter case its name has
    const std::string cif = cif_in_place_of_reflection_file(st.ID);
    if (cif.empty() || !cif_header(st, cif)) {
        st.IDNUM = kLayoutFref;
        SYSTB.CHIN.blank();
        std::string first;
        if (!read_next(ihkl, first)) {
            FILCLO(ihkl, Disposition::Keep);
            KERROR(" Empty refl.data file", 119, "MEREAD");
        }
        const std::string head = columns(first, 1, 28);
        listing(" ");
        listing(" Input data file: " + XHKL(st.ID).str() + " Header: " + head);
        parse_record(head);
        if (st.ID <= 2 || st.ID == kKindCif) {
            shelx_header(st, first);
        } else {
            if (SYSTB.LIT(1).sub(1, 4) != "FREF") {
                FILCLO(ihkl, Disposition::Keep);
                KERROR("File name and header inconsistent", 0, "MERBIN");
            }
            if (!(SYSTB.LIT(2) == SYSTB.CCODE)) {
                FILCLO(ihkl, Disposition::Keep);
                KERROR("Input file has incorrect CCODE", -6, "MERBIN");
            }
        }
    }
    st.FIRST = true;
    read_one(st, HKL, JC, FOBS, SIG, IEND);
}

}  // namespace

bool reflections_from_cif() {
    if (first_reflection_file() != kKindCif) return false;
    const std::string file = file_name_of("CIF");
    const CifRead cif = read_cif_file(file, file, rtrim_view(SYSTB.CCODE.view()));
    if (!cif.error.empty() || !cif.has_block) return false;
    const CifLoop* loop = cif.block.reflection_loop();
    if (loop == nullptr) return cif.block.item("_shelx_hkl_file") != nullptr;
    if (!has_index_columns(*loop)) return false;
    const CifValueKind* kind = cif_value_kind(*loop);
    return kind != nullptr && loop->column(kind->sigma) != 0;
}

ReflectionFile reflection_file() {
    ReflectionFile f;
    f.kind = first_reflection_file();
    if (f.kind == 0) return f;
    f.name = input_disk_name(XHKL(f.kind).view());
    f.cif = f.kind == kKindCif || (f.kind <= 2 && opens_data_block(first_content(f.name).text));
    return f;
}

std::string shelx_hklf_record_of_pass() {
    const MereadState& st = meread_state;
    constexpr int32_t kSquared = 4;
    if (st.IDNUM != kLayoutShelx) return "HKLF  " + edit_I(kSquared, 3);
    return "HKLF  " + edit_I(st.INUM, 3) + (st.TRANS ? crysin_hklf_record(st, st.INUM).substr(8) : std::string());
}

void MEREAD(FSpan<float> HKL, int32_t& JC, float& FOBS, float& SIG, int32_t& IEND) {
    MereadState& st = meread_state;
    if (IEND == 1) {
        IEND = 0;
        st.FIRST = false;
        st.F2 = false;
        st.TRANS = false;
        st.IDNUM = 0;
        st.cif_pending.clear();
        st.cif_next = 0;
        st.records = st.values_above_zero = st.sigmas_above_zero = 0;
        first_call(st, HKL, JC, FOBS, SIG, IEND);
        return;
    }
    read_one(st, HKL, JC, FOBS, SIG, IEND);
}

}  // namespace tormex

#include "crystal_data/cif_crystal_input.hpp"

#include <cctype>
#include <string>
#include <string_view>

#include "crystal_data/cif_file.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/input_checks.hpp"
#include "crystal_data/shelx_crystal_input.hpp"
#include "crystal_data/space_group_notation.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_files.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kMaxTypes = 10;

// The cell items by entry: a, b, c, alpha, beta, gamma.
constexpr FArray<std::string_view, 6> kCellItems = {"_cell_length_a",   "_cell_length_b",  "_cell_length_c",
                                                    "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
constexpr std::string_view kZItem = "_cell_formula_units_Z";
constexpr std::string_view kSymbolItem = "_symmetry_space_group_name_H-M";
constexpr std::string_view kWavelengthItem = "_diffrn_radiation_wavelength";
constexpr std::string_view kFormulaItem = "_chemical_formula_sum";

// The file being read: its name for messages and the block kept.
struct CifSource {
    std::string file;
    const CifBlock& block;
};

// The number of an item: Missing when the item is absent or ? or .; anything else that is no
// number ends the run.
CifNumber item_number(const CifSource& src, std::string_view item, float& value, float& su) {
    const std::string* raw = src.block.find(item);
    if (raw == nullptr) return CifNumber::Missing;
    const std::string text = cif_text(*raw);
    const CifNumber kind = read_cif_number(text, value, su);
    if (kind == CifNumber::NotANumber) input_item_error(src.file, item, text, "value is not a number");
    return kind;
}

// A cell value that is not positive stores nothing and does not count towards a complete cell,
// so an earlier source's value stays.
int32_t take_cell(const CifSource& src) {
    int32_t taken = 0;
    for (int32_t n = 1; n <= 6; ++n) {
        float value = 0.0f;
        float su = 0.0f;
        if (item_number(src, kCellItems(n), value, su) != CifNumber::Value || !(value > 0.0f)) continue;
        check_cell_value(src.file, kCellItems(n), n, value, su);
        CRYSA.CELL(n) = value;
        CRYSA.CELLSD(n) = su;
        taken += 1;
    }
    return taken;
}

// Z below 0.1, and Z written as ?, is reset to 1.0 with a warning.
bool take_z(const CifSource& src) {
    if (src.block.find(kZItem) == nullptr) return false;
    float z = 0.0f;
    float su = 0.0f;
    item_number(src, kZItem, z, su);
    check_z(src.file, kZItem, z);
    CRYSA.ZET = z;
    if (CRYSA.ZET < 0.1f) {
        screen(" Warning, ZET from CIF reset to 1.0; was:" + edit_F(CRYSA.ZET, 5, 2));
        CRYSA.ZET = 1.0f;
    }
    return true;
}

// The symbol in the interpreter's form; one of more than 16 characters blanks SPGR.
void take_space_group(const CifSource& src) {
    const std::string* raw = src.block.find(kSymbolItem);
    if (raw == nullptr) return;
    const std::string text = cif_text(*raw);
    if (text.empty()) return;
    const std::string symbol = interpreter_symbol(text);
    CRYSB.SPGR.blank();
    if (symbol.size() <= 16) CRYSB.SPGR = symbol;
}

// A wavelength that gives no positive value names no radiation and changes nothing.
void take_wavelength(const CifSource& src) {
    float wave = 0.0f;
    float su = 0.0f;
    if (item_number(src, kWavelengthItem, wave, su) != CifNumber::Value || !(wave > 0.0f)) return;
    CRYSA.WAVE = wave;
    take_nearest_radiation(CRYSA.WAVE);
}

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The count after the element symbol: digits with at most one decimal point; nothing means 1.
// False when the count holds anything else.
bool read_count(std::string_view text, float& count) {
    if (text.empty()) {
        count = 1.0f;
        return true;
    }
    float value = 0.0f;
    float scale = 1.0f;
    int32_t digits = 0;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10.0f + static_cast<float>(c - '0');
            if (point) scale *= 10.0f;
            digits += 1;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    count = value / scale;
    return true;
}

// The sum formula, 'C12 H10 N2 O': element symbols with their counts per formula unit. It
// replaces an earlier formula as a whole; a formula that cannot be read changes nothing.
bool take_formula(const CifSource& src) {
    const std::string* raw = src.block.find(kFormulaItem);
    if (raw == nullptr) return false;
    const std::string text = cif_text(*raw);
    if (text == "?") return false;  // quoted, still no formula
    std::vector<std::string> words;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = text.find_first_not_of(" \t\r\n,", i);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t\r\n,", start), text.size());
        words.push_back(text.substr(start, end - start));
        i = end;
    }
    if (words.empty()) return false;

    std::size_t n = words.size();
    if (n > kMaxTypes) {
        screen(" Warning, more than ten atom species on CIF file");
        n = kMaxTypes;
    }
    FArray<FStr<2>, 10> symbol;
    FArray<float, 10> count;
    for (std::size_t k = 0; k < n; ++k) {
        const int32_t i = static_cast<int32_t>(k) + 1;
        std::string word = words[k];
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::size_t length = word.size() >= 2 && is_letter(word[1]) ? 2 : 1;
        if (!is_letter(word[0]) || !read_count(std::string_view(word).substr(length), count(i))) {
            screen(" Warning, formula on CIF file not read, count of " + word + " ?");
            return false;
        }
        symbol(i) = word.substr(0, length);
        check_count(src.file, kFormulaItem, symbol(i).view(), count(i));
    }
    CRYSA.NTYPE = static_cast<int32_t>(n);
    for (int32_t i = 1; i <= kMaxTypes; ++i) {
        CRYSB.CELATY(i) = i <= CRYSA.NTYPE ? symbol(i) : FStr<2>();
        ATOMS.ATCNT(i) = i <= CRYSA.NTYPE ? count(i) : 0.0f;
    }
    return true;
}

// The items that name the space group, in the order they are compared: the symbols under their
// older and current names, the operator loops, and the result file's LATT and SYMM records.
void keep_space_group_items(const CifSource& src, CifBlockRead& s) {
    using Kind = CifSymmetryItem::Kind;
    const auto symbol = [&](Kind kind, std::string_view name) {
        const std::string* raw = src.block.item(name);
        if (raw == nullptr || cif_text(*raw).empty()) return;
        s.items.push_back({kind, std::string(name), cif_text(*raw), {}, {}});
    };
    symbol(Kind::HermannMauguin, "_symmetry_space_group_name_H-M");
    symbol(Kind::HermannMauguin, "_space_group_name_H-M_alt");
    symbol(Kind::Hall, "_symmetry_space_group_name_Hall");
    symbol(Kind::Hall, "_space_group_name_Hall");
    for (const std::string_view name : {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"}) {
        const CifLoop* loop = src.block.loop_with(name);
        if (loop == nullptr) continue;
        CifSymmetryItem item{Kind::Operators, std::string(name), "", {}, {}};
        const int32_t column = loop->column(name);
        for (std::size_t row = 1; row <= loop->rows(); ++row) item.operators.push_back(cif_text(loop->value(row, column)));
        s.items.push_back(std::move(item));
    }
    int32_t first_line = 0;
    const std::vector<std::string> res = src.block.text_lines("_shelx_res_file", first_line);
    if (!res.empty()) {
        CifSymmetryItem item{Kind::ShelxRecords, "_shelx_res_file", "", {}, {}};
        item.records = shelx_symmetry_of_records(res, src.file);
        if (item.records.given) s.items.push_back(std::move(item));
    }
}

[[noreturn]] void unreadable_file(const std::string& message) {
    // the parser's message names the file, the line and the fault
    show_long_cif_message(message);
    SYSTB.CHOUT = " The CIF file cannot be read: correct it and call again";
    KERROR(message.substr(0, 70), 0, "CIFCRY");
}

}  // namespace

CifBlockRead CIFCRY(int32_t& KEYCEL) {
    CifBlockRead read;
    // The parser reads the file itself, not through a unit.
    const std::string file = existing_file("CIF");
    if (file.empty()) return read;
    const CifRead cif = read_cif_file(input_disk_name("CIF", true), file, SYSTB.CCODE.trimmed());
    if (!cif.error.empty()) unreadable_file(cif.error);
    if (cif.unclear) stop_for_unclear_block(file, cif, "CIFCRY");
    if (const std::string line = other_blocks_line(file, cif); !line.empty()) {
        screen(line);
        listing(line);
    }

    if (cif.has_block) {
        const CifSource src{file, cif.block};
        read.file = file;
        read.holds_reflections = cif.block.holds_reflections();
        keep_space_group_items(src, read);
        if (take_cell(src) == 6) KEYCEL = 1;
        const bool ZFOUND = take_z(src);
        take_space_group(src);
        take_wavelength(src);
        const bool FFOUND = take_formula(src);
        if (FFOUND && ZFOUND) {
            for (int32_t i = 1; i <= kMaxTypes; ++i) {
                CRYSA.CELALL(i) = i <= CRYSA.NTYPE ? CRYSA.ZET * ATOMS.ATCNT(i) : 0.0f;
            }
        }
    }
    listing(" At least some data has been read from the CIF file...");
    return read;
}

void note_cif_without_reflections(const CifBlockRead& cif) {
    if (cif.file.empty() || cif.holds_reflections || first_reflection_file() != kReflectionKindCif) return;
    for (const std::string& line :
         {" Warning: " + cif.file + " is the only reflection file here, and it holds",
          std::string(" no reflections: neither a _refln loop (_refln_index_h, _k, _l"),
          std::string(" and _refln_F_squared_meas, or _refln_F_meas, with its sigma) nor"),
          " SHELX records as _shelx_hkl_file. Add them, or the file " + shown_file_name("HKL")}) {
        screen(line);
        listing(line);
    }
}

}  // namespace tormex

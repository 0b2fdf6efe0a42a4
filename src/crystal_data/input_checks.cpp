#include "crystal_data/input_checks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "crystal_data/crystal_data_work.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// The width and decimals of a cell value and of its standard deviation in both files.
constexpr int kCellWidth = 10;
constexpr int kCellDecimals = 5;
constexpr float kShortestCellEdge = 1.0f;  // Angstrom

std::string shortened(std::string_view value) {
    constexpr std::size_t kShown = 16;
    std::string s(value.substr(0, kShown));
    if (value.size() > kShown) s += "...";
    return s;
}

std::string count_text(float v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : "Inf";
    std::string s = edit_F(v, 16, 2);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

}  // namespace

bool fits_field(double value, int w, int d) {
    return std::isfinite(value) && edit_F(value, w, d).find('*') == std::string::npos;
}

std::string file_name_of(std::string_view type_word) { return input_disk_name(type_word); }

std::string existing_file(std::string_view type_word) {
    const std::string name = file_name_of(type_word);
    return Units::instance().file_exists(name) ? name : std::string();
}

void input_item_error(std::string_view source, std::string_view item, std::string_view value,
                      std::string_view problem) {
    const std::string message = std::string(source) + " " + std::string(item) + ": " + std::string(problem);
    // the second line of the report shows the value as it was written
    SYSTB.CHOUT = " " + std::string(item) + " = " + shortened(value);
    KERROR(message, 0, "CRYSDA");
}

void check_cell_value(std::string_view source, std::string_view item, int32_t n, float value, float sd) {
    const bool length = n <= 3;
    if (!fits_field(value, kCellWidth, kCellDecimals)) {
        input_item_error(source, item, count_text(value),
                         length ? "cell length too large" : "cell angle too large");
    }
    // No crystal has an edge this short; its reciprocal would not fit the crystal-data file,
    // which once named only "RCELL a*".
    if (length && value > 0.0f && value < kShortestCellEdge) {
        std::string shown = edit_F(value, 16, 5);
        shown.erase(0, shown.find_first_not_of(' '));
        input_item_error(source, item, shown, "cell length below 1 A");
    }
    if (!length && value >= 180.0f) input_item_error(source, item, count_text(value), "cell angle of 180 or more");
    if (!(sd >= 0.0f) || !fits_field(sd, kCellWidth, kCellDecimals)) {
        input_item_error(source, item, count_text(sd), "standard deviation out of range");
    }
}

void check_count(std::string_view source, std::string_view item, std::string_view symbol, float count) {
    if (std::isfinite(count) && count <= kMaxCountPerFormulaUnit) return;
    input_item_error(source, item, std::string(symbol) + " " + count_text(count),
                     "count of " + std::string(rtrim_view(symbol)) + " above 9999");
}

void check_z(std::string_view source, std::string_view item, float z) {
    if (!(std::isfinite(z) && z <= kMaxCountPerFormulaUnit)) input_item_error(source, item, count_text(z), "Z above 9999");
    // Every reader of Z passes here before it takes the value, the later sources over the earlier:
    // the warning on a Z that fits no site names the record to correct.
    ATOMS.z_read_from = std::string(item) + " of " + std::string(source);
}

}  // namespace tormex

// Numbers that follow a keyword in the record parsed last, buffered printing of number tables
// with a fixed number of items per line, and the check of an atom name.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// KEND: index in FNUM of the first number after the keyword ALI (first six characters, blank
// padded); -1 when no literal equals it, -2 when no number stands between it and the next
// literal. KTOT: how many numbers follow before the next literal (0 unless KEND > 0).
void KERING(std::string_view ALI, int32_t& KEND, int32_t& KTOT);

// The line layout of a number table: leading blanks, then one fixed-point field (width,
// decimals) per item, the fields taken in turn and begun again when a line holds more items.
struct LineField {
    int width = 10;
    int decimals = 3;
};
struct LineLayout {
    int lead_blanks = 0;
    std::vector<LineField> fields;
};

// The layout of the coefficient tables: five groups of five whole numbers with a trailing point,
// in fields of 6, 4, 4, 6 and 5 columns.
LineLayout coefficient_table_layout();

struct LinpriState {
    int32_t unit = 0;
    LineLayout layout;
    int32_t per_line = 0;
    FArray<float, 100> buffer;
    int32_t count = 0;
};
TORMEX_SAVED(LinpriState, linpri_state);

// KEY > 0 starts a table on unit KEY with NIT items a line and the given layout; KEY = 0 adds
// the NIT items of FITEMS (a line is written first when they would not fit); KEY < 0 writes what
// is buffered. NIT outside 1..100 is an error stop. FITEMS is read only for KEY = 0 (an empty view
// will do otherwise).
void LINPRI(int32_t KEY, FSpan<const float> FITEMS, int32_t NIT, const LineLayout& layout = {});

// Checks that the atom name ATN begins with an element symbol followed by nothing, a digit, "+",
// "-", an apostrophe or "(". NLET: letters of the symbol; IZ: its atomic number, below 1 when the
// name is refused (with a screen line saying why).
void ATCHK(const FStr<6>& ATN, int32_t& NLET, int32_t& IZ);

}  // namespace tormex

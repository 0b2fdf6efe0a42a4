// Checks of the values the crystal-data program takes from its input files and the console:
// every count, Z and cell value must fit the fields of the crystal-data file and of the crystal
// input written from it, so that no field is ever written as asterisks, Inf or NaN. A value that
// cannot be used ends the run with a message naming the file and the item it came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tormex {

// Atoms of one type per formula unit, and Z, are at most this.
inline constexpr float kMaxCountPerFormulaUnit = 9999.0f;
// Atoms of one type in the cell: the width of the count field of the crystal-data file (I6).
inline constexpr float kMaxAtomsInCell = 999999.0f;

// Whether a value is finite and its fixed-point edit of width w with d decimals has no asterisks.
bool fits_field(double value, int w, int d);

// The name under which the input file of a type word is found ("CIF" -> "abc.cif", or "ABC.cif"
// when only that is there), for messages and for reading.
std::string file_name_of(std::string_view type_word);
// That name when the file exists, else empty.
std::string existing_file(std::string_view type_word);

// Ends the run through the error stop for a value that cannot be used: the error line reads
// "<source> <item>: <problem>", the line after it adds the value as written.
[[noreturn]] void input_item_error(std::string_view source, std::string_view item, std::string_view value,
                                   std::string_view problem);

// Cell entry n (1..6: a, b, c, alpha, beta, gamma) and its standard deviation as read from an
// input item: lengths of 1 A or more that fit the cell fields, angles below 180 degrees,
// standard deviations from 0 up that fit theirs. Zero and negative values are the caller's
// business.
void check_cell_value(std::string_view source, std::string_view item, int32_t n, float value, float sd);

// A count of atoms of one type per formula unit (symbol given for the message) and Z. check_z also
// keeps where Z was read (ATOMS.z_read_from), for the warning on a Z that fits no site.
void check_count(std::string_view source, std::string_view item, std::string_view symbol, float count);
void check_z(std::string_view source, std::string_view item, float z);

}  // namespace tormex

// Fixed-column edits for listing and file lines, and the matching fixed-column input.
//
// Output: integer (Iw), fixed-point (Fw.d), exponent (Ew.d) and character (Aw) fields, blanks
// (nX). A value that does not fit its field is written as w asterisks. Values are rounded to
// nearest with halves away from zero, from the exact binary value; a negative value that rounds
// to zero keeps its minus sign ("-0.000"). The fields come from the library's correctly rounded
// conversion; only a value that lies exactly half-way between two results is expanded exactly.
//
// Input: Fw.d with blanks ignored, a blank field read as 0, an implied decimal point when the
// field has none (F10.5 reading "12345" gives 0.12345), an optional exponent; Iw with blanks
// ignored; Aw.
#pragma once

#include <string>
#include <string_view>

namespace tormex {

std::string edit_I(long long value, int w);
std::string edit_F(double value, int w, int d);
std::string edit_E(double value, int w, int d);
// The same fields from the exact decimal expansion of the value: the slow reference that edit_F
// and edit_E fall back on and are tested against.
std::string edit_F_exact(double value, int w, int d);
std::string edit_E_exact(double value, int w, int d);
// Aw: right-justified in w columns when the text is shorter, its leftmost w characters when longer.
std::string edit_A(std::string_view text, int w);
inline std::string edit_X(int n) { return std::string(static_cast<std::size_t>(n > 0 ? n : 0), ' '); }

// Free-format (list-directed) output of one value, as it appears after a leading blank.
std::string edit_free(float value);
std::string edit_free(int value);

// Reads a fixed-point field; false when the field is not a number. d is the number of implied
// decimals used when the field has no decimal point.
bool read_F(std::string_view field, int d, float& value);
bool read_I(std::string_view field, int& value);

// Columns i..j (1-based, inclusive) of a record, blank-padded when the record is shorter.
std::string columns(std::string_view record, int i, int j);

}  // namespace tormex

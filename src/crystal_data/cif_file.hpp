// A CIF file as the system reads it: parsed whole by gemmi's CIF parser (lines of any length,
// quoted values, text fields and loops as CIF defines them), of which one data block is kept: the
// block named like the compound code, else the first. Tags are compared in lower case, a DDLm
// name with a point (_cell.length_a) counts as the name with an underscore, and the current
// dictionary names count as the older names the readers ask for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tormex {

// The values of one loop, row by row, as written (quotes and text-field marks kept).
struct CifLoop {
    std::vector<std::string> tags;  // lower case
    std::vector<std::string> values;

    std::size_t width() const { return tags.size(); }
    std::size_t rows() const { return tags.empty() ? 0 : values.size() / tags.size(); }
    // The column of a tag (1-based), 0 when the loop has none.
    int32_t column(std::string_view tag) const;
    // The value of a row and column (both 1-based).
    const std::string& value(std::size_t row, int32_t column) const;
};

struct CifBlock {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;  // tag in lower case, value as written
    std::vector<CifLoop> loops;

    // The value of a data name, or of the current name standing for it: a pair's value or the
    // first value of a loop column. nullptr when the block has neither.
    const std::string* find(std::string_view tag) const;
    // The loop that holds a data name, nullptr when none does.
    const CifLoop* loop_with(std::string_view tag) const;
};

struct CifRead {
    std::string error;                // the parser's message naming file, line and fault; empty when read
    bool has_block = false;           // the file holds a data block
    CifBlock block;                   // the block kept
    std::vector<std::string> others;  // names of the blocks not read
};

// Reads the CIF file at path; file_name names it in messages, code chooses the block. A byte-order
// mark is passed over; a NUL byte is an error naming its line.
CifRead read_cif_file(const std::string& path, const std::string& file_name, std::string_view code);

// The text of a value: quotes and text-field marks removed, blanks and line ends around it too;
// empty for the CIF values ? and . (unknown, inapplicable).
std::string cif_text(const std::string& value);

// A CIF number with an optional standard uncertainty in parentheses, 10.2345(12) or 95(1): the
// uncertainty is given in units of the last written digit of the value.
enum class CifNumber { Value, Missing, NotANumber };
CifNumber read_cif_number(std::string_view text, float& value, float& su);

// The parser's message on the screen when it is longer than the error line can show; the error
// line then carries its first 70 characters.
void show_long_cif_message(const std::string& message);

// The listing line naming the blocks of a CIF file that were not read (empty when none).
std::string other_blocks_line(const std::string& file_name, const CifRead& cif);

}  // namespace tormex

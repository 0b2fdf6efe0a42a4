// A CIF file as the system reads it: parsed whole by gemmi's CIF parser (lines of any length,
// quoted values, text fields and loops as CIF defines them), of which one data block is kept: the
// block that holds the cell, and of several that do the one named like the compound code (journals
// put an empty global block of publication items before the structure's own). Tags are compared in lower case, a DDLm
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

// A data name with its value.
struct CifPair {
    std::string tag;    // lower case
    std::string value;  // as written
    int32_t line = 0;   // the file line where the value begins
};

struct CifBlock {
    std::string name;
    std::vector<CifPair> pairs;
    std::vector<CifLoop> loops;

    // The value of a data name, or of the current name standing for it: a pair's value or the
    // first value of a loop column. nullptr when the block has neither.
    const std::string* find(std::string_view tag) const;
    // The same for the data name itself only.
    const std::string* item(std::string_view tag) const;
    // The lines of a text value given as a pair (a text field, as _shelx_hkl_file holds a whole
    // file), and in first_line the file line of the first of them (the line of the opening
    // semicolon, whose rest is the first line). Empty when the block has no such pair.
    std::vector<std::string> text_lines(std::string_view tag, int32_t& first_line) const;
    // Whether the block gives one of the six cell items.
    bool holds_cell() const;
    // The first loop of the block that holds _refln_ items, nullptr when there is none.
    const CifLoop* reflection_loop() const;
    // Whether the block gives reflections: a _refln_ loop with the three indices, or the
    // records of a SHELX reflection file as the text of _shelx_hkl_file.
    bool holds_reflections() const;
    // The loop that holds a data name, nullptr when none does.
    const CifLoop* loop_with(std::string_view tag) const;
};

struct CifRead {
    std::string error;                // the parser's message naming file, line and fault; empty when read
    bool has_block = false;           // the file holds a data block, and which to read is clear
    CifBlock block;                   // the block kept
    std::vector<std::string> others;  // names of the blocks not read
    // Several blocks and no rule that picks one: the names of all, and of those with a cell.
    bool unclear = false;
    std::vector<std::string> blocks;
    std::vector<std::string> with_cell;
    std::string code;  // the compound code the choice looked for, in lower case
};

// Reads the CIF file at path; file_name names it in messages, code chooses between blocks. A
// byte-order mark is passed over; a NUL byte is an error naming its line. Of one block that one
// is kept; of several, the only one with a cell item, else of those with one (or, when none has
// one, of all) the one named like the code in any letter case; otherwise the choice is unclear.
CifRead read_cif_file(const std::string& path, const std::string& file_name, std::string_view code);

// Ends the run for a CIF whose block to read is unclear, listing its blocks; routine names the
// reader in the error stop.
[[noreturn]] void stop_for_unclear_block(const std::string& file_name, const CifRead& cif, std::string_view routine);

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

// The line naming the block read of a CIF file of several blocks and the blocks not read (empty
// when the file has one block), for the screen and the listing.
std::string other_blocks_line(const std::string& file_name, const CifRead& cif);

}  // namespace tormex

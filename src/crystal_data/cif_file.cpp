/*
 * Reads a CIF file whole, has gemmi parse it, and keeps one data block in a form that answers
 * lookups by data name. read_cif_file turns every gemmi block into a CifBlock, picks one by its
 * cell items and the compound code, and reports a failure as text in the result instead of
 * throwing. Lookups hand out raw values, quotes and text-field semicolons included; cif_text and
 * then read_cif_number turn them into text and numbers. Tags are stored in the form tag_key gives,
 * so names must pass through it before they are compared. The last functions word the messages for
 * a refused file, for blocks left out and for an unclear choice.
 */
#include "crystal_data/cif_file.hpp"

#include <gemmi/cif.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "runtime/spool.hpp"

namespace tormex {

namespace {

namespace cif = gemmi::cif;

// Current dictionary names and the older names the readers ask for.
struct CifAlias {
    std::string_view older;
    std::string_view current;
};
// Both names stand in the form tag_key gives, since they are compared with its results directly.
// The table works one way: asking for the older name also finds the current one, not the reverse.
constexpr CifAlias kAliases[] = {
    {"_symmetry_space_group_name_h-m", "_space_group_name_h-m_alt"},
    {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"},
};

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// A tag as it is compared: lower case, the point of a DDLm name as an underscore.
std::string tag_key(std::string_view tag) {
    std::string t = lower(tag);
    std::replace(t.begin(), t.end(), '.', '_');
    return t;
}

// The line (1-based) of a byte offset of the text, from the offsets where the lines begin.
int32_t line_of(const std::vector<std::size_t>& starts, std::size_t offset) {
    // The number of line starts at or before the offset is the line number: with starts 0, 5, 9,
    // offset 5 gives 2.
    return static_cast<int32_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
}

// The file line where the value of a pair begins: the tag's line, or for a text field the first
// line after it that opens with a semicolon (a text field begins at the start of a line).
int32_t value_line(const std::string& text, const std::vector<std::size_t>& starts, int32_t tag_line,
                   const std::string& value) {
    if (value.empty() || value[0] != ';' || tag_line < 1) return tag_line;
    for (std::size_t n = static_cast<std::size_t>(tag_line); n < starts.size(); ++n) {
        if (text[starts[n]] == ';') return line_of(starts, starts[n]);
    }
    return tag_line;
}

// Copies pairs and loops and drops items of other types. Values stay as written, because
// value_line and cif_text still need the delimiters.
CifBlock kept_block(const cif::Block& b, const std::string& text, const std::vector<std::size_t>& starts) {
    CifBlock out;
    out.name = b.name;
    for (const cif::Item& item : b.items) {
        if (item.type == cif::ItemType::Pair) {
            out.pairs.push_back(
                {tag_key(item.pair[0]), item.pair[1], value_line(text, starts, item.line_number, item.pair[1])});
        } else if (item.type == cif::ItemType::Loop) {
            CifLoop loop;
            for (const std::string& t : item.loop.tags) loop.tags.push_back(tag_key(t));
            loop.values = item.loop.values;
            out.loops.push_back(std::move(loop));
        }
    }
    return out;
}

// Expects a key from tag_key. Pairs come before loops, a loop gives its first row, and a loop
// without rows is passed over. The pointer refers into the block and lasts only as long as the
// block stays unchanged.
const std::string* find_exact(const CifBlock& b, std::string_view key) {
    for (const CifPair& p : b.pairs) {
        if (p.tag == key) return &p.value;
    }
    for (const CifLoop& loop : b.loops) {
        const int32_t c = loop.column(key);
        if (c != 0 && loop.rows() > 0) return &loop.value(1, c);
    }
    return nullptr;
}

// The line of the first NUL byte of the text, 0 when there is none.
std::size_t nul_line(const std::string& text) {
    const std::size_t at = text.find('\0');
    if (at == std::string::npos) return 0;
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace

// Columns count from 1, so that 0 can mean the loop lacks the tag.
int32_t CifLoop::column(std::string_view tag) const {
    const std::string key = tag_key(tag);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == key) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// Values lie row after row: with 5 tags, row 2, column 3 is index 1 * 5 + 3 - 1 = 7. Callers must
// rule out column 0 first, as from row 2 on it would give the last value of the row before.
const std::string& CifLoop::value(std::size_t row, int32_t column) const {
    return values.at((row - 1) * tags.size() + static_cast<std::size_t>(column) - 1);
}

const std::string* CifBlock::find(std::string_view tag) const {
    const std::string key = tag_key(tag);
    if (const std::string* v = find_exact(*this, key)) return v;
    for (const CifAlias& a : kAliases) {
        if (a.older != key) continue;
        if (const std::string* v = find_exact(*this, a.current)) return v;
    }
    return nullptr;
}

// Takes no alias, so a caller comparing the older and the current name does not get one value
// under both.
const std::string* CifBlock::item(std::string_view tag) const { return find_exact(*this, tag_key(tag)); }

// Looks at pairs only. The first line returned stands on first_line of the file, so a caller can
// number the rest from it; an absent tag gives no lines and 0.
std::vector<std::string> CifBlock::text_lines(std::string_view tag, int32_t& first_line) const {
    const std::string key = tag_key(tag);
    for (const CifPair& p : pairs) {
        if (p.tag != key) continue;
        first_line = p.line;
        std::vector<std::string> lines;
        const std::string text = cif::as_string(p.value);
        // The test includes the end of the text, so an empty value gives one empty line, and a
        // final line break gives an empty last line.
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            at = end + 1;
        }
        return lines;
    }
    first_line = 0;
    return {};
}

// One cell item is enough, and its presence counts even when the value is a question mark.
// read_cif_file chooses the block by this.
bool CifBlock::holds_cell() const {
    for (const char* tag : {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                            "_cell_angle_beta", "_cell_angle_gamma"}) {
        if (find(tag) != nullptr) return true;
    }
    return false;
}

const CifLoop* CifBlock::reflection_loop() const {
    for (const CifLoop& loop : loops) {
        for (const std::string& tag : loop.tags) {
            // The underscore after refln is part of the seven characters compared, so _reflns_
            // items do not match.
            if (tag.compare(0, 7, "_refln_") == 0) return &loop;
        }
    }
    return nullptr;
}

// Only the first loop with a _refln_ tag is examined, and it must have all three indices;
// otherwise the embedded reflection text decides.
bool CifBlock::holds_reflections() const {
    const CifLoop* loop = reflection_loop();
    if (loop != nullptr && loop->column("_refln_index_h") != 0 && loop->column("_refln_index_k") != 0 &&
        loop->column("_refln_index_l") != 0) {
        return true;
    }
    return item("_shelx_hkl_file") != nullptr;
}

const CifLoop* CifBlock::loop_with(std::string_view tag) const {
    for (const CifLoop& loop : loops) {
        if (loop.column(tag) != 0) return &loop;
    }
    return nullptr;
}

CifRead read_cif_file(const std::string& path, const std::string& file_name, std::string_view code) {
    CifRead r;
    std::error_code ec;
    // Opening a directory as a stream can succeed on some systems, so it is sorted out beforehand.
    if (std::filesystem::is_directory(path, ec)) {
        r.error = file_name + ": is a directory";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        r.error = file_name + ": cannot be read";
        return r;
    }
    // The byte order mark goes before the parse and before the line starts are taken, so both work
    // on the same text.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (const std::size_t line = nul_line(text); line != 0) {
        r.error = file_name + ":" + std::to_string(line) + ": NUL byte";
        return r;
    }
    cif::Document doc;
    try {
        doc = cif::read_memory(text.data(), text.size(), file_name.c_str());
    } catch (const std::exception& e) {
        r.error = e.what();
        // The message must name the file, so the name is put in front unless the parser already
        // began with it.
        if (r.error.compare(0, file_name.size(), file_name) != 0) r.error = file_name + ": " + r.error;
        return r;
    }
    if (doc.blocks.empty()) return r;
    std::vector<std::size_t> starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line break at the very end begins no line, so each start is a valid index into the
        // text, as value_line needs.
        if (text[i] == '\n' && i + 1 < text.size()) starts.push_back(i + 1);
    }
    std::vector<CifBlock> blocks;
    for (const cif::Block& b : doc.blocks) blocks.push_back(kept_block(b, text, starts));

    const std::string wanted = lower(code);
    r.code = wanted;
    // An empty compound code matches no block.
    const auto named = [&](std::size_t i) { return !wanted.empty() && lower(blocks[i].name) == wanted; };
    std::vector<std::size_t> with_cell;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        r.blocks.push_back(blocks[i].name);
        if (blocks[i].holds_cell()) {
            with_cell.push_back(i);
            r.with_cell.push_back(blocks[i].name);
        }
    }
    // The number of blocks stands for no choice made.
    std::size_t chosen = blocks.size();
    if (blocks.size() == 1) {
        chosen = 0;
    } else if (with_cell.size() == 1) {
        chosen = with_cell.front();
    } else {
        // Once several blocks have a cell, only those may match the code: with cells in B and C,
        // code A stays unclear even if a block A exists.
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const bool candidate = with_cell.empty() || std::find(with_cell.begin(), with_cell.end(), i) != with_cell.end();
            if (candidate && named(i)) chosen = i;
        }
    }
    if (chosen == blocks.size()) {
        r.unclear = true;
        return r;
    }
    r.has_block = true;
    r.block = std::move(blocks[chosen]);
    // The names come from r.blocks, because the chosen entry of blocks has just been moved from.
    for (std::size_t i = 0; i < r.blocks.size(); ++i) {
        if (i != chosen) r.others.push_back(r.blocks[i]);
    }
    return r;
}

// An unquoted ? or . becomes empty text, while a quoted one stays as its character, which callers
// must handle themselves.
std::string cif_text(const std::string& value) {
    std::string s = cif::as_string(value);
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const std::size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// The outputs are written only when Value is returned. The uncertainty counts in units of the last
// written digit: 10.2345(12) has scale 0.0001 and gives 0.0012, and 1.5e2(3) has scale 0.1 * 100 =
// 10 and gives 30.
CifNumber read_cif_number(std::string_view text, float& value, float& su) {
    if (text.empty()) return CifNumber::Missing;
    std::size_t k = 0;
    const std::size_t n = text.size();
    auto digit = [&](std::size_t i) { return i < n && std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
    int32_t digits = 0;
    while (digit(k)) ++k, ++digits;
    // the scale of the last written digit, one multiplication per decimal
    float scale = 1.0f;
    if (k < n && text[k] == '.') {
        ++k;
        while (digit(k)) {
            ++k;
            ++digits;
            scale *= 0.1f;
        }
    }
    // Accepts 5. and .5 but refuses a lone sign or point.
    if (digits == 0) return CifNumber::NotANumber;
    if (k < n && (text[k] == 'e' || text[k] == 'E')) {
        std::size_t e = k + 1;
        if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
        if (!digit(e)) return CifNumber::NotANumber;
        const std::size_t exp_start = k + 1;
        while (digit(e)) ++e;
        const int exponent = std::atoi(std::string(text.substr(exp_start, e - exp_start)).c_str());
        if (std::abs(exponent) > 60) return CifNumber::NotANumber;
        scale = static_cast<float>(static_cast<double>(scale) * std::pow(10.0, exponent));
        k = e;
    }
    const std::string number(text.substr(0, k));
    float uncertainty = 0.0f;
    if (k < n && text[k] == '(') {
        std::size_t e = k + 1;
        while (digit(e)) ++e;
        // The parentheses must hold at least one digit and close the text.
        if (e == k + 1 || e + 1 != n || text[e] != ')') return CifNumber::NotANumber;
        uncertainty = std::strtof(std::string(text.substr(k + 1, e - k - 1)).c_str(), nullptr);
        k = n;
    }
    if (k != n) return CifNumber::NotANumber;
    errno = 0;
    const double d = std::strtod(number.c_str(), nullptr);
    // The range is tested in double, before the conversion to float: 1e45 passes the exponent
    // limit but is refused here.
    if (errno == ERANGE || !std::isfinite(d) || std::fabs(d) > FLT_MAX) return CifNumber::NotANumber;
    value = static_cast<float>(d);
    su = uncertainty * scale;
    return CifNumber::Value;
}

void show_long_cif_message(const std::string& message) {
    constexpr std::size_t kErrorLine = 70;
    constexpr std::size_t kScreenLine = 70;
    // The error stop in CIFCRY shows only the first 70 characters, so a longer message is first
    // put on the screen in full: 150 characters make pieces of 70, 70 and 10.
    if (message.size() <= kErrorLine) return;
    screen(" CIF file not read:");
    for (std::size_t at = 0; at < message.size(); at += kScreenLine) screen("  " + message.substr(at, kScreenLine));
}

std::string other_blocks_line(const std::string& file_name, const CifRead& cif) {
    if (cif.others.empty()) return "";
    std::string line = " " + file_name + ": data block " + cif.block.name + " read; not read:";
    for (const std::string& name : cif.others) line += " " + name;
    constexpr std::size_t kWidth = 72;
    // Cut to 69 characters plus three dots, so the line keeps to the width of 72.
    if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
    return line;
}

void stop_for_unclear_block(const std::string& file_name, const CifRead& cif, std::string_view routine) {
    constexpr std::size_t kWidth = 72;
    const auto names = [](const std::vector<std::string>& list) {
        std::string s;
        for (const std::string& n : list) s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    std::string line = " " + file_name + ": data blocks " + names(cif.blocks);
    if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
    screen(line);
    line = cif.with_cell.empty() ? std::string(" none of them holds a cell") : " with a cell: " + names(cif.with_cell);
    if (line.size() > kWidth) line = line.substr(0, kWidth - 3) + "...";
    screen(line);
    screen(" Of several blocks the one with the cell is read, or of several with");
    screen(" a cell the one named like the compound code: data_" + cif.code);
    KERROR("Which data block of the CIF file to read is not clear", 0, routine);
}

}  // namespace tormex

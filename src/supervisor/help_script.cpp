/*
 * Serves the built-in script in two ways: as lines with labels that can be looked up, and as the
 * file that XHELP writes. help_script_lines splits the text on its first call and keeps the
 * result, which the label functions and XHELP all read. Labels are held as whole thousandths, so
 * they compare exactly.
 */
#include "supervisor/help_script.hpp"

#include <algorithm>
#include <cctype>

#include "runtime/file_layer.hpp"
#include "runtime/fstr.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

// The returned views point into text, whose characters must outlive them. An empty line stays as
// an entry, but a newline at the very end adds none.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The label of a label line in thousandths, read from its digits ("+103.801 ..." gives 103801);
// -1 when the line is no label line.
int32_t label_of(std::string_view line) {
    const FStr<kHelpScriptWidth> rec = line;
    const auto digit = [&rec](int32_t k) {
        return k <= kHelpScriptWidth && std::isdigit(static_cast<unsigned char>(rec(k))) != 0;
    };
    // The digit test keeps "+A" and "+D" lines from passing as labels.
    if (rec(1) != '+' || !digit(2)) return -1;
    int32_t whole = 0;
    int32_t k = 2;
    // The bound keeps whole at 999999 or less, so that the result in thousandths still fits 32
    // bits.
    for (; digit(k) && whole < 100000; ++k) whole = whole * 10 + (rec(k) - '0');
    int32_t thousandths = 0;
    if (k <= kHelpScriptWidth && rec(k) == '.') {
        ++k;
        // k moves on only past a digit, so missing decimals count as 0: ".01" gives 0 + 10 + 0.
        for (int32_t scale = 100; scale >= 1; scale /= 10) {
            if (digit(k)) thousandths += (rec(k++) - '0') * scale;
        }
    }
    return whole * 1000 + thousandths;
}

}  // namespace

const std::vector<std::string_view>& help_script_lines() {
    static const std::vector<std::string_view> lines = split_lines(help_script_text());
    return lines;
}

std::vector<int32_t> help_script_labels() {
    std::vector<int32_t> labels;
    for (std::string_view line : help_script_lines()) {
        const int32_t label = label_of(line);
        if (label >= 0) labels.push_back(label);
    }
    return labels;
}

// Collects the labels anew on each call and searches them in file order.
bool help_script_has_label(int32_t label) {
    const std::vector<int32_t> labels = help_script_labels();
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

void XHELP() {
    FILCLO(unit::kHelpScript, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(unit::kHelpScript, "QMHELP", Form::Formatted, Access::Output, KINQ);
    put_line(unit::kHelpScript, "     file QMHELP     Dec.  2026 ");
    put_line(unit::kHelpScript, " ");
    for (std::string_view line : help_script_lines()) {
        put_line(unit::kHelpScript, FStr<kHelpScriptWidth>(line).view());
    }
    FILCLO(unit::kHelpScript, Disposition::Keep);
}

}  // namespace tormex

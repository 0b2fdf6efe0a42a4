#include "supervisor/help_script.hpp"

#include <algorithm>
#include <cctype>

#include "kernel/file_layer.hpp"
#include "kernel/fstr.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kScriptUnit = 18;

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
    if (line.size() < 2 || line[0] != '+' || !std::isdigit(static_cast<unsigned char>(line[1]))) return -1;
    int32_t whole = 0;
    std::size_t k = 1;
    while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])) && whole < 100000) {
        whole = whole * 10 + (line[k++] - '0');
    }
    int32_t thousandths = 0;
    if (k < line.size() && line[k] == '.') {
        ++k;
        for (int32_t scale = 100; scale >= 1; scale /= 10) {
            if (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) {
                thousandths += (line[k++] - '0') * scale;
            }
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

bool help_script_has_label(int32_t label) {
    const std::vector<int32_t> labels = help_script_labels();
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

void XHELP() {
    FILCLO(kScriptUnit, "KEEP");
    int32_t KINQ = 0;
    FILINQ(kScriptUnit, "QMHELP", "FORMATTED", "OUTPUT", KINQ);
    put_line(kScriptUnit, "     file QMHELP     Dec.  2026 ");
    put_line(kScriptUnit, " ");
    for (std::string_view line : help_script_lines()) {
        put_line(kScriptUnit, FStr<kHelpScriptWidth>(line).view());
    }
    FILCLO(kScriptUnit, "KEEP");
}

}  // namespace tormex

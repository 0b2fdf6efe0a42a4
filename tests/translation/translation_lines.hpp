// Line helpers shared by the translation tests: one definition each for every test file.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tormex::test::translation {

using Lines = std::vector<std::string>;

inline std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}
// A line equal to `line`, trailing blanks aside.
inline bool has(const Lines& lines, const std::string& line) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return rtrim(l) == rtrim(line); });
}
inline bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
inline long count(const Lines& lines, const std::string& line) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return rtrim(l) == rtrim(line); });
}
inline long count_holding(const Lines& lines, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
inline std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

}  // namespace tormex::test::translation

// Checks on the lines of the console, a listing or a file.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace tormex::test {

using Lines = std::vector<std::string>;

inline bool contains(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Whether the lines hold the consecutive lines of `run`.
inline bool has_run(const Lines& lines, const Lines& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

inline std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

}  // namespace tormex::test

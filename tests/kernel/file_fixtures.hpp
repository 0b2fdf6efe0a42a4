// Small helpers of the kernel tests that work on files and units: writing a text file of
// records, reading back the records of a unit or a file with their trailing blanks dropped, and
// looking for a run of lines.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/fstr.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::test {

inline void write_records(const std::filesystem::path& p, const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    write_file(p, text);
}

inline std::vector<std::string> trimmed(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (const std::string& l : lines) v.emplace_back(rtrim_view(l));
    return v;
}

// The records of a file on disk, trailing blanks dropped.
inline std::vector<std::string> file_records(const std::filesystem::path& p) { return trimmed(read_lines(p)); }

// All records of a connected unit, trailing blanks dropped; the unit is left at its end.
inline std::vector<std::string> unit_records(int unit) {
    Units& u = Units::instance();
    std::vector<std::string> v;
    if (!u.connected(unit)) return v;
    u.rewind(unit);
    std::string r;
    while (u.read_record(unit, r)) v.emplace_back(rtrim_view(r));
    return v;
}

// Whether the lines hold the wanted lines one directly after the other.
inline bool has_run(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    return std::search(lines.begin(), lines.end(), want.begin(), want.end()) != lines.end();
}

inline int count_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace tormex::test

namespace tormex::test {

// The records of a fixture file of tests/data.
inline std::vector<std::string> fixture_records(const std::string& name) {
    return read_lines(std::filesystem::path(TORMEX_SOURCE_DIR) / "tests" / "data" / name);
}

}  // namespace tormex::test

// Shared set-up of the geometric-check tests: the listings as the supervisor opens them, their
// lines read back, and the peak-search parameters the checks read.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "kernel/file_fixtures.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex::test {

inline void open_check_listings() {
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}

inline std::vector<std::string> listing_lines(const char* name) {
    WR24();
    Units::instance().sync_all();
    return file_records(name);
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
        if (l == text) return true;
    }
    return false;
}

inline int count_lines(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

inline void set_search_defaults() {
    SEARDA.D2R = static_cast<float>(std::atan(1.0) / 45.0);
    SEARDA.DMAXB = 1.95f;
}

}  // namespace tormex::test

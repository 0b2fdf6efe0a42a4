// Fixtures of the reflection tests: crystal data set by hand, scattering tables, the listings as
// lines, and small searches in them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex::test {

// The unit table as the supervisor sets it: slot I holds unit I.
inline void standard_units() {
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

// Every record now on a unit (the listings after a flush: 7 main, 8 auxiliary).
inline std::vector<std::string> unit_records(int unit) {
    Units& u = Units::instance();
    std::vector<std::string> r;
    if (!u.connected(unit)) return r;
    u.rewind(unit);
    std::string s;
    while (u.read_record(unit, s)) r.push_back(s);
    return r;
}

// The auxiliary listing (lis2) after a flush of the spools.
inline std::vector<std::string> aux_listing() {
    WR24();
    return unit_records(8);
}

// The main listing (lis1) after a flush of the spools.
inline std::vector<std::string> main_listing() {
    WR24();
    return unit_records(7);
}

inline bool has_line(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), std::string(line)) != lines.end();
}

inline bool has_text(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

inline int count_text(const std::vector<std::string>& lines, std::string_view text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The first line that holds a text, or an empty string.
inline std::string line_with(const std::vector<std::string>& lines, std::string_view text) {
    for (const std::string& l : lines) {
        if (l.find(text) != std::string::npos) return l;
    }
    return {};
}

// Carbon with the four-Gaussian coefficients of the International Tables; hydrogen likewise.
inline void carbon_coefficients(int type) {
    static constexpr FArray<float, 9> c = {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f};
    for (int k = 1; k <= 13; ++k) FCALX.SFAC(k, type) = 0.0f;
    for (int k = 1; k <= 9; ++k) FCALX.SFAC(k, type) = c(k);
}

inline void oxygen_coefficients(int type) {
    static constexpr FArray<float, 9> o = {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f};
    for (int k = 1; k <= 13; ++k) FCALX.SFAC(k, type) = 0.0f;
    for (int k = 1; k <= 9; ++k) FCALX.SFAC(k, type) = o(k);
}

// A cell content of carbon and oxygen atoms (per cell) with its grid tables up to STLMAX, for the
// current BP and BR of XDATX; no model atoms.
inline void carbon_oxygen_cell(float carbons, float oxygens, float stlmax) {
    CRYSA.NTYPE = 2;
    CRYSA.IZTYPE(1) = 6;
    CRYSA.IZTYPE(2) = 8;
    CRYSB.CELATY(1) = "C";
    CRYSB.CELATY(2) = "O";
    CRYSA.CELALL(1) = carbons;
    CRYSA.CELALL(2) = oxygens;
    carbon_coefficients(1);
    oxygen_coefficients(2);
    for (int j = 1; j <= 10; ++j) FCALCA.CELPAR(j) = 0.0f;
    XDATX.STLMAX = stlmax;
    fill_grid_tables(grid_points_for(stlmax));
}

}  // namespace tormex::test

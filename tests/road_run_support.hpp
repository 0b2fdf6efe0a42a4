// What the end-to-end tests of the solving roads read from a whole job: listing lines and their
// numbers, the closed models of the chain over candidate sets, COMPAT's result, the shortcomings
// the recycling comparison names, and the judgement of a figure against a case's noted shortfall
// or floor.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "test_support.hpp"

namespace tormex::test::road {

using Lines = std::vector<std::string>;

inline std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

inline std::string lower(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU seconds of the children this process has waited for (and of the children they waited for).
inline double children_cpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Whether the last lines of a road's run give its verdict: the last " THE STRUCTURE IS" line
// begins with `headline`, and after the verdict's closing rule comes nothing but the closing line
// of the run.
inline ::testing::AssertionResult ends_with_verdict(const Lines& console, const std::string& headline) {
    const std::string rule = " " + std::string(66, '=');
    std::size_t at = console.size();
    for (std::size_t i = 0; i < console.size(); ++i) {
        if (console[i].rfind(" THE STRUCTURE IS", 0) == 0) at = i;
    }
    if (at == console.size()) return ::testing::AssertionFailure() << "no verdict\n" << joined(console);
    if (console[at].rfind(headline, 0) != 0) return ::testing::AssertionFailure() << "verdict: " << console[at];
    std::size_t end = at + 1;
    while (end < console.size() && console[end] != rule) ++end;
    for (std::size_t i = end + 1; i < console.size(); ++i) {
        if (!console[i].empty() && console[i] != " " && console[i].rfind(" End of TORMEX", 0) != 0) {
            return ::testing::AssertionFailure() << "after the verdict: " << console[i] << "\n" << joined(console);
        }
    }
    return ::testing::AssertionSuccess();
}

// A listing line that shows a number that is none: "nan" as a word of its own, in any case.
inline bool names_no_number(const std::string& line) {
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
        if (lower(w).find("nan") == 0 && (w.size() == 3 || !std::isalpha(static_cast<unsigned char>(w[3])))) return true;
    }
    return false;
}

// The number after `key` in a line; -1 when absent.
inline double number_after(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return -1.0;
    return std::strtod(line.c_str() + at + key.size(), nullptr);
}

// In the working folder: the crystal input and the reflection file of a shared structure, and no
// atom file (the published model's atoms are taken away).
inline bool data_alone(const std::filesystem::path& folder, const std::string& code) {
    if (!write_model_files(folder, code)) return false;
    std::filesystem::remove("atoms");
    return file_exists("crysin") && file_exists(lower(code) + ".hkl");
}

// Whether the Python modules of the comparisons are there.
inline bool comparison_references() { return python_imports("gemmi, numpy, cctbx.sgtbx"); }

// What a road test from the real data needs: the shared data (its folder, returned), the Python
// modules of the comparisons and the built program. Empty when one is missing (reported as such).
inline std::filesystem::path road_test_data() {
    const std::filesystem::path data = test::require_shared_data();
    if (data.empty()) return {};
    if (!test::require_reference(comparison_references(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) return {};
    if (test::require_program("tormex").empty()) return {};
    return data;
}

// The chain's closing line of a set: " atoms set MOD= OR= TR= TV= FOM=   1  1  3  2 1930 R2= 0.049".
struct ClosingLine {
    int mod = 0, orientation = 0, translation = 0, tv = 0, fom = 0;
    double r2 = -1.0;
};

inline std::vector<ClosingLine> closing_lines(const Lines& lis1) {
    std::vector<ClosingLine> v;
    const std::string key = " atoms set MOD= OR= TR= TV= FOM= ";
    for (const std::string& l : lis1) {
        const std::size_t at = l.find(key);
        if (at == std::string::npos || l.find(" R2=", at) == std::string::npos) continue;
        ClosingLine c;
        if (std::sscanf(l.c_str() + at + key.size(), "%d %d %d %d %d R2= %lf", &c.mod, &c.orientation, &c.translation, &c.tv,
                        &c.fom, &c.r2) == 6) {
            v.push_back(c);
        }
    }
    return v;
}

// One model of atpatx: the expansion of a candidate set as the chain closed it.
struct ClosedModel {
    int order = 0;     // place in the chain (its IPAT in the separator)
    int run = 0;       // run number of its expansion
    int cycles = 0;    // recycling cycles of the model's header
    double r2 = -1.0;  // R2 of the model's header
    std::string file;  // the model alone, written for the comparisons
};

// atpatx: " HOLVA set expanded: RUN=nnnn IPAT=kkk" before each model; each model is written to a
// file of its own in the working folder (its last set is the model).
inline std::vector<ClosedModel> closed_models(const Lines& atpatx) {
    std::vector<ClosedModel> sets;
    Lines model;
    auto flush = [&]() {
        if (sets.empty()) return;
        ClosedModel& c = sets.back();
        c.file = "closed_" + std::to_string(sets.size());
        write_file(c.file, joined(model));
        model.clear();
    };
    for (const std::string& l : atpatx) {
        if (l.rfind("HOLVA set expanded: RUN=", 0) == 0) {
            flush();
            ClosedModel c;
            c.run = static_cast<int>(number_after(l, "RUN="));
            c.order = static_cast<int>(number_after(l, "IPAT="));
            sets.push_back(c);
            continue;
        }
        if (sets.empty()) continue;
        if (l.rfind("ATOMS ", 0) == 0) {
            // the recycling's header holds R2X=, the phase expansion's R2=
            double r2 = number_after(l, "R2X=");
            if (r2 < 0.0) r2 = number_after(l, "R2=");
            const double cy = number_after(l, "CY=");
            if (r2 >= 0.0) sets.back().r2 = r2;
            if (cy >= 0.0) sets.back().cycles = static_cast<int>(cy);
        }
        model.push_back(l);
    }
    flush();
    return sets;
}

// The cycles of the last expansion: its closing structure factors come with " cycle n   = final SF".
inline int last_cycles(const Lines& lis1) {
    int cycles = -1;
    for (const std::string& l : lis1) {
        const std::size_t at = l.find(" cycle ");
        if (at != std::string::npos && l.find("= final SF") != std::string::npos) cycles = std::atoi(l.c_str() + at + 7) - 1;
    }
    return cycles;
}

// COMPAT's result line: model atoms paired, reference atoms paired of all, largest deviation.
struct CompatResult {
    bool present = false;
    int paired = 0, model = 0, reference_paired = 0, reference = 0;
    double deviation = 0.0;
    bool all_sites() const { return present && reference > 0 && reference_paired == reference; }
};

inline CompatResult compat_result(const Lines& lis1) {
    CompatResult c;
    for (const std::string& l : lis1) {
        const std::size_t at = l.find("COMPAT RESULT");
        if (at == std::string::npos) continue;
        const std::size_t colon = l.find(':', at);
        c.present = colon != std::string::npos &&
                    std::sscanf(l.c_str() + colon, ": paired ATOMS %d of %d, ATLIT %d of %d, dev %lf", &c.paired, &c.model,
                                &c.reference_paired, &c.reference, &c.deviation) == 5;
    }
    return c;
}

// The shortcomings of one kind ("MISSED", "FALSE" or "WRONG") that the recycling comparison names,
// each its line without the numbers: "MISSED F9_2", "FALSE H23 P4" (the atom and the site nearest
// it), "WRONG CL2 CL P4 P" (the atom, its element, the site and the site's element). Distances and
// occupancies are left out, so that the names say what falls short and a change in the last digit
// of a distance does not.
inline std::vector<std::string> shortcomings(const test::Comparison& c, const std::string& kind) {
    std::vector<std::string> named;
    std::istringstream lines(c.details);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w, kept;
        if (!(words >> w) || w != kind) continue;
        kept = w;
        while (words >> w) {
            char* end = nullptr;
            std::strtod(w.c_str(), &end);
            if (end != w.c_str() && *end == '\0') continue;  // a number
            kept += " " + w;
        }
        named.push_back(kept);
    }
    return named;
}

// The MISSED and FALSE lines together: what keeps a model from the completion bar.
inline std::vector<std::string> missed_and_false(const test::Comparison& c) {
    std::vector<std::string> v = shortcomings(c, "MISSED");
    for (std::string& f : shortcomings(c, "FALSE")) v.push_back(f);
    return v;
}

// A figure a case does not reach: the stage that misses it, why, and what the run shows in its
// place, stated as the test states it (the atoms the comparison names, the rank of the true
// placement, the stage that loses it). What is shown is checked exactly: a case that falls further
// short fails as surely as one that now reaches the figure, which is then a case to tighten.
struct Shortfall {
    const char* stage = nullptr;  // none: the figure is reached
    const char* reason = "";
    std::vector<std::string> shows = {};
};

// Checks a figure against the case's shortfall: reached unless one is noted, and then missed in
// just the way the shortfall shows.
inline void judge(bool met, const std::vector<std::string>& shown, const Shortfall& shortfall, const std::string& what,
                  const std::string& table) {
    if (shortfall.stage == nullptr) {
        EXPECT_TRUE(met) << what << "\n" << table;
        return;
    }
    std::printf("  short of \"%s\" (%s): %s\n", what.c_str(), shortfall.stage, shortfall.reason);
    EXPECT_FALSE(shortfall.shows.empty()) << "a shortfall noted for \"" << what << "\" must show what falls short";
    EXPECT_FALSE(met) << "now meets \"" << what << "\": the shortfall noted for this case is gone\n" << table;
    EXPECT_EQ(shown, shortfall.shows) << "\"" << what << "\" falls short otherwise than noted (" << shortfall.stage
                                      << ")\n" << table;
}

// A floor under the comparison of a model the chain closed from a start on the published sites:
// at least `found` sites found and at most `false_atoms` false atoms, the figures of the program as
// it is. A start off the published sites recycles into no structure worth a figure; `off_sites`
// marks it, and the test checks that its start is off the sites.
struct ClosedFloor {
    int found = -1, false_atoms = 0;
    bool off_sites() const { return found < 0; }
};
inline constexpr ClosedFloor kOffSites{};

// The margin of a closed model's floor: a closed model may find one site fewer, or keep one false
// atom more, than the figures noted. A fault in the chain's expansion or recycling moves a model by
// more (a cycle less, a set expanded from the wrong data).
inline constexpr int kClosedMargin = 1;

}  // namespace tormex::test::road

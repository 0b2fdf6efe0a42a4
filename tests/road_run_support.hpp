// What the end-to-end tests of the solving roads read from a whole job: listing lines and their
// numbers, the closed models of the chain over candidate sets, COMPAT's result, cctbx's charge
// flipping on the same reflection file, and the judgement of a figure against a case's noted
// shortfall.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// Whether the Python modules of the comparisons and of cctbx's charge flipping are there.
inline bool charge_flipping_references() {
    int status = 0;
    command_output(
        "/usr/bin/python3 -c 'import gemmi, numpy, cctbx.sgtbx, iotbx, smtbx.ab_initio.charge_flipping' 2>/dev/null",
        status);
    return status == 0;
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

// cctbx's charge flipping on the same reflection file (tests/patterson/heavy_atom_road.py "flip"),
// judged against the published model: its heavy sites and all its non-H sites.
struct Flipping {
    double seconds = 0.0;
    int transition = 0, solutions = 0;
    double deviation = 0.0;
    int within = 0, sites = 0, found = 0, nonh = 0;
    bool on_heavy_sites() const { return solutions > 0 && sites > 0 && within == sites; }
    bool completes() const { return solutions > 0 && nonh > 0 && 100 * found >= 95 * nonh; }
};

inline std::optional<Flipping> charge_flipping(const std::filesystem::path& folder, const std::string& hkl,
                                               const std::string& elements) {
    const auto out = run_python_reference(test_script("patterson/heavy_atom_road.py"), {"flip", folder.string(), hkl, elements});
    if (!out) return std::nullopt;
    Flipping f;
    std::istringstream in(*out);
    std::string tag;
    if (!(in >> tag >> f.seconds >> f.transition >> f.solutions >> f.deviation >> f.within >> f.sites >> f.found >> f.nonh) ||
        tag != "FLIP") {
        ADD_FAILURE() << "no FLIP line from the charge flipping:\n" << *out;
        return std::nullopt;
    }
    return f;
}

// A figure a case does not reach, the stage that misses it and why.
struct Shortfall {
    const char* stage = nullptr;  // none: the figure is reached
    const char* reason = "";
};

// Checks a figure against the case's shortfall: reached unless one is noted, and then still missed.
inline void judge(bool met, const Shortfall& shortfall, const std::string& what, const std::string& table) {
    if (shortfall.stage == nullptr) {
        EXPECT_TRUE(met) << what << "\n" << table;
    } else {
        std::printf("  short of \"%s\" (%s): %s\n", what.c_str(), shortfall.stage, shortfall.reason);
        EXPECT_FALSE(met) << "now meets \"" << what << "\": the shortfall noted for this case is gone\n" << table;
    }
}

}  // namespace tormex::test::road

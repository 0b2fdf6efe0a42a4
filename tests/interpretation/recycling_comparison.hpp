// The comparison of an atom set with the published model of a shared structure
// (recycling_compare.py): sites found, false atoms and wrong elements, and the lines naming them;
// the start models cut from the published atom file, and a job of the program run from one with
// the figures of its cycles.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex::test {

struct Comparison {
    int sites = 0, found = 0, atoms = 0, false_atoms = 0, wrong = 0;
    std::string origin = "-";
    std::string details;  // the MISSED, FALSE and WRONG lines
};

// The atom file's last set (in the working directory) beside the model of the structure folder.
inline std::optional<Comparison> compare_with_published(const std::filesystem::path& folder, const std::string& atom_file) {
    const std::optional<std::string> out = run_python_reference(test_script("interpretation/recycling_compare.py"),
                                                                {folder.string(), atom_file});
    if (!out) return std::nullopt;
    Comparison c;
    read_tagged_lines(*out, [&c](const std::string& tag, std::istringstream& w, const std::string& line) {
        if (tag == "ORIGIN") w >> c.origin;
        if (tag == "SITES") w >> c.sites >> c.found;
        if (tag == "ATOMS") w >> c.atoms >> c.false_atoms >> c.wrong;
        if (tag == "MISSED" || tag == "FALSE" || tag == "WRONG") c.details += "  " + line + "\n";
    });
    EXPECT_GT(c.sites, 0) << *out;
    return c;
}

// The bar of a completed model: at least 95 % of the required sites found, false atoms at most
// 5 % of the atoms.
struct Completion : Comparison {
    bool found_enough() const { return sites > 0 && 100 * found >= 95 * sites; }
    bool few_false() const { return atoms > 0 && 20 * false_atoms <= atoms; }
};

// The element of an atom name: two letters when the second is a letter, else one.
inline std::string element_of(const std::string& name) {
    std::string e;
    for (char c : name) {
        if (!std::isalpha(static_cast<unsigned char>(c)) || e.size() == 2) break;
        e += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return e;
}

// Rewrites the published model's `atoms` file keeping the atoms that `keep` accepts (index among
// the atoms from 0, element); gives the number kept.
template <class Keep>
int keep_atoms(Keep keep) {
    std::ifstream in("atoms");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    in.close();
    std::ofstream out("atoms");
    int index = 0, kept = 0;
    for (const std::string& l : lines) {
        if (l.rfind("ATOM ", 0) == 0) {
            std::istringstream f(l);
            std::string word, name;
            f >> word >> name;
            if (!keep(index++, element_of(name))) continue;
            ++kept;
        }
        out << l << '\n';
    }
    return kept;
}

// The figures of one job run from a start: exit status, wall time, the last R2 of each recycling
// cycle, the final conventional R, the console output and the comparison of the last atom set.
struct JobFigures {
    int status = -1;
    double seconds = 0.0;
    std::map<int, double> r2;  // the last R2 of each cycle
    std::string final_r = "-";
    std::string output;
    Comparison cmp;
};

// The crystal data, then `tormex CODE <job>` with standard input closed, in the working directory;
// then the comparison of the last atom set of ATOMS with the published model. False (after a
// failed expectation or a reported missing reference) when there is nothing to compare.
inline bool run_job_from_start(const std::filesystem::path& program, const std::filesystem::path& folder,
                               const std::string& code, const std::string& job, JobFigures& fig) {
    int status = 0;
    std::string out = command_output("'" + program.string() + "' " + code + " CRYSDA <&- 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    if (status != 0) return false;
    const auto t0 = std::chrono::steady_clock::now();
    fig.output = command_output("'" + program.string() + "' " + code + " " + job + " <&- 2>&1", fig.status);
    fig.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::istringstream in(fig.output);
    std::string line;
    while (std::getline(in, line)) {
        int cycle = 0;
        const std::size_t r2 = line.find("R2= ");
        if (std::sscanf(line.c_str(), " cycle %d", &cycle) == 1 && r2 != std::string::npos) {
            fig.r2[cycle] = std::stod(line.substr(r2 + 4));
        }
        const std::size_t r = line.find("Conventional R-factor =");
        if (r != std::string::npos) {
            std::istringstream v(line.substr(r + 23));
            v >> fig.final_r;
        }
    }
    const std::optional<Comparison> cmp = compare_with_published(folder, "atoms");
    if (!cmp) return false;
    fig.cmp = *cmp;
    return fig.cmp.sites > 0;
}

}  // namespace tormex::test

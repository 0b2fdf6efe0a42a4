// The comparison of an atom set with the published model of a shared structure
// (recycling_compare.py): sites found, false atoms and wrong elements, and the lines naming them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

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
    std::istringstream in(*out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string tag;
        w >> tag;
        if (tag == "ORIGIN") w >> c.origin;
        if (tag == "SITES") w >> c.sites >> c.found;
        if (tag == "ATOMS") w >> c.atoms >> c.false_atoms >> c.wrong;
        if (tag == "MISSED" || tag == "FALSE" || tag == "WRONG") c.details += "  " + line + "\n";
    }
    EXPECT_GT(c.sites, 0) << *out;
    return c;
}

}  // namespace tormex::test

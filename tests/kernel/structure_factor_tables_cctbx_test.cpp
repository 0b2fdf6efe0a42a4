// Cross-check of the form-factor grid against cctbx: for every element of the shared structures
// the scattering coefficients of the element tables go through the grid of the structure-factor
// tables, and f0 + f' at sin(theta)/lambda 0 to 1.2 must match cctbx (International Tables
// four-Gaussian fit, Sasaki f' for Mo K-alpha).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal_data/element_tables.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "test_support.hpp"

namespace tormex::structure_factor_tables_cctbx_test {
namespace {

namespace fs = std::filesystem;

// The CIF of each of the seven structures of the shared data (the held-out ones are not for
// tests) and the elements of its sum formula. A fixed table: a file that vanishes or a formula
// that reads differently fails the test rather than changing what it checks.
struct Structure {
    const char* folder;
    const char* cif;
    std::set<std::string> elements;
};

const Structure kStructures[] = {
    {"ccdc1979688-p21212", "1979688.cif", {"C", "H", "O"}},
    {"cod2240189-r-3c", "2240189.cif", {"Cl", "Fe", "H", "O"}},
    {"gaal-p21c", "p21c.cif", {"Al", "C", "F", "Ga", "H", "O"}},
    {"i-43d", "I-43d.cif", {"C", "Cl", "H", "N", "Ni", "P"}},
    {"ntd106c-p-1", "P-1.cif", {"C", "H", "N", "O"}},
    {"ntd51a-p21c", "DK_NTD51a-final.cif", {"C", "H", "N", "O", "Si"}},
    {"p31c", "p31c.cif", {"C", "Cl", "H", "N", "P"}},
};

// The element symbols of a CIF's _chemical_formula_sum (its value on the same or the next line).
std::set<std::string> formula_elements(const fs::path& cif) {
    std::set<std::string> out;
    std::ifstream in(cif);
    std::string line;
    bool want_next = false;
    while (std::getline(in, line)) {
        std::string value;
        if (want_next) {
            value = line;
            want_next = false;
        } else if (line.rfind("_chemical_formula_sum", 0) == 0) {
            value = line.substr(std::string("_chemical_formula_sum").size());
            if (value.find_first_not_of(" \t\r") == std::string::npos) {
                want_next = true;
                continue;
            }
        } else {
            continue;
        }
        std::istringstream items(value);
        std::string item;
        while (items >> item) {
            std::string sym;
            for (char c : item) {
                if (std::isalpha(static_cast<unsigned char>(c))) sym += c;
                else if (!sym.empty()) break;
            }
            if (!sym.empty()) out.insert(sym);
        }
    }
    return out;
}

struct Reference {
    std::string element;
    float stl;
    float f0;
    float fp;
};

const char* const kScript = TORMEX_SOURCE_DIR "/tests/kernel/cctbx_form_factors.py";

// cctbx's f0 and f' at Mo K-alpha; nothing when the reference is missing or failed (reported).
std::optional<std::vector<Reference>> cctbx_reference(const std::vector<std::string>& elements) {
    std::vector<std::string> args = {"0.71073"};
    args.insert(args.end(), elements.begin(), elements.end());
    const std::optional<std::string> text = test::run_python_reference(kScript, args);
    if (!text) return std::nullopt;
    std::vector<Reference> out;
    std::istringstream in(*text);
    std::string tag;
    Reference r;
    while (in >> tag >> r.element >> r.stl >> r.f0 >> r.fp) out.push_back(r);
    return out;
}

TEST(FormFactorsCctbx, ElementsOfTheSharedData) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    std::set<std::string> found;
    for (const Structure& s : kStructures) {
        const fs::path cif = data / s.folder / s.cif;
        ASSERT_TRUE(test::file_exists(cif)) << cif << " is gone from the shared data";
        EXPECT_EQ(formula_elements(cif), s.elements) << cif;
        found.insert(s.elements.begin(), s.elements.end());
    }
    const std::vector<std::string> elements(found.begin(), found.end());
    const std::optional<std::vector<Reference>> reference = cctbx_reference(elements);
    if (!reference) return;
    const std::vector<Reference>& refs = *reference;
    ASSERT_EQ(refs.size(), 25u * elements.size());

    // The types of the cell as the crystal-data file would carry them, ten at a time.
    XDATX.BP = 0.0f;
    XDATX.BR = 0.0f;
    for (std::size_t first = 0; first < elements.size(); first += 10) {
        CRYSA.NTYPE = 0;
        std::map<std::string, int> type_of;
        for (std::size_t e = first; e < elements.size() && e < first + 10; ++e) {
            std::string upper;
            for (char c : elements[e]) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            float wt = 0, rad = 0, cov = 0, atr = 0;
            int32_t iz = 0, err = 0;
            CDATWT(FStr<2>(upper), wt, iz, rad, cov, atr, err);
            ASSERT_EQ(err, 0) << elements[e];
            const int t = ++CRYSA.NTYPE;
            type_of[elements[e]] = t;
            CRYSA.IZTYPE(t) = iz;
            CRYSA.CELALL(t) = 1.0f;
            FCALCA.CELPAR(t) = 0.0f;
            CDSFC0(iz, FCALX.SFAC.col(t).sub(1, 5));
            CDSFC1(iz, FCALX.SFAC.col(t).sub(6, 4));
            CDSFD1(iz, 2, FCALX.SFAC(10, t));
            CDSFD2(iz, 2, FCALX.SFAC(11, t));
        }
        fill_grid_tables(grid_points_for(1.2f));
        for (const auto& r : refs) {
            const auto t = type_of.find(r.element);
            if (t == type_of.end()) continue;
            const float want = r.f0 + r.fp;
            const int32_t is = nearest_grid_point(r.stl);
            EXPECT_NEAR(FCALX.FF(is, t->second), want, 0.002f)
                << r.element << " at sin(theta)/lambda " << r.stl;
            // between grid points the interpolation stays as close
            const float mid = r.stl + 0.00125f;
            if (mid < 1.2f) {
                const int32_t lo = static_cast<int32_t>(400.0f * mid + 1.0f);
                EXPECT_NEAR(interpolated_form_factor(t->second, mid),
                            0.5f * (FCALX.FF(lo, t->second) + FCALX.FF(lo + 1, t->second)), 1e-4f)
                    << r.element << " at " << mid;
            }
        }
    }
}

}  // namespace
}  // namespace tormex::structure_factor_tables_cctbx_test

// Cross-check of the merge on the real data: every structure of the shared data, read through each
// form of its reflections that the reader takes: the SHELX hkl file; the SHELX hkl text that a CIF
// carries (the CIF item itself is no reflection loop, so the text is written out as the
// compound's hkl file); and, for two structures, a CIF reflection loop made from the same data.
// The merged unique count and amplitudes must equal those of cctbx's merge_equivalents
// (non-anomalous, same absences), and the Wilson B and scale must agree with cctbx's Wilson plot
// within the binning noise. Both sets of figures are printed side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "reader_fixtures.hpp"
#include "real_data_fixtures.hpp"
#include "reflections/reflection_merge.hpp"
#include "test_support.hpp"

namespace tormex::merge_cross_check_test {
namespace {

namespace fs = std::filesystem;

enum class Form { HklFile, CifHklText, ReflnLoop };

struct Structure {
    const char* folder;
    const char* cif;  // cell, symmetry and cell contents; for CifHklText also the reflections
    const char* hkl;  // the SHELX hkl file (HklFile, ReflnLoop)
    const char* res;  // a SHELX result file of the data (its HKLF record gives the data code)
    Form form;
    float stl_limit;  // the user's resolution limit, 0 for none
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }
};

const char* form_name(Form f) {
    switch (f) {
        case Form::HklFile: return "hkl";
        case Form::CifHklText: return "cif-hkl";
        default: return "refln";
    }
}

// The reflections of a SHELX hkl file as a CIF reflection loop of measured F^2 values.
void write_refln_loop(const fs::path& hkl, const fs::path& out) {
    std::ifstream in(hkl);
    std::ofstream o(out);
    o << "data_xtal\n_cell_length_a 10.0\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n"
         "_refln_F_squared_meas\n_refln_F_squared_sigma\n_refln_observed_status\n";
    std::string line;
    while (std::getline(in, line)) {
        line.resize(std::max<std::size_t>(line.size(), 28), ' ');
        const int h = std::stoi(line.substr(0, 4)), k = std::stoi(line.substr(4, 4)), l = std::stoi(line.substr(8, 4));
        if (h == 0 && k == 0 && l == 0) break;
        o << h << " " << k << " " << l << " " << line.substr(12, 8) << " " << line.substr(20, 8) << " o\n";
    }
}

// Sets up the working directory of one structure and form; the hkl file cctbx reads.
fs::path prepare_files(const Structure& s, const fs::path& folder) {
    fs::path hkl;
    if (s.form == Form::CifHklText) {
        EXPECT_TRUE(test::extract_embedded_hkl(folder / s.cif, "xtal.hkl"));
        hkl = "xtal.hkl";
    } else if (s.form == Form::HklFile) {
        fs::create_symlink(folder / s.hkl, "xtal.hkl");
        hkl = "xtal.hkl";
    } else {
        write_refln_loop(folder / s.hkl, "xtal.cif");
        hkl = folder / s.hkl;
    }
    if (s.res != nullptr) {
        fs::create_symlink(folder / s.res, "xtal.res");
    } else {
        test::write_file("crysin", "CRYSIN XTAL\nHKLF    4\nEND\n");
    }
    return hkl;
}

class RealDataMerge : public ::testing::TestWithParam<Structure> {};

TEST_P(RealDataMerge, AgreesWithCctbx) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_xtal();
    const fs::path folder = data / s.folder;
    for (const char* f : {s.cif, s.hkl, s.res}) {
        if (f != nullptr) {
            ASSERT_TRUE(test::file_exists(folder / f)) << folder / f << " is gone from the shared data";
        }
    }
    const fs::path hkl = prepare_files(s, folder);
    const std::optional<test::Reference> reference = test::cctbx_reference(folder / s.cif, hkl, s.stl_limit);
    if (!reference) return;
    const test::Reference& ref = *reference;
    ASSERT_TRUE(ref.ok) << ref.error;
    test::load_reference_crystal(ref);
    test::merge_defaults();
    XDATX.STLMAX = s.stl_limit;
    const int status = test::run_step([] { MERBIN(); });
    ASSERT_EQ(status, -1) << console.output();

    const test::Comparison c = test::compare_store(ref);
    std::printf("%-19s %-7s records %6d  unique %6d | cctbx %6d  max|dF|/F %.1e  B %6.3f | cctbx %6.3f  "
                "scale %8.5f | cctbx %8.5f\n",
                s.folder, form_name(s.form), ref.records, XDATX.NREFL, ref.merged, c.max_relative, XDATX.BOV,
                ref.wilson_b, XDATX.SCALE, 1.0 / ref.wilson_k);
    EXPECT_EQ(XDATX.NREFL, ref.merged);
    EXPECT_EQ(c.missing, 0);
    EXPECT_TRUE(c.ascending);
    EXPECT_LT(c.max_relative, 2e-5);
    EXPECT_NEAR(XDATX.BOV, ref.wilson_b, std::max(0.5, 0.15 * ref.wilson_b));
    EXPECT_NEAR(XDATX.SCALE * ref.wilson_k, 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    SharedData, RealDataMerge,
    ::testing::Values(
        Structure{"gaal-p21c", "p21c.cif", "p21c.hkl", nullptr, Form::HklFile, 0.0f},
        Structure{"gaal-p21c", "p21c.cif", nullptr, nullptr, Form::CifHklText, 0.0f},
        Structure{"gaal-p21c", "p21c.cif", "p21c.hkl", nullptr, Form::ReflnLoop, 0.0f},
        Structure{"ntd51a-p21c", "DK_NTD51a-final.cif", "P21c.hkl", "p21c.res", Form::HklFile, 0.0f},
        Structure{"ntd51a-p21c", "DK_NTD51a-final.cif", "P21c.hkl", nullptr, Form::ReflnLoop, 0.0f},
        Structure{"ntd106c-p-1", "P-1.cif", "DK_NTD106c_0m.hkl", nullptr, Form::HklFile, 0.0f},
        Structure{"ccdc1979688-p21212", "1979688.cif", nullptr, nullptr, Form::CifHklText, 0.0f},
        Structure{"p31c", "p31c.cif", nullptr, nullptr, Form::CifHklText, 0.0f},
        Structure{"cod2240189-r-3c", "2240189.cif", "2240189.hkl", "2240189.res", Form::HklFile, 0.0f},
        Structure{"cod2240189-r-3c", "2240189.cif", nullptr, nullptr, Form::CifHklText, 0.0f},
        Structure{"i-43d", "I-43d.cif", nullptr, nullptr, Form::CifHklText, 0.0f}),
    [](const ::testing::TestParamInfo<Structure>& info) {
        std::string n;
        for (const char* p = info.param.folder; *p != 0; ++p) {
            n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return n + "_" + (info.param.form == Form::HklFile ? "hkl" : info.param.form == Form::CifHklText ? "cifhkl" : "refln");
    });

}  // namespace
}  // namespace tormex::merge_cross_check_test

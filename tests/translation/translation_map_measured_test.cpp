// The translation map on measured data, beside a second computation of the same function: the
// published fragment of a shared structure (a ring with its first shell) in its true orientation,
// the structure's measured reflections, and tests/translation/translation_figures.py, which writes
// the pass's inputs (the merged amplitudes on the absolute scale, the fragment's P1 structure
// factors, its share of the scattering) and evaluates the translation function from them by its
// own sums: the coefficient of each reflection, its normalised intensity less the expected share
// of every copy of the fragment (each copy normalised by its own scattering, so that the
// coefficient has mean 0), times the pairs of distinct copies.
//
// The pass runs here as the translation search runs it from the fragment's items on (the set-up,
// the coefficients, the map and its peak search). Its peaks must stand where the second
// computation puts them, at the heights it gives them; and the highest must be the true shift:
// where a constant is left in the coefficients, the map gains the fragment's overlap with its
// own images, and its highest peaks are placements that collide with them (on ntd106c the true
// shift came 9th of the grid maxima, on ccdc1979688 17th, on ntd51a 41st).
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/coefficients.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/synthetic_pass.hpp"
#include "translation/map_peaks.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::translation_map_measured_test {
namespace {

using namespace test;
using namespace test::translation;

struct Case {
    const char* folder;
    const char* code;
    const char* core;  // the published ring the fragment is cut around (with its first shell)
};

std::map<std::string, std::vector<std::string>> reference_words(const std::string& path) {
    std::map<std::string, std::vector<std::string>> ref;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string tag, v;
        w >> tag;
        while (w >> v) ref[tag].push_back(v);
    }
    return ref;
}

std::string rest_of(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}


class TranslationMapMeasured : public ::testing::TestWithParam<Case> {};

TEST_P(TranslationMapMeasured, PeaksAsTheSecondComputationHasThemAndTheTrueShiftFirst) {
    const Case& c = GetParam();
    const fs::path data = require_shared_data();
    if (data.empty()) return;
    const fs::path folder = data / c.folder;
    reset_process_state();
    TempWorkDir dir;
    const std::optional<std::string> report =
        run_python_reference(test_script("orientation/fragment_models.py"), {folder.string(), "atmod", c.core, "1"});
    if (!report) return;
    write_file("fragment.txt", *report);
    if (!run_python_reference(test_script("translation/translation_figures.py"),
                              {"pass", folder.string(), ".", "fragment.txt"})) {
        return;
    }
    auto ref = reference_words("reference.txt");
    ASSERT_EQ(ref["TRUE"].size(), 3u);
    const std::array<double, 3> t0 = {std::stod(ref["TRUE"][0]), std::stod(ref["TRUE"][1]), std::stod(ref["TRUE"][2])};

    auto [obs, sf2, sf2p, maxhkl, p1] = read_pass_input("observed.txt", "p1model.txt");
    ASSERT_GT(obs.size(), 1000u);

    PiekRecord peaks;
    Vec3i NPP;
    const fs::path map_file = fs::current_path() / "map.txt";
    std::string statistics;
    new_kimbra_run();
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process(c.code, rest_of(ref["CELL"]), rest_of(ref["SPGR"]), rest_of(ref["FORMUL"]),
                                    rest_of(ref["Z"]), true);
        store_reflections(obs);
        float smax = 0.0f;
        for (const Observed& o : obs) {
            float st = 0.0f, st2 = 0.0f;
            HKLSTL(o.hkl, st, st2);
            smax = std::max(smax, st);
        }
        pass_controls(std::stof(ref["PSQ"][0]), smax, maxhkl);
        write_fragment_items(items_from_p1(obs, sf2, sf2p, p1));
        KimbraRun& run = kimbra_run();
        entry_KIMBIN(run);
        (void)entry_COTRA1(run);
        // the transform and peak search of D3FOUR, the map kept
        const FourierMap map = entry_translation_map_transform(run);
        std::ofstream out(map_file);
        out << map.NX() << " " << map.NY() << " " << map.NZ() << "\n";
        for (int iy = 1; iy <= map.NY(); ++iy)
            for (int ix = 1; ix <= map.NX(); ++ix)
                for (int iz = 1; iz <= map.NZ(); ++iz) out << map.RHO(iz, ix, iy) << "\n";
        entry_SEART(run);
        RDCRYS(SYSTA.IFILE(unit::kCrystalData));
        peaks = run.PIEK;
        for (int i = 1; i <= 3; ++i) NPP(i) = FFTDA.NPP(i);
    });
    ASSERT_EQ(r.status, 0) << joined_lines(r.lis1);
    ASSERT_EQ(kimbra_run().COTRA.IORG, 1) << "the doubled shift of these classes";
    ASSERT_GE(peaks.NPK, 1);

    // the closing statistics: the fragment's normalised intensity has the mean the coefficient
    // expects, so that the coefficients have mean 0
    float es2 = -1.0f, mean_c = -1.0f;
    for (const std::string& l : r.lis2) {
        if (l.rfind(" ES**2", 0) == 0) std::sscanf(l.c_str() + 6, "%*f %f", &es2);
        if (l.rfind(" EO2-IMV-OR", 0) == 0) std::sscanf(l.c_str() + 11, "%*f %f", &mean_c);
    }
    EXPECT_NEAR(es2, 1.0f, 0.1f) << "observed <Es**2>";
    EXPECT_NEAR(mean_c, 0.0f, 0.1f) << "observed mean coefficient";

    // the map beside the second computation on the same grid
    const std::optional<std::string> cmp =
        run_python_reference(test_script("translation/translation_figures.py"), {"compare", ".", map_file.string()});
    ASSERT_TRUE(cmp);
    double corr = 0.0, at_true = 0.0;
    int theirs_rank = 0;
    read_tagged_lines(*cmp, [&](const std::string& tag, std::istringstream& in, const std::string&) {
        if (tag == "CORR") in >> corr;
        if (tag == "TRUE") in >> at_true >> theirs_rank;
    });

    // the true shift, doubled in the map (the origin shifts, halves of the edges, vanish there)
    int rank = 0;
    for (int k = 1; k <= peaks.NPK && rank == 0; ++k) {
        bool near = true;
        for (int i = 1; i <= 3; ++i) {
            const double X = 2.0 * t0[static_cast<std::size_t>(i - 1)] - std::floor(2.0 * t0[static_cast<std::size_t>(i - 1)]);
            near = near && std::fabs(circle_delta(peaks.SH(i, k), X)) <= 1.0 / NPP(i);
        }
        if (near) rank = k;
    }
    std::printf("\n  %s: <Es**2> %.4f, mean coefficient %.4f; map beside the second computation: correlation %.7f; "
                "the true shift is peak %d of %d (second computation: %.4f of its highest grid value, rank %d of its grid "
                "maxima)\n",
                c.folder, es2, mean_c, corr, rank, peaks.NPK, at_true, theirs_rank);
    EXPECT_GE(corr, 0.9999) << "the map against the second computation";
    // the map samples the function at about half the data's resolution, and a peak between its
    // points loses up to a tenth of its height: the true shift among the first two
    EXPECT_GE(rank, 1) << "the true shift is a peak of the map";
    EXPECT_LE(rank, 2) << "the true shift is one of the highest peaks";
}

INSTANTIATE_TEST_SUITE_P(
    SharedStructures, TranslationMapMeasured,
    ::testing::Values(Case{"ntd106c-p-1", "NTD106", "C9,C10,C11,C12,C13,C14"},
                      Case{"ccdc1979688-p21212", "CCDC19", "C3,C4,C5,C10,C11,C12"},
                      Case{"ntd51a-p21c", "NTD51A", "C3,C4,C5,C6,C7,C8"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string n = info.param.folder;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
}  // namespace tormex::translation_map_measured_test

// The translation function beside cctbx's (translation_search.fast_nv1995, the fast translation
// function of Navaza and Vernoslova) on two published structures: a fragment of the published
// model in its true orientation, calculated data of the whole structure, and the same P1 model
// structure factors and amplitudes for both programs (the script says how they are made). Our
// coefficients and map run as a pass runs them, from the fragment's items (the expanded column made from the
// P1 model structure factors) on.
//
// The two functions are not the same function: ours sums symmetry-copy pairs weighted by the
// normalised intensity less its expected share, cctbx's is the correlation of observed and
// calculated intensities. The test prints where each puts the true shift and its highest peak,
// and asserts what must hold of ours: the true shift is a peak of our map (within one grid step;
// the origin shifts of both groups are halves of the edges, which the map's doubled shift
// absorbs), and where cctbx's highest peak is the true shift it is among our peaks too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "runtime/process_state.hpp"
#include "translation/coefficients.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/synthetic_pass.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_test_support.hpp"
#include "kimbra_run_support.hpp"

namespace fs = std::filesystem;

namespace tormex::translation_function_crosscheck_test {
namespace {

using namespace test;
using namespace test::translation;

struct Structure {
    const char* folder;
    const char* code;
    const char* fragment;  // site labels of the published model
};

struct Reference {
    std::string cell, spgr, formula, z;
    float PSQ = 0.0f;
    int atoms = 0, sites = 0;
    std::array<double, 3> t0{};
    std::array<int, 3> grid{};
    std::vector<std::array<double, 4>> peaks;  // x, y, z, height
};

Reference read_reference(const std::string& report) {
    Reference r;
    read_tagged_lines(report, [&](const std::string& tag, std::istringstream& in, const std::string& line) {
        const std::string rest = line.size() > tag.size() + 1 ? line.substr(tag.size() + 1) : "";
        if (tag == "CELL") r.cell = rest;
        if (tag == "SPGR") r.spgr = rest;
        if (tag == "FORMUL") r.formula = rest;
        if (tag == "Z") r.z = rest;
        if (tag == "PSQ") in >> r.PSQ;
        if (tag == "ATOMS") in >> r.atoms >> r.sites;
        if (tag == "TRUE") in >> r.t0[0] >> r.t0[1] >> r.t0[2];
        if (tag == "GRID") in >> r.grid[0] >> r.grid[1] >> r.grid[2];
        if (tag == "PEAK") {
            std::array<double, 4> p{};
            in >> p[0] >> p[1] >> p[2] >> p[3];
            r.peaks.push_back(p);
        }
    });
    return r;
}


// Rank (from 1) of the first peak within one grid step of X on every axis, 0 when none.
int rank_of(const PiekRecord& p, const std::array<double, 3>& X, const Vec3i& NPP) {
    for (int k = 1; k <= p.NPK; ++k) {
        bool near = true;
        for (int i = 1; i <= 3; ++i) near = near && std::fabs(circle_delta(p.SH(i, k), X[static_cast<std::size_t>(i - 1)])) <= 1.0 / NPP(i);
        if (near) return k;
    }
    return 0;
}

std::array<double, 3> doubled(const std::array<double, 3>& t) {
    std::array<double, 3> X{};
    for (int i = 0; i < 3; ++i) X[static_cast<std::size_t>(i)] = 2.0 * t[static_cast<std::size_t>(i)] - std::floor(2.0 * t[static_cast<std::size_t>(i)]);
    return X;
}

TEST(TranslationFunctionCrosscheck, TrueShiftAndTheHighestPeaksBesideCctbx) {
    const fs::path data = require_shared_data();
    if (data.empty()) return;
    const Structure structures[] = {
        {"ntd106c-p-1", "NTD106", "C9,C10,C11,C12,C13,C14,O3,O4,C17,C18"},
        {"ccdc1979688-p21212", "CCDC79", "C3,C4,C5,C10,C11,C12,C13,C2,C6,C9,O4,O6"},
        {"ccdc1979688-p21212", "CCDC79", "C1,O1,C2,O2,C3,O3,C4,O4,O5,C5,O6,C6,O7,C7,O8,C8,O9,C9,C10,C11,C12,C13"},
    };
    std::printf("\n  %-19s %-7s %-24s %-14s %-22s %-24s %-12s %-12s\n", "structure", "atoms", "true shift t0",
                "ours: rank", "ours: top (2t)", "cctbx top t (CC)", "cctbx: true", "cctbx top in ours");
    for (const Structure& s : structures) {
        SCOPED_TRACE(s.folder);
        reset_process_state();
        new_kimbra_run();
        TempWorkDir dir;
        const std::optional<std::string> report =
            run_python_reference(test_script("translation/translation_function_crosscheck.py"),
                                 {(data / s.folder).string(), ".", s.fragment, "0.9"});
        if (!report) return;
        const Reference ref = read_reference(*report);
        ASSERT_FALSE(ref.peaks.empty());

        auto [obs, sf2, sf2p, maxhkl, p1] = read_pass_input("observed.txt", "p1model.txt");
        float smax = 0.0f;
        ASSERT_GT(obs.size(), 1000u);

        int32_t accepted = 0;
        PiekRecord peaks;
        Vec3i NPP;
        const BodyRun r = run_body([&] {
            run_crystal_data_in_process(s.code, ref.cell, ref.spgr, ref.formula, ref.z, true);
            store_reflections(obs);
            for (const Observed& o : obs) {
                float st = 0.0f, st2 = 0.0f;
                HKLSTL(o.hkl, st, st2);
                smax = std::max(smax, st);
            }
            pass_controls(ref.PSQ, smax, maxhkl);
            write_fragment_items(items_from_p1(obs, sf2, sf2p, p1));
            entry_KIMBIN(kimbra_run());
            accepted = entry_COTRA1(kimbra_run());
            entry_D3FOUR(kimbra_run());
            peaks = kimbra_run().PIEK;
            for (int i = 1; i <= 3; ++i) NPP(i) = FFTDA.NPP(i);
        });
        ASSERT_EQ(r.status, 0) << joined_lines(r.lis1);
        EXPECT_EQ(kimbra_run().COTRA.IORG, 1);
        EXPECT_EQ(accepted, static_cast<int32_t>(obs.size()));
        ASSERT_GE(peaks.NPK, 1);

        // Every shift appears doubled in our map; the origin shifts (halves) vanish with it.
        const std::array<double, 3> X_true = doubled(ref.t0);
        const int ours_true = rank_of(peaks, X_true, NPP);
        const std::array<double, 3> t_c = {ref.peaks[0][0], ref.peaks[0][1], ref.peaks[0][2]};
        const std::array<double, 3> X_c = doubled(t_c);
        bool cctbx_true = true;
        for (int i = 0; i < 3; ++i) cctbx_true = cctbx_true && std::fabs(circle_delta(X_c[static_cast<std::size_t>(i)], X_true[static_cast<std::size_t>(i)])) <= 2.0 / ref.grid[static_cast<std::size_t>(i)];
        int cctbx_rank_true = 0;
        for (std::size_t p = 0; p < ref.peaks.size() && cctbx_rank_true == 0; ++p) {
            const std::array<double, 3> X = doubled({ref.peaks[p][0], ref.peaks[p][1], ref.peaks[p][2]});
            bool near = true;
            for (int i = 0; i < 3; ++i) near = near && std::fabs(circle_delta(X[static_cast<std::size_t>(i)], X_true[static_cast<std::size_t>(i)])) <= 2.0 / ref.grid[static_cast<std::size_t>(i)];
            if (near) cctbx_rank_true = static_cast<int>(p) + 1;
        }
        const int ours_of_cctbx_top = rank_of(peaks, X_c, NPP);

        char row[400];
        std::snprintf(row, sizeof row,
                      "  %-19s %2d/%-4d (%6.3f %6.3f %6.3f)  %2d of %-2d      (%5.3f %5.3f %5.3f) %4.0f  "
                      "(%5.3f %5.3f %5.3f) %5.3f  %-12s %s",
                      s.folder, ref.atoms, ref.sites, ref.t0[0], ref.t0[1], ref.t0[2], ours_true, peaks.NPK,
                      peaks.SH(1, 1), peaks.SH(2, 1), peaks.SH(3, 1), peaks.RHO(1), t_c[0], t_c[1], t_c[2],
                      ref.peaks[0][3],
                      cctbx_rank_true > 0 ? ("rank " + std::to_string(cctbx_rank_true)).c_str() : "not in 10",
                      ours_of_cctbx_top > 0 ? ("our peak " + std::to_string(ours_of_cctbx_top)).c_str() : "none");
        std::printf("%s\n", row);

        EXPECT_GT(ours_true, 0) << "the true shift is no peak of our map";
        if (cctbx_true) {
            EXPECT_GT(ours_of_cctbx_top, 0) << "cctbx's highest peak, the true shift, is none of ours";
        }
    }
}

}  // namespace
}  // namespace tormex::translation_function_crosscheck_test

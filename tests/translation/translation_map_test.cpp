// The three-dimensional translation map: the grid rule of FFTRIN with its resets, and D3FOUR on
// coefficient files of a known map: the peak where the coefficients put it, the map cell and its
// centring for 4/mmm, the map the run's own whatever the process holds, the files gone, a missing
// coefficient file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "fourier/fourier_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "translation/coefficients.hpp"
#include "translation/fragment_input.hpp"
#include "translation/map_peaks.hpp"
#include "translation/model_factors.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/translation_map.hpp"
#include "translation/front_run_support.hpp"
#include "translation/synthetic_structure.hpp"
#include "translation/translation_test_support.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::translation_map_test {
namespace {

using namespace test;
using namespace test::translation;

std::string spacing(const char* f) { return std::string(" The GRID spacing is approximately ") + f + " Angstrom"; }

TEST(TranslationMap, GridRuleWithItsResets) {
    struct Row {
        const char* what;
        FArray<float, 3> CELL;
        Vec3i MH;
        std::vector<std::string> spacings;
        Vec3i NPP, MHout;
        int nx_resets, point_resets, maxhkl_resets;
    };
    const Row rows[] = {
        {"10 x 12 x 14, no reset", {10, 12, 14}, {10, 12, 14}, {spacing("0.409")}, {24, 27, 30}, {10, 12, 14}, 0, 0, 0},
        {"100 x 100 x 100: two resets for the peak search, three of the limits",
         {100, 100, 100}, {60, 60, 60}, {spacing("0.738"), spacing("0.967"), spacing("1.085")}, {96, 96, 96},
         {47, 47, 47}, 0, 2, 3},
        {"150 x 20 x 30: two NX resets, two for the peak search",
         {150, 20, 30}, {130, 20, 25},
         {spacing("0.429"), spacing("0.472"), spacing("0.617"), spacing("0.710"), spacing("0.756")},
         {200, 27, 40}, {99, 12, 19}, 2, 2, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempWorkDir dir;
        fresh_translation_run();
        Vec3i MH = r.MH, NPP;
        translation_grid(r.CELL, kTranslationSectionBound, MH, NPP);
        EXPECT_EQ(NPP, r.NPP);
        EXPECT_EQ(MH, r.MHout);
        const Lines lis2 = listing_lines("lis2");
        std::vector<std::string> spacings;
        for (const std::string& l : lis2)
            if (l.rfind(" The GRID spacing", 0) == 0) spacings.push_back(l);
        EXPECT_EQ(spacings, r.spacings);
        EXPECT_EQ(count_line(lis2, " NX GREATER THAN 250 (SEE SUBR. -OUTPUT-). RESET."), r.nx_resets);
        EXPECT_EQ(count_line(lis2, " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET."), 2 * r.point_resets);
        EXPECT_EQ(count_line(listing_lines("lis1"), " TOO MANY GRID POINTS FOR PEAK SEARCH. RESET."), r.point_resets);
        EXPECT_EQ(count_line(lis2, " Reset MAXHKL:"), r.maxhkl_resets);
        EXPECT_EQ(std::count_if(lis2.begin(), lis2.end(),
                                [](const std::string& l) { return l.rfind(" Maximum indices allowed", 0) == 0; }),
                  r.maxhkl_resets + 1);
        const std::string grid = " Number of grid points    Nx:" + edit_I(r.NPP(1), 4) + "   Ny:" + edit_I(r.NPP(2), 4) +
                                 "   Nz:" + edit_I(r.NPP(3), 4);
        std::string last_grid;
        for (const std::string& l : lis2)
            if (l.rfind(" Number of grid points", 0) == 0) last_grid = l;
        EXPECT_EQ(last_grid, grid);
    }
}

// The coefficients of point maxima at the given positions (amplitude 1 each, on the stored half,
// indices up to MH); `keep` chooses the indices written.
void point_coefficients(const std::vector<FArray<double, 3>>& at, const Vec3i& MH,
                        bool (*keep)(int, int, int) = nullptr) {
    open_coefficient_file();
    for (int h = 0; h <= MH(1); ++h)
        for (int k = -MH(2); k <= MH(2); ++k)
            for (int l = -MH(3); l <= MH(3); ++l) {
                if (!(h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0))))) continue;
                if (keep != nullptr && !keep(h, k, l)) continue;
                double re = 0.0, im = 0.0;
                for (const auto& x : at) {
                    const double t = 2.0 * M_PI * (h * x(1) + k * x(2) + l * x(3));
                    re += std::cos(t);
                    im += std::sin(t);
                }
                double phi = std::atan2(im, re) * 180.0 / M_PI;
                if (phi < 0.0) phi += 360.0;
                append_coefficient(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l),
                                   static_cast<float>(std::hypot(re, im)), static_cast<float>(phi));
            }
    close_coefficient_file();
}

void map_cell(float a, float b, float c, const Vec3i& MH) {
    const float cell[6] = {a, b, c, 90, 90, 90};
    for (int i = 1; i <= 6; ++i) kimbra_run().COTRA.CELLN(i) = cell[i - 1];
    for (int i = 1; i <= 3; ++i) kimbra_run().COTRA.coefficient_limits(i) = MH(i);
}

// A single maximum at X0: the highest peak of kimbra_run().PIEK stands there within a fraction of a grid step.
// The map cell (not the crystal's) fixes the grid.
TEST(TranslationMap, PeakWhereTheCoefficientsPutIt) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    const FArray<double, 3> X0 = {0.3, 0.15, 0.65};
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
        map_cell(5.0f, 6.0f, 7.0f, {4, 5, 6});
        point_coefficients({X0}, {4, 5, 6});
        entry_D3FOUR(kimbra_run());
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.lis2, spacing("0.450")));
    EXPECT_TRUE(has_line(r.lis1, " FFT PEAK SEARCH FOR KIMBRA === VERSION JUN 1987"));
    ASSERT_GE(kimbra_run().PIEK.NPK, 1);
    // The paraboloid of one curvature places the top of the sharp maximum within a quarter step.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(circle_delta(kimbra_run().PIEK.SH(i, 1), X0(i)), 0.0, 0.25 / FFTDA.NPP(i)) << i;
    EXPECT_FLOAT_EQ(kimbra_run().PIEK.RHO(kimbra_run().PIEK.NPK + 1), -9999.0f);
    EXPECT_EQ(kimbra_run().SEARTA.NSIZE, 50);
}

// The class 4/mmm: the map repeats by (1/2, 1/2, 0) and the peak search keeps one of each pair;
// in another class both stay.
TEST(TranslationMap, CentringOfTheTetragonalMapCell) {
    const FArray<double, 3> X0 = {0.2, 0.1, 0.3}, X1 = {0.7, 0.6, 0.3};
    const auto even = [](int h, int k, int) { return (h + k) % 2 == 0; };
    struct Case {
        const char* spgr;
        const char* cell;
        int32_t ILAUE;
        bool pair_kept;
    };
    const Case cases[] = {{"P 41 21 2", "10 10 14 90 90 90", 5, false}, {"P 21 21 21", "10 11 14 90 90 90", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spgr);
        reset_process_state();
        new_kimbra_run();
        TempWorkDir dir;
        const BodyRun r = run_body([&] {
            run_crystal_data_in_process("TEST", c.cell, c.spgr, "C 8", "8", true);
            ASSERT_EQ(CRYSA.ILAUE, c.ILAUE);
            map_cell(6.0f, 6.0f, 7.0f, {4, 4, 5});
            point_coefficients({X0}, {4, 4, 5}, even);
            entry_D3FOUR(kimbra_run());
        });
        ASSERT_EQ(r.status, 0);
        ASSERT_GE(kimbra_run().PIEK.NPK, 1);
        const auto at = [&](int p, const FArray<double, 3>& X) {
            for (int i = 1; i <= 3; ++i)
                if (std::fabs(circle_delta(kimbra_run().PIEK.SH(i, p), X(i))) > 0.02) return false;
            return true;
        };
        EXPECT_TRUE(at(1, X0) || at(1, X1));
        bool partner = false;
        for (int p = 2; p <= kimbra_run().PIEK.NPK; ++p) partner = partner || at(p, at(1, X0) ? X1 : X0);
        EXPECT_EQ(partner, c.pair_kept);
    }
}

// The map is the run's own, whatever the process holds: the crystal data of a group with
// translations (the map is made in the P1 map cell, one peak for one point) and the words of a
// Fourier map on a half grid (a translation map is whole, scaled as one, its peak in a section that
// a half map does not store). The peaks are the same as with the words of a translation map; the
// process keeps its crystal data and half-map flag, the hand-over sets the map type 5; the map,
// work and coefficient files are gone, also when a map and a work file of an earlier run stood
// there.
TEST(TranslationMap, TheMapIsTheRunsWhateverTheProcessHolds) {
    const FArray<double, 3> X0 = {0.1, 0.7, 0.3};
    struct Case {
        const char* what;
        int32_t IMAP, IHALF;
    };
    const Case cases[] = {{"the words of a translation map", kMapTranslation, 0},
                          {"the words of a Fourier map on a half grid", kMapFourier, -1}};
    std::vector<std::vector<float>> peaks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        new_kimbra_run();
        TempWorkDir dir;
        CrysaRecord before;
        CrysbRecord before_b;
        const BodyRun r = run_body([&] {
            run_crystal_data_in_process("TEST", "10 10 14 90 90 90", "P 41 21 2", "C 8", "8", true);
            SYSTA.kstat(StatusWord::IMAP) = c.IMAP;
            SYSTA.key(KeyWord::IHALF) = c.IHALF;
            before = CRYSA;
            before_b = CRYSB;
            write_file("fmapt", "an earlier map\n");
            write_file("binbig", "an earlier work file\n");
            map_cell(6.0f, 6.0f, 7.0f, {3, 3, 4});
            point_coefficients({X0}, {3, 3, 4});
            entry_D3FOUR(kimbra_run());
        });
        ASSERT_EQ(r.status, 0);
        const PiekRecord& p = kimbra_run().PIEK;
        ASSERT_EQ(p.NPK, 1);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(circle_delta(p.SH(i, 1), X0(i)), 0.0, 0.25 / FFTDA.NPP(i)) << i;
        peaks.push_back({p.SH(1, 1), p.SH(2, 1), p.SH(3, 1), p.RHO(1)});

        const CrysaRecord& a = CRYSA;
        EXPECT_EQ(a.CELL, before.CELL);
        EXPECT_EQ(a.RCELL, before.RCELL);
        EXPECT_EQ(a.VOLUM, before.VOLUM);
        EXPECT_EQ(a.NSYMM, before.NSYMM);
        EXPECT_EQ(a.NLATT, before.NLATT);
        EXPECT_EQ(a.IMULT, before.IMULT);
        EXPECT_EQ(a.ICENT, before.ICENT);
        EXPECT_EQ(a.ILAUE, before.ILAUE);
        EXPECT_EQ(a.ISYST, before.ISYST);
        EXPECT_EQ(a.ILATT, before.ILATT);
        EXPECT_EQ(a.IRSYMM, before.IRSYMM);
        EXPECT_EQ(a.TSYMM, before.TSYMM);
        EXPECT_EQ(a.TLATT, before.TLATT);
        EXPECT_EQ(a.RRMAT, before.RRMAT);
        EXPECT_EQ(a.FRAC2C, before.FRAC2C);
        EXPECT_EQ(CRYSB.SPGR.view(), before_b.SPGR.view());
        EXPECT_EQ(SYSTA.kstat(StatusWord::IMAP), kMapTranslation);
        EXPECT_EQ(SYSTA.key(KeyWord::IHALF), c.IHALF);
        EXPECT_FALSE(file_exists("fmapt"));
        EXPECT_FALSE(file_exists("binbig"));
        EXPECT_FALSE(file_exists("binfft"));
    }
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0], peaks[1]);
}

// Without BINFFT the item-file reader stops the run before the work and map files are opened.
TEST(TranslationMap, MissingCoefficientFileEndsTheRun) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
        map_cell(5.0f, 6.0f, 7.0f, {4, 5, 6});
        entry_D3FOUR(kimbra_run());
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(any_holds(r.lis1, "Binary input file BINFFT not found"));
    EXPECT_FALSE(file_exists("fmapt"));
    EXPECT_FALSE(file_exists("binbig"));
}

// The whole 3-D path on synthetic data: a ring fragment placed at t0 among other atoms, its
// calculated amplitudes as the observed data, then the pass as the translation search runs it
// (fragment input, structure factors per rotation, symmetry set-up, coefficients, map and peaks).
// In both groups every index difference is even and halved, so the map shows the shift at 2 t0;
// the highest peak lies within one grid step (0.05) of it.
TEST(TranslationWholePath, TopPeakAtTwiceTheShift) {
    struct Case {
        const char* spgr;
        const char* cell;
        Point t0;
        unsigned seed;
    };
    const Case cases[] = {
        {"P 21/C", "10.1 11.2 12.3 90 101.5 90", {0.23, 0.11, 0.37}, 11},
        {"P 21 21 21", "8.9 10.4 12.6 90 90 90", {0.31, 0.17, 0.42}, 5},
    };
    std::printf("\n  %-11s %-20s %-20s %-26s %8s %8s\n", "group", "t0", "2 t0 (map)", "top peak", "height",
                "next");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spgr);
        FrontSetup s;
        s.spgr = c.spgr;
        s.cell = c.cell;
        s.formula = "C 12 O 8";
        s.z = "4";
        s.scale = 1.0f;
        s.bov = 0.0f;
        s.stlmax = 0.5f;
        for (float& h : s.hklmax) h = 99.0f;
        int32_t accepted = 0;
        PiekRecord peaks;
        const FrontRun r = run_front(s, [&] {
            const std::vector<SiteAtom> fragment = ring_fragment();
            const std::vector<SiteAtom> asym = synthetic_structure(fragment, c.t0, 6, 6, c.seed);
            write_file("atoms", fragment_atoms_file(fragment, orient_header(1, 1)));
            entry_FCALIN(kimbra_run(), 1, 0);
            observed_from_structure(asym, s.stlmax);
            entry_FCALCX(kimbra_run());
            entry_KIMBIN(kimbra_run());
            accepted = entry_COTRA1(kimbra_run());
            entry_D3FOUR(kimbra_run());
            peaks = kimbra_run().PIEK;
        });
        ASSERT_EQ(r.status, 0) << joined(r.lis1);
        EXPECT_GT(accepted, 500);
        ASSERT_GE(peaks.NPK, 2);
        double expected[3];
        for (int i = 0; i < 3; ++i) {
            expected[i] = 2.0 * c.t0[static_cast<std::size_t>(i)];
            expected[i] -= std::floor(expected[i]);
        }
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(circle_delta(peaks.SH(i, 1), expected[i - 1]), 0.0, 0.05) << i;
        std::printf("  %-11s (%5.3f %5.3f %5.3f)  (%5.3f %5.3f %5.3f)  (%6.4f %6.4f %6.4f)  %8.0f %8.0f\n", c.spgr,
                    c.t0[0], c.t0[1], c.t0[2], expected[0], expected[1], expected[2], peaks.SH(1, 1), peaks.SH(2, 1),
                    peaks.SH(3, 1), peaks.RHO(1), peaks.RHO(2));
    }
}

}  // namespace
}  // namespace tormex::translation_map_test

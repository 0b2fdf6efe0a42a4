// The three-dimensional translation map: the grid rule of FFTRIN with its resets, and D3FOUR on
// coefficient files of a known map: the peak where the coefficients put it, the map cell and its
// centring for 4/mmm, the crystal data restored, the files gone, a missing coefficient file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "fourier/fourier_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "translation/map_peaks.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_test_support.hpp"

namespace tormex {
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
    for (int i = 1; i <= 6; ++i) COTRA.CELLN(i) = cell[i - 1];
    for (int i = 1; i <= 3; ++i) COTRA.MAXHKL(i) = MH(i);
}

// A single maximum at X0: the highest peak of PIEK stands there within a fraction of a grid step.
// The map cell (not the crystal's) fixes the grid.
TEST(TranslationMap, PeakWhereTheCoefficientsPutIt) {
    reset_process_state();
    TempWorkDir dir;
    const FArray<double, 3> X0 = {0.3, 0.15, 0.65};
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
        map_cell(5.0f, 6.0f, 7.0f, {4, 5, 6});
        point_coefficients({X0}, {4, 5, 6});
        D3FOUR();
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.lis2, spacing("0.450")));
    EXPECT_TRUE(has_line(r.lis1, " FFT PEAK SEARCH FOR KIMBRA === VERSION JUN 1987"));
    ASSERT_GE(PIEK.NPK, 1);
    // The paraboloid of one curvature places the top of the sharp maximum within a quarter step.
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(circle_delta(PIEK.SH(i, 1), X0(i)), 0.0, 0.25 / FFTDA.NPP(i)) << i;
    EXPECT_FLOAT_EQ(PIEK.RHO(PIEK.NPK + 1), -9999.0f);
    EXPECT_EQ(XDATX.NAT, 50);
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
        TempWorkDir dir;
        const BodyRun r = run_body([&] {
            run_crystal_data_in_process("TEST", c.cell, c.spgr, "C 8", "8", true);
            ASSERT_EQ(CRYSA.ILAUE, c.ILAUE);
            map_cell(6.0f, 6.0f, 7.0f, {4, 4, 5});
            point_coefficients({X0}, {4, 4, 5}, even);
            D3FOUR();
        });
        ASSERT_EQ(r.status, 0);
        ASSERT_GE(PIEK.NPK, 1);
        const auto at = [&](int p, const FArray<double, 3>& X) {
            for (int i = 1; i <= 3; ++i)
                if (std::fabs(circle_delta(PIEK.SH(i, p), X(i))) > 0.02) return false;
            return true;
        };
        EXPECT_TRUE(at(1, X0) || at(1, X1));
        bool partner = false;
        for (int p = 2; p <= PIEK.NPK; ++p) partner = partner || at(p, at(1, X0) ? X1 : X0);
        EXPECT_EQ(partner, c.pair_kept);
    }
}

// The crystal's data come back whole; the map type stays 5, the half-map flag 0; the map, work
// and coefficient files are gone, also when a map and a work file of an earlier run stood there.
TEST(TranslationMap, CrystalDataRestoredAndFilesGone) {
    reset_process_state();
    TempWorkDir dir;
    CrysaRecord before;
    CrysbRecord before_b;
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process("TEST", "10 10 14 90 90 90", "P 41 21 2", "C 8", "8", true);
        before = CRYSA;
        before_b = CRYSB;
        write_file("fmapt", "an earlier map\n");
        write_file("binbig", "an earlier work file\n");
        map_cell(6.0f, 6.0f, 7.0f, {3, 3, 4});
        point_coefficients({{0.1, 0.2, 0.3}}, {3, 3, 4});
        D3FOUR();
    });
    ASSERT_EQ(r.status, 0);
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
    for (int L = 1; L <= a.NLATT; ++L)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(a.TLATT(i, L), before.TLATT(i, L));
    EXPECT_EQ(a.RRMAT, before.RRMAT);
    EXPECT_EQ(a.FRAC2C, before.FRAC2C);
    EXPECT_EQ(CRYSB.SPGR.view(), before_b.SPGR.view());
    EXPECT_EQ(SYSTA.kstat(StatusWord::IMAP), 5);
    EXPECT_EQ(SYSTA.key(KeyWord::IHALF), 0);
    EXPECT_FALSE(file_exists("fmapt"));
    EXPECT_FALSE(file_exists("binbig"));
    EXPECT_FALSE(file_exists("binfft"));
}

// Without BINFFT the item-file reader stops the run before the work and map files are opened.
TEST(TranslationMap, MissingCoefficientFileEndsTheRun) {
    reset_process_state();
    TempWorkDir dir;
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
        map_cell(5.0f, 6.0f, 7.0f, {4, 5, 6});
        D3FOUR();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(any_holds(r.lis1, "Binary input file BINFFT not found"));
    EXPECT_FALSE(file_exists("fmapt"));
    EXPECT_FALSE(file_exists("binbig"));
}

}  // namespace
}  // namespace tormex

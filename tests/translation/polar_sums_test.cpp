// The translation function of a polar space group: the grid of the search axes, the three-point
// parabola, the line and plane sums against a direct sum in double precision, the peak search of
// both with its edge cases, the selection of the trigonal class, the map prints, the hand-over to
// kimbra_run().PIEK, a damaged scan file, and whole passes on synthetic data in polar groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/units.hpp"
#include "translation/coefficients.hpp"
#include "translation/fragment_input.hpp"
#include "translation/front_run_support.hpp"
#include "translation/model_factors.hpp"
#include "translation/polar_sums.hpp"
#include "translation/shift_screening.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/synthetic_structure.hpp"
#include "translation/translation_test_support.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::polar_sums_test {
namespace {

using namespace test;
using namespace test::translation;

void set_cell(float a, float b, float c, float al, float be, float ga) {
    const float cell[6] = {a, b, c, al, be, ga};
    for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = cell[i - 1];
    CELLRR(CRYSA.CELL, CRYSA.RRMAT);
}

// The search geometry the coefficient step leaves for a polar code.
void set_search(int32_t IPOLA) {
    CRYSA.IPOLA = IPOLA;
    Vec3i M3D = {10, 10, 10};
    Mat33i INDX;
    kimbra_run().COTRA.IDIMF = search_dimension(IPOLA, M3D, INDX);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) kimbra_run().COTRA.INDX(i, j) = INDX(i, j);
}

std::unique_ptr<PolarSumWork> work_with_table() {
    auto W = std::make_unique<PolarSumWork>();
    SICOT(W->SICO, kPolarSineTable);
    return W;
}

// SCRA15 as the coefficient step leaves it: the records, the end record (unless left out), rewound.
void write_scan_file(const std::vector<ScanRecord>& recs, bool plane, bool end = true) {
    const int32_t unit = SYSTA.IFILE(unit::kScra15);
    int32_t KINQ = 0;
    FILINQ(unit, "SCRA15", Form::Unformatted, Access::Scratch, KINQ);
    const auto put = [](std::string& s, auto v) {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        s.append(b, sizeof v);
    };
    const auto write = [&](const ScanRecord& r) {
        std::string s;
        put(s, static_cast<int32_t>(r.IH));
        if (plane) put(s, static_cast<int32_t>(r.IK));
        put(s, r.A);
        put(s, r.B);
        Units::instance().write_record(unit, s);
    };
    for (const ScanRecord& r : recs) write(r);
    if (end) write({999, 0, 0.0f, 0.0f});
    Units::instance().rewind(unit);
}

// The coefficients of point maxima of the given weights at the given positions (u, v): indices
// -M..M along each searched axis (the origin term left out); a line takes u alone.
struct Spot {
    double u, v, w;
};
std::vector<ScanRecord> spot_coefficients(const std::vector<Spot>& spots, int M, bool plane) {
    std::vector<ScanRecord> v;
    for (int h = -M; h <= M; ++h)
        for (int k = plane ? -M : 0; k <= (plane ? M : 0); ++k) {
            if (h == 0 && k == 0) continue;
            double A = 0.0, B = 0.0;
            for (const Spot& s : spots) {
                const double t = 2.0 * M_PI * (h * s.u + k * s.v);
                A += s.w * std::cos(t);
                B += s.w * std::sin(t);
            }
            v.push_back({h, k, static_cast<float>(A), static_cast<float>(B)});
        }
    return v;
}

Lines trimmed(Lines v) {
    for (std::string& l : v) l = rtrim(l);
    return v;
}

// The quantised position of grid point I of n: a thousandth of a turn.
double grid_position(int I, int n) {
    const float PA = 1000.0f / static_cast<float>(n);
    return static_cast<int>(PA * static_cast<float>(I) + 0.5f) / 1000.0;
}

TEST(PolarSums, GridOfTheSearchAxes) {
    struct Row {
        const char* what;
        int32_t IPOLA;
        float cell[6];
        float AL1, AL2, ANGLE;
        int32_t NGR1, NGR2;
        bool plane;
    };
    const Row rows[] = {
        {"line along c of 42 A: 200 points", 3, {8, 9, 42, 90, 90, 90}, 42.0f, 8.0f, 90.0f, 200, 0, false},
        {"line along c of 10 A: 47 points", 3, {8, 9, 10, 90, 90, 90}, 10.0f, 8.0f, 90.0f, 47, 0, false},
        {"line along b of 50 A: capped at 200", 5, {8, 50, 10, 90, 95, 90}, 50.0f, 10.0f, 90.0f, 200, 0, false},
        {"plane a-c of a monoclinic cell, 40.75 A: 163 points", 2, {40.75f, 9, 10, 90, 100, 90}, 40.75f, 10.0f,
         100.0f, 163, 40, true},
        {"plane b-c, b of 50 A: capped at 163", 1, {8, 50, 12, 90, 90, 90}, 50.0f, 12.0f, 90.0f, 163, 48, true},
        {"plane a-b of a hexagonal cell", 4, {10.5f, 10.5f, 9.8f, 90, 90, 120}, 10.5f, 10.5f, 120.0f, 42, 42, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        reset_process_state();
        new_kimbra_run();
        set_cell(r.cell[0], r.cell[1], r.cell[2], r.cell[3], r.cell[4], r.cell[5]);
        set_search(r.IPOLA);
        const CotraRecord& c = kimbra_run().COTRA;
        const PolarGeometry g = polar_geometry(CRYSA, c.IDIMF, c.INDX, c.CELLN);
        EXPECT_NEAR(g.AL1, r.AL1, 1e-4f);
        EXPECT_NEAR(g.AL2, r.AL2, 1e-4f);
        EXPECT_NEAR(g.ANGLE, r.ANGLE, 5e-3f);
        EXPECT_EQ(g.NGR1, r.NGR1);
        if (r.plane) {
            EXPECT_EQ(g.NGR2, r.NGR2);
        }
        EXPECT_EQ(g.plane, r.plane);
    }
}

// The set-up lines of D12FOU for the [111] code (the edges of the hexagonal map cell, 120
// degrees) and for a line; a scan file holding the end record alone
// gives a map of zeros: scale 1, no peak, nothing in kimbra_run().PIEK, the file gone.
TEST(PolarSums, SetUpListingAndAnEmptyScanFile) {
    struct Case {
        const char* what;
        int32_t IPOLA;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"code 8",
         8,
         {"", " FOURIER IS CALCULATED IN PLANE OF AXES OF", "        14.000 AND  14.000 A, ANGLE =  120.000",
          " NUMBER OF GRID POINTS IN FIRST  DIRECTION (QX):   56",
          " NUMBER OF GRID POINTS IN SECOND DIRECTION (QY):   56", " FOURIER SCALEFACTOR =     1.0000"}},
        {"line along c",
         3,
         {"", " FOURIER IS CALCULATED ALONG AXIS OF  42.000 A",
          " NUMBER OF GRID POINTS IN THIS DIRECTION (QX):  200", " FOURIER SCALEFACTOR =     1.0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        fresh_translation_run();
        set_cell(10, 10, 42, 90, 90, 90);
        set_search(c.IPOLA);
        if (c.IPOLA == 8)
            for (int i = 1; i <= 3; ++i) kimbra_run().COTRA.CELLN(i) = 14.0f;
        kimbra_run().PIEK.SH(1, 1) = 0.3f;  // left by an earlier pass
        write_scan_file({}, kimbra_run().COTRA.IDIMF == 2);
        entry_D12FOU(kimbra_run());
        const Lines lis1 = listing_lines("lis1");
        const auto first = std::find(lis1.begin(), lis1.end(), c.lines[1]);
        ASSERT_NE(first, lis1.begin());
        ASSERT_NE(first, lis1.end()) << joined(lis1);
        EXPECT_EQ(Lines(first - 1, std::min(lis1.end(), first - 1 + static_cast<long>(c.lines.size()))), c.lines);
        EXPECT_EQ(kimbra_run().PIEK.NPK, 0);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(kimbra_run().PIEK.SH(i, 1), 0.0f);
        EXPECT_FALSE(Units::instance().connected(SYSTA.IFILE(unit::kScra15)));
    }
}

TEST(PolarSums, Interpolation) {
    struct Row {
        const char* what;
        float RHO1, RHO2, RHO3;
        int32_t IX1, IGRID;
        double X, height;
        int32_t IX1out;
    };
    const Row rows[] = {
        {"10, 20, 15: a sixth of a step toward the higher side", 10, 20, 15, 4, 40, (5 + 1.0 / 6) / 40, 20.2083, 4},
        {"15, 20, 10: the mirror case", 15, 20, 10, 4, 40, (5 - 1.0 / 6) / 40, 20.2083, 6},
        {"equal neighbours: the grid point and its value", 10, 20, 10, 4, 40, 5.0 / 40, 20.0, 6},
        {"three equal values: the middle point and its value", 20, 20, 20, 4, 40, 5.0 / 40, 20.0, 6},
        {"middle equal to the higher neighbour: half a step", 0, 20, 20, 4, 40, 5.5 / 40, 22.5, 4},
        {"last grid point, higher side past the end", 10, 50, 30, 39, 40, (40 + 1.0 / 6) / 40, 50.8333, 39},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        float RHO2 = r.RHO2, X = -1.0f;
        int32_t IX1 = r.IX1;
        INTPOL(r.RHO1, RHO2, r.RHO3, IX1, r.IX1 + 2, X, r.IGRID);
        EXPECT_NEAR(X, r.X, 1e-6);
        EXPECT_NEAR(RHO2, r.height, 1e-4);
        EXPECT_EQ(IX1, r.IX1out);
    }
}

// The sums against a double-precision direct sum of A cos 2 pi (h.x) + B sin 2 pi (h.x) at the
// quantised grid positions: equal to single-precision rounding. Grid counts that do not divide
// 1000 check the quantisation. The plane's rows come back (0, 1, 0, -3, 2, -3) and give the same
// map as the records sorted by row.
TEST(PolarSums, SumsEqualADirectSum) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> index(-40, 40);
    std::uniform_real_distribution<float> coef(-5.0f, 5.0f);

    for (const int NGR1 : {47, 200}) {
        SCOPED_TRACE(NGR1);
        TempWorkDir dir;
        fresh_translation_run();
        std::vector<ScanRecord> recs;
        double size = 0.0;
        for (int n = 0; n < 80; ++n) {
            recs.push_back({index(rng), 0, coef(rng), coef(rng)});
            size += std::fabs(recs.back().A) + std::fabs(recs.back().B);
        }
        write_scan_file(recs, false);
        auto W = work_with_table();
        float SCALE = 0.0f;
        (void)D1FOUR(kimbra_units().scra15, 0, NGR1, SCALE, *W);
        for (int I = 1; I <= NGR1; ++I) {
            const double x = grid_position(I, NGR1);
            double s = 0.0;
            for (const ScanRecord& r : recs)
                s += r.A * std::cos(2.0 * M_PI * r.IH * x) + r.B * std::sin(2.0 * M_PI * r.IH * x);
            ASSERT_NEAR(W->line()(I), s, 2e-6 * size) << I;
        }
    }

    const int NGR1 = 41, NGR2 = 37;
    std::vector<ScanRecord> recs;
    double size = 0.0;
    for (const int IH : {0, 1, 0, -3, 2, -3}) {
        for (int n = 0; n < 12; ++n) {
            recs.push_back({IH, index(rng), coef(rng), coef(rng)});
            size += std::fabs(recs.back().A) + std::fabs(recs.back().B);
        }
    }
    std::vector<ScanRecord> sorted = recs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ScanRecord& a, const ScanRecord& b) { return a.IH < b.IH; });
    std::vector<std::unique_ptr<PolarSumWork>> maps;
    for (const std::vector<ScanRecord>* file : {&recs, &sorted}) {
        TempWorkDir dir;
        fresh_translation_run();
        write_scan_file(*file, true);
        maps.push_back(work_with_table());
        float SCALE = 0.0f;
        (void)D2FOUR(kimbra_units().scra15, CRYSA.ILAUE, 0, NGR1, NGR2, SCALE, *maps.back());
    }
    for (int I = 1; I <= NGR1; ++I) {
        const double u = grid_position(I, NGR1);
        for (int J = 1; J <= NGR2; ++J) {
            const double v = grid_position(J, NGR2);
            double s = 0.0;
            for (const ScanRecord& r : recs) {
                const double t = 2.0 * M_PI * (r.IH * u + r.IK * v);
                s += r.A * std::cos(t) + r.B * std::sin(t);
            }
            ASSERT_NEAR(maps[0]->RHOSUM(I, J), s, 2e-6 * size) << I << " " << J;
            ASSERT_NEAR(maps[1]->RHOSUM(I, J), maps[0]->RHOSUM(I, J), 2e-6 * size) << I << " " << J;
        }
    }
}

// The peak search of a line: a maximum at the last point takes its neighbours across the end and
// is reported just above 0; listed values within two steps of a higher one go (cyclically), three
// steps apart both stay; equal neighbours leave the grid point; the peaks keep the order of the
// grid values even where the interpolated height of a later one is higher; the scale makes the
// root mean square 100.
TEST(PolarSums, PeaksOfALine) {
    reset_process_state();
    new_kimbra_run();
    auto W = work_with_table();
    const int NGR1 = 40;
    const FSpan<float> L = W->line();
    const std::pair<int, float> values[] = {{40, 50}, {1, 30}, {39, 10}, {10, 45}, {12, 44}, {15, 42},
                                            {16, 41.5f}, {20, 40}, {23, 39}, {30, 20}};
    double Q = 0.0;
    for (const auto& [I, v] : values) {
        L(I) = v;
        Q += v * v;
    }
    float SCALE = 0.0f;
    const int32_t N = line_peaks(0, NGR1, SCALE, *W);
    EXPECT_NEAR(SCALE, 100.0 * std::sqrt(NGR1 / Q), 1e-4);
    struct Expect {
        double x, height;
    };
    // at point 15: base 0, D 41.5, P 42
    const double t = (41.5 / 42 - 4) / (83.0 / 42 - 4), h15 = t * ((20.75 - 42) * t + 63.25);
    const Expect peaks[] = {{(40 + 1.0 / 6) / 40 - 1.0, 50.8333}, {10.0 / 40, 45.0}, {(14 + t) / 40, h15},
                            {20.0 / 40, 40.0},                   {23.0 / 40, 39.0}, {30.0 / 40, 20.0}};
    ASSERT_EQ(N, 6);
    for (int n = 1; n <= N; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(W->XMAX(n), peaks[n - 1].x, 1e-5);
        EXPECT_NEAR(W->RHOP(n) / SCALE, peaks[n - 1].height, 1e-3);
    }
    EXPECT_GT(W->RHOP(3), W->RHOP(2)) << "listed by grid value, not by interpolated height";
    EXPECT_EQ(W->RHOP(7), -9999.0f);

    // Nothing above 0.01: no peak, the end mark first; a line of zeros has the scale 1.
    for (const float v : {0.005f, 0.0f}) {
        L.fill(v);
        EXPECT_EQ(line_peaks(0, NGR1, SCALE, *W), 0);
        EXPECT_EQ(W->RHOP(1), -9999.0f);
        if (v == 0.0f) {
            EXPECT_EQ(SCALE, 1.0f);
        }
    }
}

// The peak search of a plane: the same rules along both axes, a maximum at a corner of the grid
// across both edges; at most 50 peaks.
TEST(PolarSums, PeaksOfAPlane) {
    reset_process_state();
    new_kimbra_run();
    auto W = work_with_table();
    const int NGR1 = 30, NGR2 = 20;
    struct Value {
        int I, J;
        float v;
    };
    const Value values[] = {
        {1, 20, 50}, {30, 20, 10}, {2, 20, 20}, {1, 19, 5}, {1, 1, 25},  // corner maximum
        {10, 10, 45}, {12, 12, 44},                                       // two steps both ways: one
        {20, 10, 40}, {23, 11, 39},                                       // three steps one way: both
        {15, 5, 30},  {14, 5, 12},  {16, 5, 12},                          // equal neighbours along I
    };
    for (const Value& v : values) W->RHOSUM(v.I, v.J) = v.v;
    float SCALE = 0.0f;
    const int32_t N = plane_peaks(0, NGR1, NGR2, SCALE, *W);
    struct Expect {
        double x, y, height;
    };
    // corner: along I base 10, D 10, P 40: t = 15/14; along J base 5, D 20, P 45: t = 8/7
    const double t1 = 15.0 / 14, t2 = 8.0 / 7;
    const double h1 = t1 * ((5.0 - 40.0) * t1 + 75.0) + 10.0, h2 = t2 * ((10.0 - 45.0) * t2 + 80.0) + 5.0;
    const Expect peaks[] = {{t1 / 30, (19 + t2) / 20 - 1.0, (h1 + h2) / 2},
                            {10.0 / 30, 10.0 / 20, 45.0},
                            {20.0 / 30, 10.0 / 20, 40.0},
                            {23.0 / 30, 11.0 / 20, 39.0},
                            {15.0 / 30, 5.0 / 20, 30.0}};
    ASSERT_EQ(N, 5);
    for (int n = 1; n <= N; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(W->XMAX(n), peaks[n - 1].x, 1e-5);
        EXPECT_NEAR(W->YMAX(n), peaks[n - 1].y, 1e-5);
        EXPECT_NEAR(W->RHOP(n) / SCALE, peaks[n - 1].height, 1e-3);
    }
    EXPECT_EQ(W->RHOP(6), -999.0f);
    EXPECT_EQ(W->XMAX(6), 0.0f);

    // 100 separate maxima: the first 50 by grid value
    W->RHOSUM.fill(0.0f);
    const int M = 60;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) W->RHOSUM(3 + 6 * a, 3 + 6 * b) = 200.0f - static_cast<float>(10 * a + b);
    ASSERT_EQ(plane_peaks(0, M, M, SCALE, *W), 50);
    EXPECT_NEAR(W->RHOP(50) / SCALE, 151.0, 1e-3);
    EXPECT_EQ(W->RHOP(51), -999.0f);

    W->RHOSUM.fill(0.0f);
    EXPECT_EQ(plane_peaks(0, NGR1, NGR2, SCALE, *W), 0);
    EXPECT_EQ(SCALE, 1.0f);
    EXPECT_EQ(W->RHOP(1), -999.0f);
}

// The maps in the auxiliary listing: a printed value is the scaled value + 0.5 truncated toward
// zero (-100 prints -99); 24 values a line, 24 columns a page; nothing with IO 0.
TEST(PolarSums, MapPrints) {
    TempWorkDir dir;
    fresh_translation_run();
    auto W = work_with_table();
    // values +-1 everywhere: the scale is 100
    const FSpan<float> L = W->line();
    for (int I = 1; I <= 30; ++I) L(I) = I % 2 == 1 ? 1.0f : -1.0f;
    float SCALE = 0.0f;
    const Lines before = listing_lines("lis2");
    line_peaks(0, 30, SCALE, *W);
    EXPECT_EQ(listing_lines("lis2"), before);
    line_peaks(1, 30, SCALE, *W);
    ASSERT_EQ(SCALE, 100.0f);
    std::string first = " ", second = " ";
    for (int I = 1; I <= 24; ++I) first += I % 2 == 1 ? "  100" : "  -99";
    for (int I = 25; I <= 30; ++I) second += I % 2 == 1 ? "  100" : "  -99";
    Lines expected = trimmed(before);
    for (const char* l : {"      ***1D.-FOURIER MAP***", "", "  U= 1 ,   2 ,   3....ETC", ""}) expected.push_back(l);
    expected.push_back(first);
    expected.push_back(second);
    EXPECT_EQ(trimmed(listing_lines("lis2")), expected);

    for (const int NGR1 : {24, 25}) {
        SCOPED_TRACE(NGR1);
        TempWorkDir dir2;
        fresh_translation_run();
        for (int I = 1; I <= NGR1; ++I)
            for (int J = 1; J <= 2; ++J) W->RHOSUM(I, J) = (I + J) % 2 == 0 ? 1.0f : -1.0f;
        const Lines before2 = listing_lines("lis2");
        plane_peaks(1, NGR1, 2, SCALE, *W);
        const Lines all = trimmed(listing_lines("lis2"));
        ASSERT_GE(all.size(), before2.size());
        const Lines lis2(all.begin() + static_cast<long>(before2.size()), all.end());
        std::string head = "1   U=", row1 = "0  1  ", row2 = "0  2  ";
        for (int I = 1; I <= 24; ++I) {
            head += "  " + edit_I(I, 3);
            row1 += (I + 1) % 2 == 0 ? "  100" : "  -99";
            row2 += I % 2 == 0 ? "  100" : "  -99";
        }
        Lines expected = {head, " V=", row1, row2};
        if (NGR1 == 25) {
            const Lines page2 = {"1   U=   25", " V=", "0  1    100", "0  2    -99"};
            expected.insert(expected.end(), page2.begin(), page2.end());
        }
        EXPECT_EQ(lis2, expected);
    }
}

// The selection of the trigonal class: peaks at the origin shifts (1/3, 2/3) and (2/3, 1/3) of a
// kept one go when at least 0.83 of its height; any peak below 0.45 of the first goes.
TEST(PolarSums, TrigonalSelection) {
    struct Row {
        const char* what;
        std::vector<std::array<float, 3>> peaks;  // height, x, y
        std::vector<int> kept;                    // positions before the selection
    };
    const Row rows[] = {
        {"both shifted copies of similar height go", {{100, 0.10f, 0.20f}, {95, 0.43f, 0.87f}, {90, 0.77f, 0.53f}}, {1}},
        {"a copy below 0.83 of the first stays, the other goes",
         {{100, 0.10f, 0.20f}, {80, 0.43f, 0.87f}, {90, 0.77f, 0.53f}},
         {1, 2}},
        {"below 0.45 of the first goes; elsewhere stays",
         {{100, 0.10f, 0.20f}, {60, 0.50f, 0.50f}, {44, 0.80f, 0.10f}},
         {1, 2}},
        {"outside the window of 0.02 stays", {{100, 0.10f, 0.20f}, {95, 0.46f, 0.87f}}, {1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto W = std::make_unique<PolarSumWork>();
        const int N = static_cast<int>(r.peaks.size());
        for (int n = 1; n <= N; ++n) {
            W->RHOP(n) = r.peaks[static_cast<std::size_t>(n - 1)][0];
            W->XMAX(n) = r.peaks[static_cast<std::size_t>(n - 1)][1];
            W->YMAX(n) = r.peaks[static_cast<std::size_t>(n - 1)][2];
        }
        ASSERT_EQ(select_trigonal_peaks(N, *W), static_cast<int>(r.kept.size()));
        for (std::size_t k = 0; k < r.kept.size(); ++k) {
            const auto& p = r.peaks[static_cast<std::size_t>(r.kept[k] - 1)];
            EXPECT_EQ(W->RHOP(static_cast<int>(k) + 1), p[0]);
            EXPECT_EQ(W->XMAX(static_cast<int>(k) + 1), p[1]);
            EXPECT_EQ(W->YMAX(static_cast<int>(k) + 1), p[2]);
        }
    }
}

// D2FOUR runs the selection only in the class 3bar (code 8): the three maxima of one placement at
// its origins become one peak there, and stay three in another class.
TEST(PolarSums, PlaneSumSelectsOnlyInTheTrigonalClass) {
    const std::vector<Spot> spots = {{0.10, 0.20, 1.0}, {0.43, 0.87, 0.97}, {0.77, 0.53, 0.95}};
    for (const int32_t ILAUE : {8, 3}) {
        SCOPED_TRACE(ILAUE);
        TempWorkDir dir;
        fresh_translation_run();
        CRYSA.ILAUE = ILAUE;
        write_scan_file(spot_coefficients(spots, 8, true), true);
        auto W = work_with_table();
        float SCALE = 0.0f;
        const int32_t NPK = D2FOUR(kimbra_units().scra15, CRYSA.ILAUE, 0, 60, 60, SCALE, *W);
        if (ILAUE == 8) {
            ASSERT_EQ(NPK, 1);
        } else {
            ASSERT_GE(NPK, 3);
        }
        for (int n = 1; n <= std::min(NPK, 3); ++n) {
            const Spot& s = spots[static_cast<std::size_t>(n - 1)];
            EXPECT_NEAR(circle_delta(W->XMAX(n), s.u), 0.0, 0.005) << n;
            EXPECT_NEAR(circle_delta(W->YMAX(n), s.v), 0.0, 0.005) << n;
        }
    }
}

// D12FOU hands the peaks down to half the first to kimbra_run().PIEK, on the cell axes that the searched
// axes are: a line along b (polar a and c) and the a-c plane of a group polar along b.
TEST(PolarSums, PeaksHandedToThePeakList) {
    struct Case {
        const char* what;
        int32_t IPOLA;
        std::vector<Spot> spots;
        std::vector<std::array<double, 3>> shifts;  // the peaks expected in kimbra_run().PIEK
    };
    const Case cases[] = {
        {"line along b", 5, {{0.30, 0, 1.0}, {0.62, 0, 0.8}, {0.85, 0, 0.3}}, {{0, 0.30, 0}, {0, 0.62, 0}}},
        {"plane a-c", 2, {{0.20, 0.70, 1.0}, {0.55, 0.10, 0.7}, {0.80, 0.40, 0.25}}, {{0.20, 0, 0.70}, {0.55, 0, 0.10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        fresh_translation_run();
        set_cell(10.2f, 11.5f, 12.1f, 90, 97, 90);
        set_search(c.IPOLA);
        const bool plane = kimbra_run().COTRA.IDIMF == 2;
        write_scan_file(spot_coefficients(c.spots, 8, plane), plane);
        entry_D12FOU(kimbra_run());
        ASSERT_EQ(kimbra_run().PIEK.NPK, static_cast<int>(c.shifts.size())) << joined(listing_lines("lis1"));
        for (int n = 1; n <= kimbra_run().PIEK.NPK; ++n)
            for (int i = 1; i <= 3; ++i)
                EXPECT_NEAR(circle_delta(kimbra_run().PIEK.SH(i, n), c.shifts[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(i - 1)]),
                            0.0, 0.005)
                    << n << " " << i;
        EXPECT_GT(kimbra_run().PIEK.RHO(1), kimbra_run().PIEK.RHO(2));
        EXPECT_GE(kimbra_run().PIEK.RHO(2), 0.5f * kimbra_run().PIEK.RHO(1));
        EXPECT_EQ(kimbra_run().PIEK.RHO(kimbra_run().PIEK.NPK + 1), -9999.0f);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(kimbra_run().PIEK.SH(i, kimbra_run().PIEK.NPK + 1), 0.0f);
        EXPECT_FALSE(Units::instance().connected(SYSTA.IFILE(unit::kScra15)));
    }
}

// A scan file that ends before its end record ends the run with the message, not a map of what
// was read.
TEST(PolarSums, ScanFileWithoutItsEndRecord) {
    for (const int32_t IPOLA : {3, 4}) {
        SCOPED_TRACE(IPOLA);
        TempWorkDir dir;
        fresh_translation_run();
        set_cell(8, 9, 10, 90, 90, 90);
        set_search(IPOLA);
        write_scan_file({{1, 1, 1.0f, 0.5f}, {2, 0, 0.5f, 0.0f}}, kimbra_run().COTRA.IDIMF == 2, false);
        const BodyRun r = run_body([] { entry_D12FOU(kimbra_run()); });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(any_holds(r.console, " ERROR : Scan file SCRA15 ends before its end record")) << joined(r.console);
    }
}

// A whole pass in polar groups on synthetic data: the ring fragment at t0 among random atoms,
// its calculated amplitudes as the data, then the pass as the translation search runs it up to
// the screening. The top shift places the fragment at t0 up to the origins the group permits;
// along a polar axis the coordinate is free (and 0), so only the others are compared.
TEST(PolarSumsWholePath, TopShiftPlacesTheFragment) {
    struct Case {
        const char* spgr;
        const char* cell;
        const char* z;
        Point t0;
        int others;                          // random C and as many O beside the fragment
        std::vector<int> compared;           // the axes that are not polar
        std::vector<std::array<double, 3>> origins;  // permitted origin shifts of those axes
    };
    const std::vector<std::array<double, 3>> halves = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5},
                                                       {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}, {0.5, 0.5, 0.5}};
    const Case cases[] = {
        {"P 21", "9.3 10.4 11.6 90 101.3 90", "2", {0.23, 0.0, 0.37}, 4, {1, 3}, halves},
        {"P M", "9.4 14.2 10.2 90 97 90", "2", {0.0, 0.25, 0.0}, 6, {2}, halves},
        {"P N A 21", "10.1 11.3 9.2 90 90 90", "4", {0.31, 0.17, 0.0}, 6, {1, 2}, halves},
        {"P 31", "10.5 10.5 9.8 90 90 120", "3", {0.21, 0.38, 0.0}, 6, {1, 2},
         {{0, 0, 0}, {1.0 / 3, 2.0 / 3, 0}, {2.0 / 3, 1.0 / 3, 0}}},
    };
    std::printf("\n  %-9s %-20s %-26s %8s\n", "group", "t0", "top shift", "height");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spgr);
        FrontSetup s;
        s.spgr = c.spgr;
        s.cell = c.cell;
        s.formula = "C " + std::to_string(6 + c.others) + " O " + std::to_string(2 + c.others);
        s.z = c.z;
        s.scale = 1.0f;
        s.bov = 0.0f;
        s.stlmax = 0.5f;
        for (float& h : s.hklmax) h = 99.0f;
        int32_t accepted = 0, IPOLA = 0;
        PiekRecord peaks;
        const FrontRun r = run_front(s, [&] {
            const std::vector<SiteAtom> fragment = ring_fragment();
            const std::vector<SiteAtom> asym = synthetic_structure(fragment, c.t0, c.others, c.others, 11);
            write_file("atoms", fragment_atoms_file(fragment, orient_header(1, 1)));
            entry_FCALIN(kimbra_run(), 1, 0);
            observed_from_structure(asym, s.stlmax);
            entry_FCALCX(kimbra_run());
            entry_KIMBIN(kimbra_run());
            accepted = entry_COTRA1(kimbra_run());
            IPOLA = CRYSA.IPOLA;
            entry_D12FOU(kimbra_run());
            entry_COTRA3(kimbra_run());
            peaks = kimbra_run().PIEK;
        });
        ASSERT_EQ(r.status, 0) << joined(r.lis1);
        EXPECT_GT(IPOLA, 0);
        EXPECT_GT(accepted, 200);
        ASSERT_GE(peaks.NPK, 1);
        double best = 1.0;
        for (const auto& o : c.origins) {
            double worst = 0.0;
            for (const int i : c.compared) {
                const std::size_t k = static_cast<std::size_t>(i - 1);
                worst = std::max(worst, std::fabs(circle_delta(peaks.SH(i, 1), c.t0[k] + o[k])));
            }
            best = std::min(best, worst);
        }
        EXPECT_LT(best, 0.01) << peaks.SH(1, 1) << " " << peaks.SH(2, 1) << " " << peaks.SH(3, 1);
        std::printf("  %-9s (%5.3f %5.3f %5.3f)  (%6.4f %6.4f %6.4f)  %8.0f\n", c.spgr, c.t0[0], c.t0[1], c.t0[2],
                    peaks.SH(1, 1), peaks.SH(2, 1), peaks.SH(3, 1), peaks.RHO(1));
    }
}

}  // namespace
}  // namespace tormex::polar_sums_test

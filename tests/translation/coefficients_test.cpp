// The translation-function coefficients: the map cell, origin key and limits by Laue class, the
// search dimension of the polar groups, the normalisation of a reflection, the term of one pair of
// copies, and passes of COTRA1 over small item files: what is counted and passed over, what is
// listed, the polar path, the empty pass and the input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/process_state.hpp"
#include "translation/coefficients.hpp"
#include "translation/synthetic_pass.hpp"
#include "translation/translation_test_support.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::coefficients_test {
namespace {

using namespace test;
using namespace test::translation;

TEST(TranslationCoefficients, MapCellOriginKeyAndLimitsByLaueClass) {
    struct Row {
        const char* what;
        int32_t ILAUE, IPOLA, IUNIQ;
        FArray<float, 6> CELL;
        float SMAX;
        Vec3i MHKL;
        int32_t IORG;
        FArray<float, 6> CELLN;
        Vec3i M3D, M2HKL, KM3D;
    };
    const Row rows[] = {
        {"P2_12_12_1: every axis halved, mmm limits 2.0",
         3, 0, 0, {8.5f, 10.3f, 12.7f, 90, 90, 90}, 0.55f, {9, 11, 13},
         1, {4.25f, 5.15f, 6.35f, 90, 90, 90}, {9, 11, 13}, {9, 11, 13}, {0, 0, 0}},
        {"P2_1/c: the unique axis with 2.0, the others 2.31",
         2, 0, 2, {10.1f, 11.2f, 12.3f, 90, 101.5f, 90}, 0.5f, {10, 11, 12},
         1, {5.05f, 5.6f, 6.15f, 90, 101.5f, 90}, {11, 11, 14}, {10, 11, 12}, {0, 0, 0}},
        {"hexagonal a = 30: 110.88 capped at 100",
         11, 0, 3, {30, 30, 10, 90, 90, 120}, 0.8f, {23, 23, 8},
         3, {30, 30, 5, 90, 90, 120}, {100, 100, 16}, {46, 46, 46}, {0, 0, 0}},
        {"4/mmm: a and b whole, c halved",
         5, 0, 3, {12, 12, 20, 90, 90, 90}, 0.5f, {12, 12, 20},
         2, {12, 12, 10, 90, 90, 90}, {24, 24, 20}, {24, 24, 20}, {24, 24, 20}},
        {"cubic: every edge whole",
         14, 0, 0, {15, 15, 15, 90, 90, 90}, 0.5f, {15, 15, 15},
         4, {15, 15, 15, 90, 90, 90}, {30, 30, 30}, {30, 30, 15}, {30, 30, 15}},
        {"rhombohedral axes: limits 4.62",
         7, 0, 0, {9, 9, 9, 80, 80, 80}, 0.5f, {9, 9, 9},
         5, {9, 9, 9, 80, 80, 80}, {20, 20, 20}, {18, 18, 18}, {18, 18, 9}},
        {"polar along [111]: a hexagonal cell 1.4 times the edges",
         6, 8, 0, {9, 9, 9, 80, 80, 80}, 0.5f, {9, 9, 9},
         5, {12.6f, 12.6f, 12.6f, 90, 90, 120}, {27, 27, 27}, {18, 18, 18}, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TranslationCell g = translation_cell(r.ILAUE, r.IPOLA, r.IUNIQ, r.CELL, r.SMAX, r.MHKL);
        EXPECT_EQ(g.IORG, r.IORG);
        for (int i = 1; i <= 6; ++i) EXPECT_FLOAT_EQ(g.CELLN(i), r.CELLN(i)) << i;
        EXPECT_EQ(g.M3D, r.M3D);
        EXPECT_EQ(g.M2HKL, r.M2HKL);
        EXPECT_EQ(g.KM3D, r.KM3D);
    }
}

TEST(TranslationCoefficients, SearchDimensionAndScanAxesOfPolarGroups) {
    struct Row {
        int32_t IPOLA, IDIMF;
        Vec3i row1, row2, row3, M3D;
    };
    const Row rows[] = {
        {0, 3, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 6, 7}},
        {1, 2, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 6, 7}},
        {2, 2, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {5, 0, 7}},
        {3, 1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 7}},
        {4, 2, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 0}},
        {5, 1, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 6, 0}},
        {6, 1, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}},
        {8, 2, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.IPOLA);
        Vec3i M3D = {5, 6, 7};
        Mat33i INDX;
        INDX.fill(9);
        EXPECT_EQ(search_dimension(r.IPOLA, M3D, INDX), r.IDIMF);
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(INDX(1, c), r.row1(c));
            EXPECT_EQ(INDX(2, c), r.row2(c));
            EXPECT_EQ(INDX(3, c), r.row3(c));
        }
        EXPECT_EQ(M3D, r.M3D);
    }
}

TEST(TranslationCoefficients, NormalisationOfAReflection) {
    struct Row {
        const char* what;
        float F, SIG, STL2, SFTOT2, ALATT, BOVX, SCX;
        float E;
        bool weak;
    };
    const Row rows[] = {
        {"plain", 20, 1, 0, 100, 1, 0, 1, 2.0f, false},
        {"exactly 6.01 sigma is weak, a quarter", 6.01f, 1, 0, 100, 1, 0, 1, 0.15025f, true},
        {"above 6.01 sigma", 6.02f, 1, 0, 100, 1, 0, 1, 0.602f, false},
        {"capped at 3", 100, 1, 0, 100, 1, 0, 1, 3.0f, false},
        {"centred lattice", 20, 1, 0, 50, 2, 0, 1, 2.0f, false},
        {"temperature factor and scale", 10, 1, 0.1f, 100, 1, 2, 1.5f, 1.5f * std::exp(0.2f), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const ObservedE o = observed_e(ObservedScale{r.ALATT, r.BOVX, r.SCX}, r.F, r.SIG, r.STL2, r.SFTOT2);
        EXPECT_FLOAT_EQ(o.E, r.E);
        EXPECT_EQ(o.weak, r.weak);
    }
    EXPECT_FLOAT_EQ(fragment_weight(0.3f, 0.09f, 1.0e-5f, 0.0f, 25.0f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(fragment_weight(0.05f, 0.0025f, 0.2f, 0.0f, 25.0f, 1.0f), 0.1f);
    EXPECT_FLOAT_EQ(fragment_weight(0.3f, 0.09f, 1.0e-5f, -4.0f, 25.0f, 4.0f), 0.1f * std::exp(-0.36f));
}

// P2_1/c: operator 2 is (-x, y + 1/2, -z + 1/2), 3 the inversion, 4 (x, -y + 1/2, z + 1/2);
// reflection (1, 2, 3), phases 10, 50 and their Friedel opposites 350, 310.
TEST(TranslationCoefficients, TermOfOnePairOfCopies) {
    FArray<float, 3, 48> TT;
    for (int I : {2, 4}) {
        TT(2, I) = 0.5f;
        TT(3, I) = 0.5f;
    }
    FArray<int32_t, 48, 48> MULS;
    const int32_t table[4][4] = {{1, 2, 3, 4}, {2, 1, 4, 3}, {3, 4, 1, 2}, {4, 3, 2, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) MULS(i + 1, j + 1) = table[i][j];
    FArray<float, 3, 24> SHKL;
    const float s[2][3] = {{1, 2, 3}, {-1, 2, -3}};
    FArray<int32_t, 3, 48> ISHKL;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < 3; ++j) {
            SHKL(j + 1, c + 1) = s[c][j];
            ISHKL(j + 1, c + 1) = static_cast<int32_t>(s[c][j]);
            ISHKL(j + 1, c + 3) = -static_cast<int32_t>(s[c][j]);
        }
    const FArray<float, 48> EFST = [] {
        FArray<float, 48> e;
        e(1) = 1.0f;
        e(2) = 0.8f;
        e(3) = 1.0f;
        e(4) = 0.8f;
        return e;
    }();
    const FArray<float, 48> PHST = [] {
        FArray<float, 48> p;
        p(1) = 10.0f;
        p(2) = 50.0f;
        p(3) = 350.0f;
        p(4) = 310.0f;
        return p;
    }();
    struct Row {
        int32_t I, II;
        float C;
        Vec3i d;
        float A, phi;
    };
    const Row rows[] = {
        {2, 1, 2.0f, {1, 0, 3}, 1.6f, 220.0f},    {2, 2, 2.0f, {-1, 0, -3}, 1.6f, -220.0f},
        {3, 1, 2.0f, {1, 2, 3}, 2.0f, 340.0f},    {3, 2, 2.0f, {-1, 2, -3}, 1.28f, 260.0f},
        {4, 1, 2.0f, {0, 2, 0}, 1.6f, 120.0f},    {4, 2, 2.0f, {0, 2, 0}, 1.6f, 120.0f},
        {3, 1, -2.0f, {1, 2, 3}, 2.0f, 160.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.I) + "," + std::to_string(r.II) + " C=" + std::to_string(r.C));
        const PairTerms terms(PairOperators{TT, MULS, 1, 0}, ReflectionCopies{SHKL, ISHKL, EFST, PHST, 1.0f}, r.C);
        const PairTerm t = terms.term(r.I, r.II);
        EXPECT_EQ(t.d, r.d);
        EXPECT_FLOAT_EQ(t.A, r.A);
        EXPECT_FLOAT_EQ(t.phi, r.phi);
    }
}

TEST(TranslationCoefficients, IndexIntoTheTransformedCell) {
    struct Row {
        Vec3i d;
        int32_t IORG, IPOLA;
        Vec3i out;
    };
    const Row rows[] = {
        {{3, -3, 5}, 1, 0, {1, -1, 2}}, {{3, -3, 5}, 2, 0, {3, -3, 2}}, {{3, -3, -5}, 3, 0, {3, -3, -2}},
        {{3, -3, 5}, 4, 0, {3, -3, 5}}, {{5, 3, 1}, 5, 0, {5, 3, 1}},    {{5, 3, 1}, 5, 8, {2, 2, 0}},
    };
    for (const Row& r : rows) {
        Vec3i d = r.d;
        transform_index(d, r.IORG, r.IPOLA);
        EXPECT_EQ(d, r.out) << r.IORG << " " << r.IPOLA;
    }
}

// ---- Passes of COTRA1 over small item files, in the glucose cell (P2_1/c) -----------------------

struct SmallPass {
    std::vector<Observed> obs;
    std::vector<std::vector<float>> items;
};

// Five reflections: (2, 1, 3) accepted; (2, 0, 1) outside the fragment's limits; (1, 2, 3) weak and
// below EMIN; (6, 6, 6) beyond SMAX; (1, 1, 2) with E capped at 3. EMIN 0.5, SMAX 0.4.
SmallPass five_reflections() {
    SmallPass p;
    p.obs = {{{2, 1, 3}, 20.0f, 1.0f}, {{2, 0, 1}, 30.0f, 1.0f}, {{1, 2, 3}, 6.01f, 1.0f},
             {{6, 6, 6}, 50.0f, 1.0f}, {{1, 1, 2}, 100.0f, 1.0f}};
    p.items = {{1, 100, 25, 5, 30, 10, 60},
               {-999, 0, 0, 0, 0, 0, 0},
               {1, 100, 25, 5, 0, 5, 0},
               {1, 100, 25, 5, 0, 5, 0},
               {1, 100, 25, 5, 0, 10, 90}};
    return p;
}

void glucose_pass(const SmallPass& p, float EMIN, bool extended_print) {
    run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
    operation_table();
    store_reflections(p.obs);
    pass_controls(0.4f, 0.4f, {6, 6, 6});
    kimbra_run().COTRA.EMIN = EMIN;
    kimbra_run().COTRA.EO2AV = 1.5705f;
    XDATX.P1SQ = 0.1f;
    kimbra_run().COTRA.BBB = kimbra_run().COTRA.EO2AV * (1.0f - XDATX.P1SQ * XDATX.PSQ) - (XDATX.PSQ - XDATX.P1SQ * XDATX.PSQ);
    SYSTC.set(RunSwitch::SWPRI, extended_print);
    write_fragment_items(p.items);
}

TEST(TranslationCoefficients, PassCountsListsAndClosingStatistics) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    int32_t accepted = -1;
    std::vector<Coefficient> items;
    const BodyRun r = run_body([&] {
        glucose_pass(five_reflections(), 0.5f, false);
        accepted = entry_COTRA1(kimbra_run());
        items = binfft_items();
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(accepted, 2);
    EXPECT_TRUE(has_line(r.lis1, " Nr of refl. bypassed (E < EMIN)      1"));
    EXPECT_TRUE(has_line(r.lis1, " Nr of refl. bypassed (S > SMAX)      1"));
    EXPECT_TRUE(has_line(r.lis2, " CELLN:   5.050   5.600   6.150  90.00 101.50  90.00 transformed cell"));
    EXPECT_TRUE(has_line(r.lis2, " (Origin keys: IORG = 1)"));
    EXPECT_TRUE(has_line(r.lis2, " (Expected maximum transformed indices:    9  8 11 )"));
    EXPECT_TRUE(has_line(r.lis2, " ( [ TEMP: M2HKL=  6  6  6    TEMP: KM3D=  0  0  0 )"));
    EXPECT_TRUE(has_line(r.lis2, " Max indices and storage for general scan:   9  8 11    3714"));
    EXPECT_TRUE(has_line(r.lis2, " Nr. of weak reflections  :          1"));
    EXPECT_TRUE(has_line(r.lis2, " Max. transformed hkl:   2  1  3"));
    EXPECT_TRUE(has_line(r.lis2, " Average of        theory       observed"));
    EXPECT_TRUE(has_line(r.lis2, " EOBS**2           1.5705         6.5000"));
    // the items' SF2P of 25 covers the four copies of the fragment in the cell of P2_1/c: each
    // copy is normalised by a quarter of it, so amplitudes 5 and 10 weigh 2 and 4 and their mean
    // square is 10
    EXPECT_TRUE(any_holds(r.lis2, " ES**2             1.05"));
    EXPECT_TRUE(any_holds(r.lis2, "        10.0000"));
    EXPECT_FALSE(any_holds(r.lis2, " HKL for:"));
    EXPECT_FALSE(any_holds(r.lis2, "0  h   k   l"));
    // The terms of the two reflections on seven indices of the stored half, summed.
    EXPECT_EQ(items.size(), 7u);
    for (const Vec3i& h : {Vec3i{2, 0, 3}, Vec3i{2, -1, 3}, Vec3i{2, 1, 3}, Vec3i{0, 1, 0}, Vec3i{1, 0, 2},
                           Vec3i{1, 1, 2}, Vec3i{1, -1, 2}}) {
        EXPECT_NE(find_item(items, h(1), h(2), h(3)), nullptr) << h(1) << h(2) << h(3);
    }
    EXPECT_EQ(kimbra_run().COTRA.IDIMF, 3);
    EXPECT_EQ(kimbra_run().COTRA.IORG, 1);
}

// Calculated data of point atoms, a fragment of half of them: each copy of the fragment is
// normalised by its own scattering, so that the mean of its normalised intensity is 1 as the
// closing statistics expect, and the coefficients have mean 0. Were the copies normalised by the
// scattering of all of them together, the mean would be one over their number and every
// coefficient would keep a constant that adds the fragment's overlap with its own images to the
// map. Groups with four copies, two (centrosymmetric) and four in a centred cell.
TEST(TranslationCoefficients, MeanCoefficientIsZeroOnCalculatedData) {
    struct Group {
        const char* spgr;
        const char* cell;
    };
    const Group groups[] = {{"P 21 21 2", "9.1 10.3 6.2 90 90 90"}, {"P -1", "7.3 8.1 9.2 80 85 95"},
                            {"C 2/C", "12.2 8.4 10.6 90 104 90"}};
    // twelve atoms of the asymmetric unit, the first six the fragment
    // the engine's raw output is the same on every platform; a distribution's need not be
    std::mt19937 random(66);
    const auto uniform = [](std::mt19937& g) { return (static_cast<double>(g()) + 0.5) / 4294967296.0; };
    std::vector<Point> asym;
    for (int i = 0; i < 12; ++i) asym.push_back({uniform(random), uniform(random), uniform(random)});
    const std::vector<Point> fragment(asym.begin(), asym.begin() + 6);
    for (const Group& g : groups) {
        SCOPED_TRACE(g.spgr);
        reset_process_state();
        TempWorkDir dir;
        std::string lis2;
        new_kimbra_run();
        const BodyRun r = run_body([&] {
            run_crystal_data_in_process("TEST", g.cell, g.spgr, "C 12", "1", true);
            operation_table();
            const std::vector<Point> cell = all_positions(asym);
            const float sf2 = static_cast<float>(cell.size());
            const float sf2p = sf2 / 2.0f;
            std::vector<Observed> obs;
            std::vector<std::vector<float>> items;
            Vec3i maxhkl = {0, 0, 0};
            for (const Vec3f& hkl : unique_reflections(0.6f)) {
                const double h[3] = {hkl(1), hkl(2), hkl(3)};
                const float F = static_cast<float>(std::abs(point_sum(h, cell)));
                obs.push_back({hkl, F, 0.001f});
                items.push_back(fragment_item(hkl, fragment, 1.0, sf2, sf2p));
                for (int i = 1; i <= 3; ++i) maxhkl(i) = std::max(maxhkl(i), static_cast<int32_t>(std::fabs(hkl(i))));
            }
            store_reflections(obs);
            pass_controls(0.5f, 0.6f, maxhkl);
            write_fragment_items(items);
            (void)entry_COTRA1(kimbra_run());
        });
        ASSERT_EQ(r.status, 0);
        float es2 = -1.0f, mean_c = -1.0f;
        for (const std::string& l : r.lis2) {
            if (l.rfind(" ES**2", 0) == 0) std::sscanf(l.c_str() + 6, "%*f %f", &es2);
            if (l.rfind(" EO2-IMV-OR", 0) == 0) std::sscanf(l.c_str() + 11, "%*f %f", &mean_c);
        }
        EXPECT_NEAR(es2, 1.0f, 0.15f) << "observed <Es**2>";
        EXPECT_NEAR(mean_c, 0.0f, 0.1f) << "observed mean coefficient";
    }
}

// Extended print: the reflections accepted, the terms of the first general one, the counts.
TEST(TranslationCoefficients, ExtendedPrintOfThePass) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    const BodyRun r = run_body([&] {
        glucose_pass(five_reflections(), 0.5f, true);
        (void)entry_COTRA1(kimbra_run());
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.lis2, "0  h   k   l   Eobs  eps   SF2   SF2P   Fp   phase   Fp   phase   ....."));
    EXPECT_TRUE(has_line(r.lis2, "   2   1   3 2.00 1.   100.    25.    5.00  30.0  10.00  60.0"));
    EXPECT_TRUE(has_line(r.lis2, "   1   1   2 3.00 1.   100.    25.    5.00   0.0  10.00  90.0"));
    EXPECT_EQ(std::count_if(r.lis2.begin(), r.lis2.end(),
                            [](const std::string& l) { return l.rfind(" HKL for: I,II,IJ,M; IADD: ", 0) == 0; }),
              6);
    EXPECT_TRUE(has_line(r.lis2, " HKL for: I,II,IJ,M; IADD:  -2  1 -3    2  1  3   -2  1 -3    2  0  3     785"));
    EXPECT_TRUE(has_line(r.lis2, " Nr of reflections input:        8"));
    EXPECT_TRUE(has_line(r.lis2, " Nr of reflections accepted:     4 with     2 independent."));
    EXPECT_TRUE(has_line(r.lis2, " Nr of terms that contributed to the Fourier map:       7"));
    EXPECT_TRUE(has_line(r.lis2, " Maximum indices for Fourier synthesis:   2  1  3"));
}

// No reflection reaches EMIN: the averages are not formed, the pass says so and gives 0.
TEST(TranslationCoefficients, PassWithoutAcceptedReflection) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    int32_t accepted = -1;
    SmallPass p = five_reflections();
    p.obs[0].F = 10.0f;
    p.obs[4].F = 12.0f;
    const BodyRun r = run_body([&] {
        glucose_pass(p, 1.5f, false);
        accepted = entry_COTRA1(kimbra_run());
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(accepted, 0);
    EXPECT_TRUE(has_line(r.lis1, " no reflection accepted"));
    EXPECT_TRUE(has_line(r.lis1, " Nr of refl. bypassed (E < EMIN)      3"));
    EXPECT_FALSE(any_holds(r.lis2, " Average of"));
    EXPECT_FALSE(any_holds(r.lis2, "nan"));
}

// Item files that do not belong to the store end the run with the error stop of damaged input
// files, before any term of the bad item is formed.
TEST(TranslationCoefficients, ItemsThatDoNotFitTheStoreEndTheRun) {
    struct Case {
        const char* what;
        std::function<void(SmallPass&)> spoil;
    };
    const Case cases[] = {
        {"a negative amplitude in the store", [](SmallPass& p) { p.obs[4].F = -1.0f; }},
        {"more items than reflections", [](SmallPass& p) { p.items.push_back(p.items[0]); }},
        {"an epsilon that is no count", [](SmallPass& p) { p.items[0][0] = 0.3f; }},
        {"a repeat of a later copy", [](SmallPass& p) { p.items[0][3] = -2.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        new_kimbra_run();
        TempWorkDir dir;
        SmallPass p = five_reflections();
        c.spoil(p);
        const BodyRun r = run_body([&] {
            glucose_pass(p, 0.5f, false);
            (void)entry_COTRA1(kimbra_run());
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has_line(r.lis1, "!  ERROR STOP IN                          MODULE COTRA1"));
        EXPECT_TRUE(has_line(r.lis1, "!  ERROR NUMBER   -2"));
        EXPECT_TRUE(has_line(r.lis1, "!  ERROR : INPUT DATA FILE(S) INCORRECT"));
    }
}

// P2_1 (polar along b): no 3-D search; the scans run over h and l, and every term has k = 0.
TEST(TranslationCoefficients, PolarGroupWritesScanRecords) {
    reset_process_state();
    new_kimbra_run();
    TempWorkDir dir;
    std::vector<ScanRecord> recs;
    int32_t accepted = -1;
    const BodyRun r = run_body([&] {
        run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21", "C 6 H 12 O 6", "2", true);
        operation_table();
        store_reflections({{{2, 1, 3}, 20.0f, 1.0f}, {{1, 1, 2}, 15.0f, 1.0f}, {{3, 2, 1}, 12.0f, 1.0f}});
        pass_controls(0.4f, 0.4f, {6, 6, 6});
        write_fragment_items({{1, 100, 25, 5, 30, 10, 60}, {1, 100, 25, 5, 0, 10, 90}, {1, 100, 25, 7, 10, 3, 200}});
        accepted = entry_COTRA1(kimbra_run());
        recs = scan_records(2);
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(CRYSA.IPOLA, 2);
    EXPECT_TRUE(has_line(r.lis2, " POLAR SPACE GROUP - NO 3-D SEARCH"));
    EXPECT_EQ(kimbra_run().COTRA.IDIMF, 2);
    EXPECT_EQ(kimbra_run().COTRA.INDX(1, 1), 1);
    EXPECT_EQ(kimbra_run().COTRA.INDX(2, 3), 1);
    EXPECT_EQ(kimbra_run().COTRA.INDX(3, 2), -1);
    EXPECT_EQ(kimbra_run().COTRA.coefficient_limits(2), 0);
    EXPECT_GT(kimbra_run().COTRA.coefficient_limits(1), 0);
    EXPECT_FALSE(file_exists("binfft"));
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs.back().IH, 999);
    EXPECT_EQ(recs.back().IK, 0);
    for (std::size_t i = 0; i + 1 < recs.size(); ++i) EXPECT_LT(std::abs(recs[i].IH), 999);
}

}  // namespace
}  // namespace tormex::coefficients_test

// Structure-factor tables: sine table and phase look-up, grid size, model type counts, average
// B, form-factor grid and scattering fractions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::structure_factor_tables_test {
namespace {

// The records of a listing unit so far (the listings are scratch units until a run connects
// them to their files).
std::vector<std::string> unit_lines(int unit) {
    // Rewinding first makes the read start at record one. The loop then runs the unit to its end,
    // so a second call gets the same records again.
    Units& u = Units::instance();
    u.rewind(unit);
    std::vector<std::string> lines;
    std::string rec;
    while (u.read_record(unit, rec)) lines.push_back(rec);
    return lines;
}

TEST(StructureFactorTables, SineTable) {
    // 12500 entries are one turn of 10000 plus a quarter turn, so a cosine can be read 2500
    // entries after the sine without wrapping the index.
    SICOT(FCALX.SICO, 12500);
    EXPECT_EQ(FCALX.SICO(2500), 1.0f);
    EXPECT_EQ(FCALX.SICO(5000), 0.0f);
    EXPECT_EQ(FCALX.SICO(7500), -1.0f);
    EXPECT_EQ(FCALX.SICO(10000), 0.0f);
    EXPECT_EQ(FCALX.SICO(12500), 1.0f);
    // 37 shares no factor with 10000, so the samples drift through the quarters instead of hitting
    // the same few angles each time.
    for (int k = 1; k <= 12500; k += 37) {
        EXPECT_NEAR(FCALX.SICO(k), std::sin(2.0 * M_PI * k / 10000.0), 2e-6) << k;
    }
    // symmetric: sin(pi - x) = sin x, sin(x + pi) = -sin x
    EXPECT_EQ(FCALX.SICO(4000), FCALX.SICO(1000));
    EXPECT_EQ(FCALX.SICO(6000), -FCALX.SICO(1000));

    // 1000 steps a turn; a length not divisible by 5 writes only 5 * (M div 5) entries
    HArray<float, 1> small(1260);
    // The 7 is a marker: 1254 div 5 is 250, the quarter turn, so entries 1 to 1250 are written and
    // entry 1251 must still hold 7.
    small.fill(7.0f);
    SICOT(small, 1254);
    EXPECT_EQ(small(250), 1.0f);
    EXPECT_EQ(small(1000), 0.0f);
    EXPECT_EQ(small(1250), 1.0f);
    EXPECT_EQ(small(1251), 7.0f);
    EXPECT_NEAR(small(100), std::sin(2.0 * M_PI * 100 / 1000.0), 2e-6);
}

TEST(StructureFactorTables, PhaseLookUp) {
    // The argument counts turns and the result is a table index from 1 to 10000. Whole turns give
    // 10000, not 0, because the table has no entry 0. For -1.1 the fraction is 0.9, hence 9000;
    // 0.00005 is half a step and goes up to 1, while -0.00004 rounds to a whole turn.
    const struct {
        float trig;
        int32_t step;
    } cases[] = {{0.0f, 10000},    {0.25f, 2500},  {-0.25f, 7500}, {1.00003f, 10000},
                 {-0.00004f, 10000}, {0.5f, 5000}, {3.75f, 7500},  {-1.1f, 9000},
                 {0.00005f, 1},      {-7.5f, 5000}, {0.99994f, 9999}};
    for (const auto& c : cases) EXPECT_EQ(phase_step(c.trig), c.step) << c.trig;
    SICOT(FCALX.SICO, 12500);
    const int32_t s = phase_step(0.0f);
    EXPECT_EQ(FCALX.SICO(s), 0.0f);           // sin 0
    EXPECT_EQ(FCALX.SICO(s + 2500), 1.0f);    // cos 0
    // 1e30 times the steps per turn is far outside int32_t, and such a conversion is undefined in
    // C++. The step itself carries no meaning here, so only its range is checked.
    EXPECT_GE(phase_step(1.0e30f), 1);  // clamped, never undefined
    EXPECT_LE(phase_step(1.0e30f), 10000);
}

TEST(StructureFactorTables, GridPointsForTheData) {
    // The count is the truncated 400 * STLMAX + 1, plus one more point as upper neighbour for
    // interpolation. For 0.66 that is 265 + 1 = 266, and even 0 needs two points.
    EXPECT_EQ(grid_points_for(0.0f), 2);
    EXPECT_EQ(grid_points_for(1.24f), 498);
    EXPECT_EQ(grid_points_for(1.247f), 500);
    EXPECT_EQ(grid_points_for(0.66f), 266);
    // a reflection at STLMAX stays inside the filled points
    for (float stl : {0.0f, 0.3337f, 0.66f, 1.0f, 1.24f, 1.247f}) {
        const int32_t ismax = grid_points_for(stl);
        // The left side is the upper of the two points between which a value at this angle is
        // interpolated.
        EXPECT_LE(static_cast<int32_t>(400.0f * stl + 1.0f) + 1, ismax) << stl;
        EXPECT_LE(nearest_grid_point(stl), ismax) << stl;
    }
}

void expect_grid_refused(float stlmax, const std::string& figure) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([stlmax] { grid_points_for(stlmax); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find(" ERROR :  Found max. sin(th/lam) = STLMAX =" + figure + " Max = 1.249"),
              std::string::npos)
        << console.output();
}

// By the arithmetic of the accepted cases 1.2475 would need 499 + 2 = 501 points, one more than
// the 500 of 1.247. The figure keeps its leading blanks because it follows the equals sign
// directly in the message.
TEST(StructureFactorTables, GridRefusedAt1_2475) { expect_grid_refused(1.2475f, "  1.247"); }
TEST(StructureFactorTables, GridRefusedAt1_25) { expect_grid_refused(1.25f, "  1.250"); }

// Two atom types with a simple form factor each.
void two_types() {
    // These are shared records that outlive a test, so every value the callers depend on is set
    // here, and all 13 coefficients of both types are cleared before the few used ones are filled.
    CRYSA.NTYPE = 2;
    CRYSA.IZTYPE(1) = 6;
    CRYSA.IZTYPE(2) = 8;
    CRYSA.CELALL(1) = 16.0f;
    CRYSA.CELALL(2) = 8.0f;
    CRYSA.NSYMM = 4;
    CRYSA.ICENT = 1;
    // The factor between PSQ and P1SQ that the fraction checks expect is this same 4.
    CRYSA.ASYMC = 4.0f;
    for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 13; ++k) FCALX.SFAC(k, j) = 0.0f;
    // C: 6 exp(-10 s^2); O: 4 exp(-5 s^2) + 4 exp(-20 s^2) (third term) + f' 0.1
    FCALX.SFAC(1, 1) = 6.0f;
    FCALX.SFAC(2, 1) = 10.0f;
    FCALX.SFAC(1, 2) = 4.0f;
    FCALX.SFAC(2, 2) = 5.0f;
    FCALX.SFAC(5, 2) = 4.0f;
    FCALX.SFAC(6, 2) = 20.0f;
    FCALX.SFAC(10, 2) = 0.1f;
    // Entry 11 must stay out of the form factor: the grid test expects only the 0.1 of entry 10 on
    // top of the Gaussians.
    FCALX.SFAC(11, 2) = 0.05f;
}

TEST(StructureFactorTables, ModelCountsAndTypes) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    two_types();
    // C on a general position, C on a twofold axis (occupancy already halved), O, a Cl of no type
    // and no occupancy (it scatters nothing: no warning), and an H of no type whose old type index
    // must not survive
    const float at[5][10] = {{0.1f, 0.2f, 0.3f, 1.0f}, {0.0f, 0.2f, 0.0f, 0.5f}, {0.3f, 0.3f, 0.3f, 1.0f},
                             {0.2f, 0.1f, 0.4f, 0.0f}, {0.4f, 0.4f, 0.4f, 1.0f}};
    // Each inner row of ten is one atom, seen as one column of the span: x, y, z, occupancy, then
    // zeros.
    const FSpan2<const float> atoms(&at[0][0], 10, 5);
    const FArray<int32_t, 5> iz = {6, 6, 8, 17, 1};
    FArray<int32_t, 5> it = {9, 9, 9, 2, 2};
    count_model_types(atoms, iz, it, 5, 8.0f);
    EXPECT_EQ(it(1), 1);
    EXPECT_EQ(it(2), 1);
    EXPECT_EQ(it(3), 2);
    EXPECT_EQ(it(4), 0);
    EXPECT_EQ(it(5), 0);
    // The last argument of the call multiplies each occupancy: 8 * 1.0 + 8 * 0.5 = 12 for the two
    // carbons.
    EXPECT_EQ(FCALCA.CELPAR(1), 8.0f + 4.0f);
    EXPECT_EQ(FCALCA.CELPAR(2), 8.0f);
    WR24();
    const auto lis1 = unit_lines(7);
    int warnings = 0;
    for (const auto& l : lis1) {
        // The whole record is compared, so the count of one atom is checked too; counting the
        // empty Cl would make it two.
        warnings += l == " FCALCI warning:    1 atom(s) of elements not in the cell contents";
    }
    EXPECT_EQ(warnings, 1);
    bool named = false;
    for (const auto& l : lis1) {
        // Z = 1 shows that the Cl, which comes earlier in the list, was passed over.
        named = named || l == "                 (first Z =   1) are left out of the structure factors";
    }
    EXPECT_TRUE(named);

    // two types of one atomic number: counted under both, the later index kept
    CRYSA.IZTYPE(2) = 6;
    // Only the first three atoms are counted, with factor 1. Both types get 1.0 + 0.5 = 1.5, which
    // also shows that the sums start afresh instead of adding to 12 and 8.
    count_model_types(atoms, iz, it, 3, 1.0f);
    EXPECT_EQ(it(1), 2);
    EXPECT_EQ(FCALCA.CELPAR(1), 1.5f);
    EXPECT_EQ(FCALCA.CELPAR(2), 1.5f);
}

TEST(StructureFactorTables, TranslationFlags) {
    CRYSA.NSYMM = 3;
    CRYSA.TSYMM(3, 2) = 0.5f;
    CRYSA.TSYMM(1, 3) = 0.0005f;  // not above 0.001
    // A stale flag, which has to be reset to 0 since the 0.0005 of operation 3 does not count as a
    // translation.
    FCALCA.ITRS(3) = 7;
    set_translation_flags();
    EXPECT_EQ(FCALCA.ITRS(1), 0);
    EXPECT_EQ(FCALCA.ITRS(2), 1);
    EXPECT_EQ(FCALCA.ITRS(3), 0);
}

TEST(StructureFactorTables, AverageBWeightedByZSquared) {
    test::TempWorkDir dir;
    XDATX.BP = 9.0f;
    const FArray<float, 2> b = {3.0f, 5.0f};
    const FArray<int32_t, 2> iz = {6, 8};
    set_model_average_b(b, iz, 2);
    // (3 * 36 + 5 * 64) / (36 + 64) = 428 / 100; the old BP of 9 is replaced.
    EXPECT_FLOAT_EQ(XDATX.BPAV, 4.28f);
    EXPECT_FLOAT_EQ(XDATX.BP, 4.28f);
    WR24();
    const auto lis2 = unit_lines(8);
    bool found = false;
    for (const auto& l : lis2) {
        found = found || l == " FCALCI: Averaged value of Bp for known atoms: Bp =    4.280";
    }
    EXPECT_TRUE(found);
}

TEST(StructureFactorTables, AverageBWithoutAtomicNumbersIsAnErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([] {
        const FArray<float, 2> b = {3.0f, 5.0f};
        // With both Z at 0 the weights sum to zero and the average has no divisor.
        const FArray<int32_t, 2> iz = {0, 0};
        set_model_average_b(b, iz, 2);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find("no model atom has an atomic number"), std::string::npos);
}

TEST(StructureFactorTables, GridTablesAndFractions) {
    two_types();
    XDATX.BP = 2.0f;
    XDATX.BR = 3.0f;
    FCALCA.CELPAR(1) = 4.0f;
    // Oxygen is in the cell but not in the model, so it enters SUMF2 and leaves SUMF2P to carbon
    // alone.
    FCALCA.CELPAR(2) = 0.0f;
    const int32_t ismax = grid_points_for(0.5f);
    EXPECT_EQ(ismax, 202);
    fill_grid_tables(ismax);
    // Point 1 is s = 0, point 2 is the one the fractions use, point 41 is s = 0.1 and point 202 is
    // the last, s = 0.5025.
    for (int is : {1, 2, 41, 202}) {
        const float s = static_cast<float>(is - 1) * 0.0025f;
        const float s2 = s * s;
        const float fc = 6.0f * std::exp(-10.0f * s2);
        const float fo = 4.0f * std::exp(-5.0f * s2) + 4.0f * std::exp(-20.0f * s2) + 0.1f;
        EXPECT_NEAR(FCALX.FF(is, 1), fc, 1e-5f) << is;
        EXPECT_NEAR(FCALX.FF(is, 2), fo, 1e-5f) << is;
        EXPECT_NEAR(FCALX.EXPBP(is), std::exp(-2.0f * s2), 1e-6f);
        EXPECT_NEAR(FCALX.EXPBR(is), std::exp(-3.0f * s2), 1e-6f);
        EXPECT_NEAR(FCALX.SUMF2(is), 16.0f * fc * fc + 8.0f * fo * fo, 1e-3f);
        EXPECT_NEAR(FCALX.SUMF2P(is), 4.0f * fc * fc, 1e-4f);
    }
    EXPECT_FLOAT_EQ(FCALCA.STL, 0.5025f);  // left at the last point
    EXPECT_FLOAT_EQ(interpolated_form_factor(1, 0.0f), 6.0f);
    // 400 * 0.30125 + 1 = 121.5, midway between points 121 and 122: interpolation gives their
    // mean, and the nearest point is the upper one.
    EXPECT_NEAR(interpolated_form_factor(1, 0.30125f),
                0.5f * (FCALX.FF(121, 1) + FCALX.FF(122, 1)), 1e-5f);
    EXPECT_EQ(nearest_grid_point(0.30125f), 122);

    // a huge exponent of the third and fourth terms is limited; no underflow trouble
    FCALX.SFAC(6, 2) = 1.0e6f;
    fill_grid_tables(ismax);
    // At s = 0.5025 the exponent would be about 252506, so the third term vanishes and only the
    // first Gaussian and f' remain.
    EXPECT_NEAR(FCALX.FF(202, 2), 4.0f * std::exp(-5.0f * 0.5025f * 0.5025f) + 0.1f, 1e-5f);

    set_scattering_fractions(false);
    // Read after the refill, so it follows the changed coefficient. It is about 0.2025, and four
    // times that is 0.81, so the cap of 0.999 is not reached below.
    const float want = FCALX.SUMF2P(2) / FCALX.SUMF2(2);
    EXPECT_FLOAT_EQ(XDATX.PSQ, want);
    EXPECT_FLOAT_EQ(XDATX.P1SQ, want / 4.0f);
    set_scattering_fractions(true);  // data expanded to P1
    EXPECT_FLOAT_EQ(XDATX.P1SQ, want);
    EXPECT_FLOAT_EQ(XDATX.PSQ, std::fmin(4.0f * want, 0.999f));
}

TEST(StructureFactorTables, DummyModelGivesZeroFractions) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    two_types();
    const FArray<float, 10, 1> h;
    const FArray<int32_t, 1> iz = {1};
    FArray<int32_t, 1> it;
    // Z = 1 matches neither 6 nor 8, so both counts end at zero.
    count_model_types(h, iz, it, 1, 4.0f);
    EXPECT_EQ(FCALCA.CELPAR(1), 0.0f);
    EXPECT_EQ(FCALCA.CELPAR(2), 0.0f);
    fill_grid_tables(grid_points_for(0.6f));
    for (int is = 1; is <= grid_points_for(0.6f); ++is) {
        EXPECT_EQ(FCALX.SUMF2P(is), 0.0f);
        // The cell sum is the divisor of the fractions; while it is positive an empty model gives
        // 0 and not a NaN.
        EXPECT_GT(FCALX.SUMF2(is), 0.0f);
    }
    set_scattering_fractions(false);
    EXPECT_EQ(XDATX.PSQ, 0.0f);
    EXPECT_EQ(XDATX.P1SQ, 0.0f);
}

TEST(StructureFactorTables, EmptyCellContentsAreAnErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    CRYSA.NTYPE = 0;
    const int status = run_program([] {
        // The refill matters because SUMF2 is shared: with no types its sums become zero, where
        // values of an earlier test could otherwise still serve as divisor.
        fill_grid_tables(grid_points_for(0.5f));
        set_scattering_fractions(false);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find("cell contents scatter nothing"), std::string::npos)
        << console.output();
}

}  // namespace
}  // namespace tormex::structure_factor_tables_test

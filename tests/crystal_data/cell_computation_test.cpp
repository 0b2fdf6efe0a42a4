// Cell computations: volume and its standard deviation per crystal system, the equivalent
// rhombohedral and hexagonal cells, the cell matrices and the report in the auxiliary listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "crystal_data/cell_computation.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/run_end.hpp"

namespace tormex::cell_computation_test {
namespace {

using test::has_line;
using Six = std::array<float, 6>;

// The first three numbers are stored in ISYST, IUNIQ and LCENT. Both arrays hold a, b, c and then
// alpha, beta, gamma in degrees. A case written with {} for its deviations gets six zeros.
struct CellCase {
    int32_t system, unique, lattice;
    Six cell, sd;
};

// Results come back by two routes: the returned RunResult holds the exit status, console and
// listing lines, while the computed numbers stay in the global records CRYSA, CELTT and MATRIX. A
// test must therefore read those records before the next call overwrites them.
test::RunResult compute(const test::TempWorkDir& dir, const CellCase& c) {
    return test::run_scripted(dir, "", [&] {
        for (int i = 1; i <= 6; ++i) {
            // The records count from 1 and the arrays from 0, hence the shift.
            CRYSA.CELL(i) = c.cell[i - 1];
            CRYSA.CELLSD(i) = c.sd[i - 1];
        }
        CRYSA.ISYST = c.system;
        CRYSA.IUNIQ = c.unique;
        SPACE.LCENT = c.lattice;
        CRCELL();
    });
}

// The volume by numerical partial derivatives, in double precision, for the propagated error.
double volume(const std::array<double, 6>& p) {
    const double r = M_PI / 180.0;
    const double ca = std::cos(p[3] * r), cb = std::cos(p[4] * r), cc = std::cos(p[5] * r);
    return p[0] * p[1] * p[2] * std::sqrt(1 - ca * ca - cb * cb - cc * cc + 2 * ca * cb * cc);
}

// Takes the six parameters as independent, so it is a valid yardstick only where symmetry ties
// none of those with an error together, as in the triclinic and monoclinic tests. For the cubic
// cell of 10 with errors of 0.001 it would give 0.1 * sqrt(3) = 0.17, whereas the tied axes give
// 0.3.
double propagated_sd(const Six& cell, const Six& sd) {
    double sum = 0.0;
    for (int i = 0; i < 6; ++i) {
        std::array<double, 6> up{}, down{};
        // Both copies restart from the unshifted cell in each pass, so the difference below is due
        // to parameter i alone.
        for (int k = 0; k < 6; ++k) up[k] = down[k] = cell[k];
        // Steps are in the parameter's own unit, length or degree. The angle derivatives thus come
        // out per degree and match deviations given in degrees, without a radian factor.
        const double h = i < 3 ? 1e-6 : 1e-5;
        up[i] += h;
        down[i] -= h;
        const double derivative = (volume(up) - volume(down)) / (2 * h);
        sum += derivative * derivative * sd[i] * sd[i];
    }
    return std::sqrt(sum);
}

TEST(CellComputation, CubicVolumeAndItsStandardDeviation) {
    test::TempWorkDir dir;
    const test::RunResult r = compute(dir, {8, 0, 1, {10, 10, 10, 90, 90, 90}, {0.001f, 0.001f, 0.001f, 0, 0, 0}});
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_NEAR(CRYSA.VOLUM, 1000.0f, 1e-3f);
    // V = a^3 with one common error: 3 * a^2 * sd = 3 * 100 * 0.001 = 0.3.
    EXPECT_NEAR(CELTT.SIGV, 0.3f, 1e-6f);
    EXPECT_EQ(CELTT.V(), CRYSA.VOLUM);
    // an orthogonal cell: diagonal matrices
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // For a = 10, VV holds the axis lengths, WW their reciprocals, XX the squares and YY
            // the reciprocal squares. The tolerances shrink with the size of the elements.
            const bool d = i == j;
            EXPECT_NEAR(MATRIX.VV(i, j), d ? 10.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(MATRIX.WW(i, j), d ? 0.1f : 0.0f, 1e-7f);
            EXPECT_NEAR(MATRIX.XX(i, j), d ? 100.0f : 0.0f, 1e-4f);
            EXPECT_NEAR(MATRIX.YY(i, j), d ? 0.01f : 0.0f, 1e-8f);
        }
    // Zero in these fields means that no equivalent cell was derived.
    EXPECT_EQ(CELTT.AHEX, 0.0f);
    EXPECT_EQ(CELTT.ARHMB, 0.0f);
    const test::Lines report = {"",
                                " Real cell lattice constants are",
                                " A= 10.0000 B= 10.0000 C= 10.0000 Alpha 90.000  Beta 90.000 Gamma 90.000",
                                " esd:0.0010     0.0010     0.0010        0.000        0.000        0.000",
                                " Volume  1000.00  with esd:  0.30",
                                "",
                                " Reciprocal cell lattice constants are",
                                " A* = 0.1000000  B* = 0.1000000  C* = 0.1000000",
                                " Alpha* = 90.00  Beta*  = 90.00  Gamma* = 90.00"};
    // The search uses the second expected line because the first is blank and could match
    // elsewhere. The comparison then steps back one line to include that blank.
    const auto at = std::find(r.lis2.begin(), r.lis2.end(), report[1]);
    ASSERT_NE(at, r.lis2.end());
    EXPECT_EQ(test::Lines(at - 1, at + static_cast<long>(report.size()) - 1), report);
    for (const std::string& l : r.lis2) EXPECT_EQ(l.find("equivalent"), std::string::npos) << l;
}

TEST(CellComputation, TriclinicStandardDeviationIsThePropagatedError) {
    test::TempWorkDir dir;
    const CellCase c = {1, 0, 1, {10, 11, 12, 80, 85, 95}, {0.001f, 0.002f, 0.003f, 0.01f, 0.02f, 0.03f}};
    const test::RunResult r = compute(dir, c);
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_NEAR(CRYSA.VOLUM, 1287.94f, 0.01f);
    EXPECT_NEAR(CELTT.SIGV, 0.429f, 0.0005f);
    // Checks the result against a method independent of the program's formula, besides the literal
    // value above.
    EXPECT_NEAR(CELTT.SIGV, propagated_sd(c.cell, c.sd), 1e-3);
    // VV times WW is the unit matrix, XX times YY too
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            float p = 0.0f, q = 0.0f;
            for (int k = 1; k <= 3; ++k) {
                p += MATRIX.VV(i, k) * MATRIX.WW(k, j);
                q += MATRIX.XX(i, k) * MATRIX.YY(k, j);
            }
            EXPECT_NEAR(p, i == j ? 1.0f : 0.0f, 1e-5f);
            EXPECT_NEAR(q, i == j ? 1.0f : 0.0f, 1e-4f);
        }
    // the columns of VV have the lengths of the axes and the metric tensor is VV^T VV
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            float g = 0.0f;
            for (int k = 1; k <= 3; ++k) g += MATRIX.VV(k, i) * MATRIX.VV(k, j);
            // The tolerance is relative for elements above 1 and absolute below. XX(3,3) = 144 may
            // differ by 0.029, while a small off-diagonal element keeps 2e-4.
            EXPECT_NEAR(g, MATRIX.XX(i, j), 2e-4f * std::max(1.0f, std::fabs(MATRIX.XX(i, j))));
        }
    // Exact zeros: VV is upper triangular, which puts a along the first Cartesian axis and b in
    // the plane of the first two.
    EXPECT_EQ(MATRIX.VV(2, 1), 0.0f);
    EXPECT_EQ(MATRIX.VV(3, 1), 0.0f);
    EXPECT_EQ(MATRIX.VV(3, 2), 0.0f);
    EXPECT_NEAR(CELTT.SA(), std::sin(80.0 * M_PI / 180.0), 1e-6);
    EXPECT_NEAR(CELTT.CC(), std::cos(95.0 * M_PI / 180.0), 1e-6);
}

// Three equal lengths move together and so do three equal angles; the two contributions add in
// quadrature. Lengths give 3V/a * 0.002 = 0.328 and angles about 0.133, together 0.354. Six
// independent errors would give only about 0.20.
TEST(CellComputation, RhombohedralAxesGiveTheHexagonalCell) {
    test::TempWorkDir dir;
    const CellCase c = {5, 0, 1, {8, 8, 8, 70, 70, 70}, {0.002f, 0.002f, 0.002f, 0.02f, 0.02f, 0.02f}};
    const test::RunResult r = compute(dir, c);
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_NEAR(CRYSA.VOLUM, 437.18f, 0.01f);
    EXPECT_NEAR(CELTT.SIGV, 0.354f, 0.0005f);
    EXPECT_GT(CELTT.AHEX, 0.0f);
    EXPECT_EQ(CELTT.ARHMB, 0.0f);
    EXPECT_TRUE(has_line(r.lis2, " The equivalent hexagonal cell has A =" + edit_F(CELTT.AHEX, 8, 4) + " and C =" +
                                     edit_F(CELTT.CHEX, 8, 4)));
}

TEST(CellComputation, RLatticeOnHexagonalAxesGivesTheRhombohedralCell) {
    test::TempWorkDir dir;
    // Lattice code 7 on hexagonal axes leads to the rhombohedral cell: a = sqrt(10^2/3 + 20^2/9) =
    // 8.8192, and sin(alpha/2) = 1.5/sqrt(3 + (20/10)^2) gives alpha = 69.075.
    const test::RunResult r = compute(dir, {6, 3, 7, {10, 10, 20, 90, 90, 120}, {0, 0, 0, 0, 0, 0}});
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_NEAR(CELTT.ARHMB, 8.8192f, 5e-5f);
    EXPECT_NEAR(CELTT.ALPRHM, 69.075f, 5e-4f);
    EXPECT_EQ(CELTT.AHEX, 0.0f);
    EXPECT_TRUE(has_line(r.lis2, " The equivalent rhombohedral cell has A =  8.8192 and Alpha =  69.08"));
}

TEST(CellComputation, TheEquivalentCellsGoBackAndForth) {
    // the rhombohedral cell of a = 10, c = 20 on hexagonal axes gives that hexagonal cell back
    test::TempWorkDir dir;
    // The input is rounded to the digits shown, so the axes return within 2e-4 and not exactly.
    // For example, 2 * 8.8192 * sin(34.5375 degrees) gives 10.
    const test::RunResult r = compute(dir, {5, 0, 1, {8.8192f, 8.8192f, 8.8192f, 69.075f, 69.075f, 69.075f}, {}});
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_NEAR(CELTT.AHEX, 10.0f, 2e-4f);
    EXPECT_NEAR(CELTT.CHEX, 20.0f, 2e-4f);
}

TEST(CellComputation, PrimitiveHexagonalCellHasNoEquivalentCell) {
    test::TempWorkDir dir;
    // The axes are those of the R-lattice test, but with lattice code 1 none of the four
    // equivalent constants may be set.
    const test::RunResult r = compute(dir, {7, 3, 1, {10, 10, 20, 90, 90, 120}, {0.001f, 0.001f, 0.002f, 0, 0, 0}});
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_EQ(CELTT.AHEX, 0.0f);
    EXPECT_EQ(CELTT.CHEX, 0.0f);
    EXPECT_EQ(CELTT.ARHMB, 0.0f);
    EXPECT_EQ(CELTT.ALPRHM, 0.0f);
    for (const std::string& l : r.lis2) EXPECT_EQ(l.find("equivalent"), std::string::npos) << l;
    // V = sqrt(3)/2 * a^2 * c with a and b tied, so the squared terms are 3 * a^2 * c^2 * sd(a)^2
    // and 0.75 * a^4 * sd(c)^2. With a^2 taken out of the root, this is 10 * sqrt(0.0003 + 0.0012)
    // = 0.387.
    EXPECT_NEAR(CELTT.SIGV, 10.0f * std::sqrt(0.75f * 100.0f * 4e-6f + 3.0f * 400.0f * 1e-6f), 1e-5f);
}

TEST(CellComputation, MonoclinicWithoutAngleError) {
    test::TempWorkDir dir;
    const CellCase c = {2, 2, 1, {10, 11, 12, 90, 105, 90}, {0.001f, 0.002f, 0.003f, 0, 0, 0}};
    ASSERT_EQ(compute(dir, c).status, kExitNormal);
    // The sum of the squared length terms, (bc sd(a))^2 + (ac sd(b))^2 + (ab sd(c))^2 = 0.1839.
    // Its root times sin(beta) gives 0.414; angle terms vanish because their deviations are zero.
    const float T = 121.0f * 144.0f * 1e-6f + 100.0f * 144.0f * 4e-6f + 100.0f * 121.0f * 9e-6f;
    EXPECT_NEAR(CELTT.SIGV, std::sin(105.0f / 57.29578f) * std::sqrt(T), 1e-5f);
    EXPECT_NEAR(CELTT.SIGV, propagated_sd(c.cell, c.sd), 1e-4);
}

TEST(CellComputation, TetragonalLengthsMoveTogether) {
    test::TempWorkDir dir;
    // a and b count as one parameter: the terms are 0.8 and 0.3, giving 0.854. Taken as
    // independent they would give 0.640.
    ASSERT_EQ(compute(dir, {4, 3, 1, {10, 10, 20, 90, 90, 90}, {0.002f, 0.002f, 0.003f, 0, 0, 0}}).status, kExitNormal);
    // V = a^2 c: dV/da = 2ac, dV/dc = a^2
    EXPECT_NEAR(CELTT.SIGV, std::sqrt(std::pow(2 * 10.0 * 20 * 0.002, 2) + std::pow(100.0 * 0.003, 2)), 1e-5);
}

TEST(CellComputation, RefusedCellStopsBeforeAnyOutput) {
    test::TempWorkDir dir;
    const test::RunResult r = compute(dir, {4, 3, 1, {10, 10.2f, 20, 90, 90, 90}, {}});
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, " ERROR : CELL and SPGR incompatible"));
    EXPECT_FALSE(has_line(r.lis2, " Real cell lattice constants are"));
}

TEST(CellComputation, CellWithoutVolumeStops) {
    test::TempWorkDir dir;
    // A triclinic cell has no symmetry constraint to fail, so it is the volume test that stops
    // this one. Since 60 + 60 is less than 150, the three axes cannot close in space and the term
    // under the root is about -0.68.
    const test::RunResult r = compute(dir, {1, 0, 1, {10, 10, 10, 60, 60, 150}, {}});
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, std::string(" ERROR : ") + kNoVolumeMessage));
    EXPECT_FALSE(has_line(r.lis2, " Real cell lattice constants are"));
}

TEST(CellComputation, VolumeTestOfTheCell) {
    struct Row { Six cell; bool volume; };
    // The last two rows bracket the flat limit: three angles of 120 add up to 360, so the axes lie
    // in a plane and the root term is 0, while at 119 it is about 0.067.
    const Row rows[] = {
        {{10, 11, 12, 80, 85, 95}, true},  {{0, 11, 12, 90, 90, 90}, false}, {{10, -1, 12, 90, 90, 90}, false},
        {{10, 10, 10, 60, 60, 150}, false}, {{10, 10, 10, 0, 90, 90}, false}, {{10, 10, 10, 90, 90, 180}, false},
        {{10, 10, 10, 120, 120, 120}, false}, {{10, 10, 10, 119, 119, 119}, true},
    };
    for (const Row& row : rows) {
        // cell_has_volume takes no arguments and reads the cell from CRYSA, so the row has to be
        // stored there first.
        for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = row.cell[i - 1];
        EXPECT_EQ(cell_has_volume(), row.volume) << row.cell[0] << " " << row.cell[3] << " " << row.cell[5];
    }
}

}  // namespace
}  // namespace tormex::cell_computation_test

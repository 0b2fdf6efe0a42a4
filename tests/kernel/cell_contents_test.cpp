// Volume, reciprocal cell and metric tensor of a cell (checked against cctbx), and the cell
// contents of the crystal data compared with an atom list.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "crystal_fixtures.hpp"
#include "file_fixtures.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/run_end.hpp"
#include "test_support.hpp"

namespace tormex::cell_contents_test {
namespace {

using test::has_run;

// Checks the cell geometry and the counts of atoms per element. RCELLR (volume and reciprocal
// cell) and CELLRR (metric tensor) are compared with worked values and with the output of a cctbx
// script. CELZAT turns the types held in CRYSA and CRYSB into lists by falling atomic number, and
// CELZIN then counts an atom list in those same positions. CELZAT must therefore run first, as its
// NCELLZ is an input of CELZIN. The last test runs both inside run_program, to see the error stop
// as an exit status.
TEST(Rcellr, WorkedCells) {
    // For 5, 6, 7 with beta 80 the volume is 210 sin 80 = 206.81, the first reciprocal edge is 1 /
    // (5 sin 80) = 0.20309, and the reciprocal beta is 180 - 80 = 100. With beta 100 the sine is
    // the same, so only that angle changes.
    struct Case {
        FArray<float, 6> cell;
        float v;
        FArray<float, 6> rcell;
    } cases[] = {
        {{10, 10, 10, 90, 90, 90}, 1000.0f, {0.1f, 0.1f, 0.1f, 90, 90, 90}},
        {{5, 6, 7, 90, 80, 90}, 206.81f, {0.20309f, 0.16667f, 0.14506f, 90, 100, 90}},
        {{5, 6, 7, 90, 100, 90}, 206.81f, {0.20309f, 0.16667f, 0.14506f, 90, 80, 90}},
    };
    for (const Case& c : cases) {
        float V = 0.0f;
        FArray<float, 6> R;
        RCELLR(c.cell, V, R);
        EXPECT_NEAR(V, c.v, 0.005f) << c.cell(5);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(R(i), c.rcell(i), 0.000005f) << i;
        for (int i = 4; i <= 6; ++i) EXPECT_NEAR(R(i), c.rcell(i), 0.0001f) << i;
    }
    // the result may overwrite the cell
    FArray<float, 6> cell = {5, 6, 7, 90, 80, 90};
    float V = 0.0f;
    // Input and output are the same array here, so RCELLR may not store a result over a cell value
    // that it still needs.
    RCELLR(cell, V, cell);
    EXPECT_NEAR(cell(1), 0.20309f, 0.000005f);
    EXPECT_NEAR(cell(5), 100.0f, 0.0001f);
}

TEST(Rcellr, CellsWithoutVolume) {
    // In turn: a zero edge, a negative edge, three angles that add up to 360 and so lie flat, an
    // angle of 180, and an angle of 30 that is larger than the other two together.
    const FArray<float, 6> cells[] = {
        {0, 6, 7, 90, 90, 90}, {5, -6, 7, 90, 90, 90}, {5, 6, 7, 120, 120, 120}, {5, 6, 7, 90, 90, 180}, {5, 6, 7, 10, 10, 30}};
    for (const auto& c : cells) {
        // The results start at values other than zero, so the zeros expected below must have been
        // written by RCELLR.
        float V = -1.0f;
        FArray<float, 6> R = {1, 1, 1, 1, 1, 1};
        RCELLR(c, V, R);
        EXPECT_EQ(V, 0.0f) << c(1) << " " << c(4) << " " << c(6);
        for (float r : R) EXPECT_EQ(r, 0.0f);
    }
}

TEST(Rcellr, AgreesWithCctbx) {
    test::TempWorkDir dir;
    const FArray<float, 6> cells[] = {{10.123f, 8.456f, 15.789f, 90, 98.76f, 90}, {10, 11, 12, 80, 85, 95},
                                          {7, 7, 9, 90, 90, 120},        {6.5f, 6.5f, 6.5f, 72, 72, 72},
                                          {3.2f, 17.9f, 25.1f, 101.3f, 92.7f, 117.4f}};
    std::ostringstream script;
    script << "from cctbx import uctbx\n";
    for (const auto& c : cells) {
        // For each cell the script prints 13 numbers: the volume, six reciprocal parameters and
        // six metric terms. The loop below reads them back in this order, so both must change
        // together.
        script << "uc = uctbx.unit_cell((" << c(1) << "," << c(2) << "," << c(3) << "," << c(4) << "," << c(5) << ","
               << c(6) << "))\n"
               << "print(uc.volume(), *uc.reciprocal_parameters(), *uc.metrical_matrix())\n";
    }
    const std::string out = test::system_python(script.str());
    if (out.empty()) return;  // a missing reference or a failed script, reported by the helper
    std::istringstream in(out);
    for (const auto& c : cells) {
        double v = 0, r[6], g[6];  // metrical matrix: aa, bb, cc, ab, ac, bc
        in >> v;
        for (double& x : r) in >> x;
        for (double& x : g) in >> x;
        float V = 0.0f;
        FArray<float, 6> R;
        RCELLR(c, V, R);
        // The tolerance for the volume and the edges is relative, about the precision of a float;
        // the angles get a fixed one in degrees.
        EXPECT_NEAR(V, v, 2e-6 * v);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(R(i), r[i - 1], 2e-6 * r[i - 1]) << i;
        for (int i = 4; i <= 6; ++i) EXPECT_NEAR(R(i), r[i - 1], 2e-4) << i;
        Mat33f RR;
        CELLRR(c, RR);
        // The six terms fill a symmetric matrix: g[3] is ab at (1,2), g[4] is ac at (1,3) and g[5]
        // is bc at (2,3).
        const double want[3][3] = {{g[0], g[3], g[4]}, {g[3], g[1], g[5]}, {g[4], g[5], g[2]}};
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                // The tolerance is scaled by the sum of the squared edges, because a relative one
                // would vanish for terms that are zero at 90 degrees.
                EXPECT_NEAR(RR(i, j), want[i - 1][j - 1], 2e-6 * std::fabs(g[0] + g[1] + g[2])) << i << j;
            }
        }
    }
}

TEST(Cellrr, MonoclinicCell) {
    const FArray<float, 6> cell = {5, 6, 7, 90, 80, 90};
    Mat33f RR;
    CELLRR(cell, RR);
    EXPECT_EQ(RR(1, 1), 25.0f);
    EXPECT_EQ(RR(2, 2), 36.0f);
    EXPECT_EQ(RR(3, 3), 49.0f);
    // The term is c times a times cos beta, 7 * 5 * cos 80, about 6.08; the divisor turns degrees
    // into radians.
    EXPECT_NEAR(RR(3, 1), 35.0f * std::cos(80.0f / 57.2957795f), 1e-5f);
    EXPECT_EQ(RR(3, 1), RR(1, 3));
    // The cosine of 90 degrees need not come out as exactly zero in floating point, hence a
    // tolerance here, while the mirrored elements must be equal to the last bit.
    EXPECT_NEAR(RR(2, 1), 0.0f, 1e-5f);
    EXPECT_NEAR(RR(3, 2), 0.0f, 1e-5f);
    EXPECT_EQ(RR(2, 1), RR(1, 2));
    EXPECT_EQ(RR(3, 2), RR(2, 3));
}

struct CellContentsTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    FArray<FStr<2>, 10> ACELTY;
    FArray<int32_t, 10> NCELTY;
    FArray<int32_t, 10> NCELLZ;
    void set_types(const std::vector<std::pair<const char*, float>>& types) {
        CRYSA.NTYPE = static_cast<int32_t>(types.size());
        // All ten positions are cleared first, so no type of an earlier setting remains behind the
        // new ones. The arrays hold ten, so a list may not be longer than that.
        for (int t = 1; t <= 10; ++t) {
            CRYSB.CELATY(t).blank();
            CRYSA.CELALL(t) = 0.0f;
        }
        int t = 1;
        for (const auto& [s, n] : types) {
            CRYSB.CELATY(t) = s;
            CRYSA.CELALL(t++) = n;
        }
    }
};

TEST_F(CellContentsTest, ElementsInFallingAtomicNumber) {
    // The types are given out of order, so each count has to move with its symbol: the 80 of C
    // goes from position 1 to position 3.
    set_types({{"C", 80}, {"H", 64}, {"N", 8}, {"O", 8}});
    CELZAT(ACELTY, NCELTY, NCELLZ);
    const char* sym[4] = {"O", "N", "C", "H"};
    const int32_t z[4] = {8, 7, 6, 1};
    const int32_t n[4] = {8, 8, 80, 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(ACELTY(i + 1) == sym[i]) << i;
        EXPECT_EQ(NCELLZ(i + 1), z[i]) << i;
        EXPECT_EQ(NCELTY(i + 1), n[i]) << i;
    }
    for (int i = 4; i < 10; ++i) {
        EXPECT_TRUE(ACELTY(i + 1).is_blank());
        EXPECT_EQ(NCELLZ(i + 1), 0);
        EXPECT_EQ(NCELTY(i + 1), 0);
    }
    EXPECT_TRUE(has_run(test::unit_records(8), {" Cell contents.  Atoms:     O    N    C    H",
                                                "                 Z =  :     8    7    6    1",
                                                " Total number of atoms:     8    8   80   64"}));
}

TEST_F(CellContentsTest, TypesOfOneElementAreMerged) {
    // O and o are one element in spite of the case, and their counts add up: 4 + 8 = 12. Xx is
    // dropped along with its 3 atoms, which leaves five types with three filled positions.
    set_types({{"O", 4}, {"Cu", 2}, {"o", 8}, {"Xx", 3}, {"H", 7.5f}});
    CELZAT(ACELTY, NCELTY, NCELLZ);
    EXPECT_TRUE(ACELTY(1) == "Cu");
    EXPECT_EQ(NCELTY(1), 2);
    EXPECT_TRUE(ACELTY(2) == "O");  // the symbol of the first type of the element
    EXPECT_EQ(NCELTY(2), 12);
    EXPECT_EQ(NCELLZ(2), 8);
    EXPECT_TRUE(ACELTY(3) == "H");
    EXPECT_EQ(NCELTY(3), 8);  // the nearest integer of 7.5
    // the symbol that is no element is in no position; the spare positions print blank
    EXPECT_TRUE(ACELTY(4).is_blank());
    EXPECT_TRUE(has_run(test::unit_records(8), {" Cell contents.  Atoms:     Cu   O    H",
                                                "                 Z =  :    29    8    1    0    0",
                                                " Total number of atoms:     2   12    8    0    0"}));
}

TEST_F(CellContentsTest, AtomsOverTheCell) {
    test::load_p21c();  // IMULT 4; types C, H, N, O
    CELZAT(ACELTY, NCELTY, NCELLZ);
    // Each atom counts as IMULT times its occupancy, divided by the divisor of its position: 4 *
    // 1.0 / 2 = 2 on a centre.
    const float atoms[6][10] = {
        {0.1f, 0.2f, 0.3f, 1.0f},  // general position: 4
        {0, 0, 0, 1.0f},           // on a centre, divisor 2: 2
        {0.2f, 0.3f, 0.4f, 0.5f},  // 2
        {0.3f, 0.4f, 0.1f, 0.3f},  // 1.2 -> 1
        {0.4f, 0.1f, 0.2f, 1.0f},  // hydrogen: 4
        {0.5f, 0.5f, 0.5f, 1.0f},  // oxygen on a centre: 2
    };
    const int32_t iz[6] = {6, 6, 7, 7, 1, 8};
    FArray<int32_t, 10> NCELIN;
    // The C array is laid out with ten values per atom, so the view takes 10 as its first extent
    // and the number of atoms as its second.
    CELZIN(FSpan2<const float>(&atoms[0][0], 10, 6), FSpan<const int32_t>(iz, 6), 6, NCELLZ, NCELIN);
    // positions O, N, C, H
    EXPECT_EQ(NCELIN(1), 2);
    // The two nitrogen atoms give 2 + 1.2 = 3.2, stored as 3; the carbon below gives 4 + 2 = 6.
    EXPECT_EQ(NCELIN(2), 3);
    EXPECT_EQ(NCELIN(3), 6);
    EXPECT_EQ(NCELIN(4), 4);
    EXPECT_TRUE(has_run(test::unit_records(8), {" Number of atoms input:     2    3    6    4"}));
}

TEST_F(CellContentsTest, HydrogenWithoutAHydrogenTypeIsNotCounted) {
    test::load_p21c();
    // This replaces the H type, so no position has atomic number 1. Atoms with 1 or -1 are then
    // left out without an error stop, unlike the other elements, as the next test shows.
    CRYSB.CELATY(2) = "S";
    CELZAT(ACELTY, NCELTY, NCELLZ);
    const float atoms[2][10] = {{0.1f, 0.2f, 0.3f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}};
    const int32_t iz[2] = {1, -1};
    FArray<int32_t, 10> NCELIN;
    CELZIN(FSpan2<const float>(&atoms[0][0], 10, 2), FSpan<const int32_t>(iz, 2), 2, NCELLZ, NCELIN);
    for (int32_t n : NCELIN) EXPECT_EQ(n, 0);
}

TEST(CellContentsStop, AtomOfATypeTheCrystalDataDoNotName) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([] {
        test::load_p21c();
        FArray<FStr<2>, 10> ACELTY;
        FArray<int32_t, 10> NCELTY, NCELLZ, NCELIN;
        CELZAT(ACELTY, NCELTY, NCELLZ);
        const float atom[10] = {0.1f, 0.2f, 0.3f, 1.0f};
        // Atomic number 17 is none of the C, H, N and O of the loaded crystal data, so CELZIN
        // stops with error 585.
        const int32_t iz = 17;
        CELZIN(FSpan2<const float>(atom, 10, 1), FSpan<const int32_t>(&iz, 1), 1, NCELLZ, NCELIN);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), {" ERROR :  Input atom type not defined by crysda"}));
    EXPECT_TRUE(has_run(console.lines(), {" ERROR NUMBER   585"}));
}

}  // namespace
}  // namespace tormex::cell_contents_test

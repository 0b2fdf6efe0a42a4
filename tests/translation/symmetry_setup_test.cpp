// The symmetry and normalisation set-up of a translation-search pass: the steps of EMIN with their
// expected mean E^2 and the constant BBB, the operation table with the inverted copies of a
// centrosymmetric group, the multiplication table of the rotations and its listing, the cleared
// peak list and the item file opened for the coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "front_run_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::symmetry_setup_test {
namespace {

using namespace test::translation;

// The run's expanded column with `items` items of the loaded group's length (the first value of item n
// is n).
void write_binfc2(int items = 0) {
    BufbufRecord& b = BUFBUF;
    // The item length follows the loaded group: three leading values, then an amplitude and a
    // phase for each stored rotation. P 21 21 21 with four rotations gives 2 * 4 + 3 = 11. CRYSA
    // must therefore hold the group before this is called, which is why the calls sit inside the
    // body of a run.
    b.NITFC2 = 2 * CRYSA.NSYMM + 3;
    ExpandedColumn& expanded_column = kimbra_run().expanded_column;
    expanded_column.start(b.NITFC2);
    for (int n = 1; n <= items; ++n) {
        // Just the first value is set, as a marker to recognise the item by; the rest is whatever
        // BUFBUF holds. With items = 0 the loop does not run and the column is started but empty.
        b.FITFC2(1) = static_cast<float>(n);
        expanded_column.append(b.FITFC2);
    }
}

// The default cell has three right angles and unequal axes, so monoclinic, tetragonal and cubic
// cases have to pass a cell of their own.
FrontSetup group(const char* spgr, const char* cell = "10.1 11.2 12.3 90 90 90") {
    FrontSetup s;
    s.spgr = spgr;
    s.cell = cell;
    return s;
}

// KIMBIN on the group of `s` with EMIN, PSQ 0.4 and P1SQ 0.1.
FrontRun run_kimbin(const FrontSetup& s, float emin, const std::function<void()>& before = [] {},
                    const std::function<void()>& after = [] {}) {
    // The order matters: before() comes after the default controls, so a test can overwrite them
    // or alter CRYSA and still be ahead of KIMBIN. after() runs inside the same run, so a second
    // pass started there sees the state the first one left.
    return run_front(s, [&] {
        write_binfc2();
        kimbra_run().COTRA.EMIN = emin;
        XDATX.PSQ = 0.4f;
        XDATX.P1SQ = 0.1f;
        before();
        entry_KIMBIN(kimbra_run());
        after();
    });
}

TEST(SymmetrySetup, StepsOfEminAndTheConstantOfTheCoefficients) {
    struct Case {
        float emin;
        bool centric;
        float emin_after;
        float EO2AV;
        const char* reset;  // the screen line's number, nullptr: none
    };
    // EMIN goes to the nearest of 0, 0.5, 1 and 1.5, with the midpoints 0.75 and 1.25 going up and
    // 2.0 held at 1.5. A value close to a step, such as 0.505, is kept as it is but takes the mean
    // of that step. For acentric data the mean of E^2 above the limit is 1 + EMIN^2, so step 0.5
    // gives 1.25 and step 1.5 gives 3.25; the centric means are larger from 0.5 upwards.
    const Case cases[] = {
        {0.0f, false, 0.0f, 1.0f, nullptr},   {0.0f, true, 0.0f, 1.0f, nullptr},
        {0.24f, false, 0.0f, 1.0f, "0.00"},   {0.3f, false, 0.5f, 1.25f, "0.50"},
        {0.505f, false, 0.505f, 1.25f, nullptr}, {0.505f, true, 0.505f, 1.5705f, nullptr},
        {0.75f, true, 1.0f, 2.5251f, "1.00"}, {1.0f, false, 1.0f, 2.0f, nullptr},
        {1.25f, false, 1.5f, 3.25f, "1.50"},  {2.0f, false, 1.5f, 3.25f, "1.50"},
        {2.0f, true, 1.5f, 3.908f, "1.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.emin) + (c.centric ? " centric" : " acentric"));
        // Both groups accept the same monoclinic cell, so a centric and an acentric case differ in
        // the group and not in the cell.
        const FrontRun r = run_kimbin(group(c.centric ? "P 21/C" : "P 21", "10.1 11.2 12.3 90 101.5 90"), c.emin);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        const CotraRecord& t = kimbra_run().COTRA;
        EXPECT_FLOAT_EQ(t.EMIN, c.emin_after);
        EXPECT_FLOAT_EQ(t.EO2AV, c.EO2AV);
        // BBB makes the expected mean of the coefficients zero
        const float psq = 0.4f, p1sq = 0.1f;
        // For EO2AV = 1.25 this is 1.25 - 0.4 * (0.9 + 0.125) = 0.84. The tolerance allows for the
        // rounding of single precision, as the set-up may group the terms differently.
        EXPECT_NEAR(t.BBB, t.EO2AV - psq * ((1.0f - p1sq) + p1sq * t.EO2AV), 1e-6f);
        if (c.emin == 0.0f) {
            // With EO2AV = 1 the bracket is 0.9 + 0.1 = 1, so P1SQ drops out and BBB is 0.6.
            EXPECT_FLOAT_EQ(t.BBB, 1.0f - psq);
        }
        EXPECT_EQ(holds(r.console, " Reset value for Emin:"), c.reset != nullptr) << joined(r.console);
        if (c.reset != nullptr) {
            EXPECT_TRUE(has(r.console, std::string(" Reset value for Emin:       ") + c.reset)) << joined(r.console);
        }
    }
}

TEST(SymmetrySetup, TheRoundedEminStaysForTheNextPass) {
    // The first pass turns 0.3 into 0.5 and reports it. The second starts from 0.5, already a
    // step, so it has nothing to reset and the message count over both passes stays at one.
    const FrontRun r = run_kimbin(group("P 21 21 21"), 0.3f, [] {}, [] {
        write_binfc2();
        entry_KIMBIN(kimbra_run());
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_FLOAT_EQ(kimbra_run().COTRA.EMIN, 0.5f);
    EXPECT_EQ(count_holding(r.console, " Reset value for Emin:"), 1);
}

TEST(SymmetrySetup, NormalisationValuesAreListed) {
    const FrontRun r = run_kimbin(group("P 21 21 21"), 0.0f, [] {
        kimbra_run().COTRA.SCX = 1.5f;
        kimbra_run().COTRA.BOVX = 2.25f;
        kimbra_run().COTRA.DAMPX = -0.5f;
        kimbra_run().COTRA.SMM = 0.00001f;
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const Lines expected = {"    P1SQ       PSQ       EMIN      EO2AV      BBB",
                            "   0.10000   0.40000   0.00000   1.00000   0.60000",
                            "   Scale      BH        Damp-F      SMM  sharpening params",
                            "   1.50000   2.25000  -0.50000   0.00001",
                            " Symmetry operations for sp.gr. P 21 21 21"};
    // The lines must follow one another without a gap, but anything may stand before or after
    // them. Trailing blanks are ignored on both sides.
    const auto at = std::search(r.lis2.begin(), r.lis2.end(), expected.begin(), expected.end(),
                                [](const std::string& a, const std::string& b) { return rtrim(a) == rtrim(b); });
    EXPECT_NE(at, r.lis2.end()) << joined(r.lis2);
}

TEST(SymmetrySetup, InvertedCopiesOfACentrosymmetricGroup) {
    const FrontRun r = run_kimbin(group("P 21/M", "10.1 11.2 12.3 90 101.5 90"), 0.0f);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    // The stored operators number two and the inverted copies double them; the checks below index
    // operations 3 and 4, so a wrong count ends the test here.
    ASSERT_EQ(CRYSA.NSYMM, 2);
    ASSERT_EQ(CRYSA.NSYMC, 4);
    // Operation i + 2 is operation i with the rotation negated and the translation replaced by 1 -
    // t modulo 1, so the 0.500 of operation 2 stays 0.500 in operation 4.
    const Lines expected = {
        "   1 :  /   1  0  0   0.000  /   0  1  0   0.000  /   0  0  1   0.000",
        "   2 :  /  -1  0  0   0.000  /   0  1  0   0.500  /   0  0 -1   0.000",
        "   3 :  /  -1  0  0   0.000  /   0 -1  0   0.000  /   0  0 -1   0.000",
        "   4 :  /   1  0  0   0.000  /   0 -1  0   0.500  /   0  0  1   0.000",
    };
    const auto at = std::search(r.lis2.begin(), r.lis2.end(), expected.begin(), expected.end());
    EXPECT_NE(at, r.lis2.end()) << joined(r.lis2);
    // Entry (i, j) is the operation whose rotation is the product of rotations i and j. For 2 x 3,
    // diag(-1, 1, -1) times diag(-1, -1, -1) is diag(1, -1, 1), the rotation of operation 4.
    const int32_t muls[4][4] = {{1, 2, 3, 4}, {2, 1, 4, 3}, {3, 4, 1, 2}, {4, 3, 2, 1}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(kimbra_run().COTRA.MULS(i, j), muls[i - 1][j - 1]) << i << " " << j;
    // a translation of 0 stays 0 in the copy
    EXPECT_EQ(kimbra_run().COTRA.TT(2, 3), 0.0f);
    EXPECT_EQ(kimbra_run().COTRA.TT(1, 4), 0.0f);
    // without extended print the table is built but not listed
    EXPECT_FALSE(holds(r.lis2, "Multiplication table"));
}

TEST(SymmetrySetup, AQuarterTranslationBecomesThreeQuartersInTheCopy) {
    const FrontRun r = run_kimbin(group("I 41/A", "12.0 12.0 15.0 90 90 90"), 0.0f);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    ASSERT_EQ(CRYSA.ICENT, 2);
    int quarters = 0;
    for (int i = 1; i <= CRYSA.NSYMM; ++i) {
        for (int k = 1; k <= 3; ++k) {
            // The exact comparison works because 0.25 has an exact binary form.
            if (CRYSA.TSYMM(k, i) == 0.25f) {
                ++quarters;
                EXPECT_FLOAT_EQ(kimbra_run().COTRA.TT(k, i + CRYSA.NSYMM), 0.75f);
            }
            if (CRYSA.TSYMM(k, i) == 0.0f) {
                EXPECT_EQ(kimbra_run().COTRA.TT(k, i + CRYSA.NSYMM), 0.0f);
            }
        }
    }
    // Without a quarter translation in the stored operators the check in the loop would never run
    // and the test would pass without proving anything.
    EXPECT_GT(quarters, 0);
}

TEST(SymmetrySetup, MultiplicationTableOfTheRotations) {
    struct Case {
        const char* spgr;
        const char* cell;
        int32_t nsymc;
    };
    // The counts include the inverted copies but not the lattice centring: F M -3 M has 24 stored
    // rotations doubled to 48, not multiplied by its four lattice points.
    const Case cases[] = {
        {"P 21 21 21", "10.1 11.2 12.3 90 90 90", 4},
        {"P 41 21 2", "9.5 9.5 14.3 90 90 90", 8},
        {"P 21/C", "10.1 11.2 12.3 90 101.5 90", 4},
        {"P 43 3 2", "12.0 12.0 12.0 90 90 90", 24},
        {"F M -3 M", "12.0 12.0 12.0 90 90 90", 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spgr);
        const FrontRun r = run_kimbin(group(c.spgr, c.cell), 0.0f);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        ASSERT_EQ(CRYSA.NSYMC, c.nsymc);
        const CotraRecord& t = kimbra_run().COTRA;
        bool ordered = false;  // some product depends on the order of its factors
        for (int i = 1; i <= c.nsymc; ++i) {
            for (int j = 1; j <= c.nsymc; ++j) {
                const int m = t.MULS(i, j);
                // The bounds are asserted first because m is used as an index into IRR just below.
                ASSERT_GE(m, 1);
                ASSERT_LE(m, c.nsymc);
                for (int row = 1; row <= 3; ++row) {
                    for (int col = 1; col <= 3; ++col) {
                        int p = 0;
                        // Rotation i is the left factor and j the right one; swapping them would
                        // still pass for the groups of four, whose rotations are diagonal, but not
                        // for the larger ones.
                        for (int k = 1; k <= 3; ++k) p += t.IRR(row, k, i) * t.IRR(k, col, j);
                        EXPECT_EQ(t.IRR(row, col, m), p) << i << " x " << j;
                    }
                }
                if (t.MULS(i, j) != t.MULS(j, i)) ordered = true;
            }
        }
        EXPECT_EQ(ordered, c.nsymc >= 8) << "the cubic and tetragonal groups do not commute";
        // operations beyond the table are left alone
        if (c.nsymc < MAXSYC) {
            EXPECT_EQ(t.IRR(1, 1, c.nsymc + 1), 0);
        }
    }
}

TEST(SymmetrySetup, ARotationProductOutsideTheTableStopsTheRun) {
    const FrontRun r = run_kimbin(group("P 21 21 21"), 0.0f, [] {
        // a threefold axis along z in place of the second operation
        const int32_t three[3][3] = {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}};
        // The square of this rotation has the rows (-1 1 0), (-1 0 0) and (0 0 1). The other three
        // rotations of the group are diagonal, so no operation matches the product 2 x 2. The
        // change is made in CRYSA ahead of KIMBIN, which builds its table from there.
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; col <= 3; ++col) CRYSA.IRSYMM(row, col, 2) = three[row - 1][col - 1];
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.console, " ERROR : Symmetry error")) << joined(r.console);
    EXPECT_TRUE(holds(r.lis1, "SYTRA")) << joined(r.lis1);
}

TEST(SymmetrySetup, TheMultiplicationTableIsListedUnderExtendedPrint) {
    const FrontRun r = run_kimbin(group("F M -3 M", "12.0 12.0 12.0 90 90 90"), 0.0f,
                                  [] { SYSTC.set(RunSwitch::SWPRI, true); });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    std::string head1 = "     ", head2 = "     ", row1 = "  1  ", row1b = " 25  ";
    // Each number takes three columns after a margin of five, and a line holds 24 of them, so 48
    // operations need two heading lines and two lines per row.
    for (int j = 1; j <= 24; ++j) head1 += (j < 10 ? "  " : " ") + std::to_string(j);
    for (int j = 25; j <= 48; ++j) head2 += " " + std::to_string(j);
    // the identity is operation 1: its row is the operations in order
    for (int j = 1; j <= 24; ++j) row1 += (j < 10 ? "  " : " ") + std::to_string(j);
    // The loop starts at 26 because 25 already stands in row1b: on the second line of a row the
    // first value takes the place of the row number, followed by two blanks.
    for (int j = 26; j <= 48; ++j) row1b += " " + std::to_string(j);
    const Lines expected = {"0Multiplication table for symmetry operations", head1, head2, row1, row1b};
    const auto at = std::search(r.lis2.begin(), r.lis2.end(), expected.begin(), expected.end());
    EXPECT_NE(at, r.lis2.end()) << joined(r.lis2);
}

TEST(SymmetrySetup, PeakListClearedMapTypeSetItemsKept) {
    float first = 0.0f;
    const FrontRun r = run_front(group("P 21 21 21"), [&] {
        // run_front is called directly here because run_kimbin would start an empty column; the
        // two items carry 1 and 2 as their first values.
        write_binfc2(2);
        kimbra_run().PIEK.NPK = 7;
        kimbra_run().PIEK.RHO(51) = 5.0f;
        kimbra_run().PIEK.SH(3, 51) = 0.5f;
        kimbra_run().PIEK.IBOTS(2) = 4;
        kimbra_run().PIEK.BOTS(2) = 2.5f;
        entry_KIMBIN(kimbra_run());
        // the fragment's items stand as they were, the first one first
        FArray<float, 51> item;
        // If the item cannot be read, first stays 0 and the comparison with 1 after the run fails.
        if (kimbra_run().expanded_column.item(1, item)) first = item(1);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(kimbra_run().PIEK.NPK, 0);
    EXPECT_EQ(kimbra_run().PIEK.RHO(51), 0.0f);
    EXPECT_EQ(kimbra_run().PIEK.SH(3, 51), 0.0f);
    // The clearing covers the peak count, heights and positions, but IBOTS and BOTS must come
    // through a pass with their values intact.
    EXPECT_EQ(kimbra_run().PIEK.IBOTS(2), 4);
    EXPECT_EQ(kimbra_run().PIEK.BOTS(2), 2.5f);
    EXPECT_EQ(SYSTA.kstat(StatusWord::IMAP), 5);
}

}  // namespace
}  // namespace tormex::symmetry_setup_test

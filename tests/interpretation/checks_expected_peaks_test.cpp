// Expected peak heights: the decoded observed height, the expected height of an element at a B,
// the set-up of an interpretation with its map-wide ratio and relaxed minimum ratios, the verdicts
// (LOW PEAK HEIGHT step down, HIGH PEAK HEIGHT trial step up) and the statistics print.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "checks_support.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/expected_peaks.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "test_support.hpp"

namespace tormex::checks_expected_peaks_test {
namespace {

using test::has_line;

TEST(ChecksPeakHeights, DecodedObservedHeight) {
    EXPECT_EQ(decoded_peak_height(5.1f), 249.0f);  // stored just below 5.1000: KK = 999
    EXPECT_EQ(decoded_peak_height(1.1f), 250.0f);  // KK = 1000
    EXPECT_EQ(decoded_peak_height(10.5f), 6250.0f);
    EXPECT_EQ(decoded_peak_height(-10.5f), 6250.0f);
    EXPECT_EQ(decoded_peak_height(7.0f), 0.0f);
}

TEST(ChecksPeakHeights, ExpectedHeightClampedAndInterpolated) {
    FArray<float, 5> BFAC = {2.4f, 2.7f, 3.0f, 3.3f, 3.6f};
    FArray<float, 10, 5> PHFAC;
    const float col[5] = {6.0f, 5.5f, 5.0f, 4.5f, 4.0f};
    for (int I = 1; I <= 5; ++I) {
        PHFAC(1, I) = col[I - 1];
        PHFAC(2, I) = 0.05f;
    }
    float BRATIO = 0.0f;
    EXPECT_EQ(expected_height(BFAC, PHFAC, 1, 2.0f, BRATIO), 6.0f);
    EXPECT_EQ(expected_height(BFAC, PHFAC, 1, 2.4f, BRATIO), 6.0f);
    EXPECT_EQ(expected_height(BFAC, PHFAC, 1, 3.6f, BRATIO), 4.0f);
    EXPECT_EQ(expected_height(BFAC, PHFAC, 1, 9.0f, BRATIO), 4.0f);
    EXPECT_NEAR(expected_height(BFAC, PHFAC, 1, 3.0f, BRATIO), 5.0f, 1e-5f);
    EXPECT_NEAR(BRATIO, 1.0f, 1e-5f);  // B equal to BFAC(3): columns 2 and 3, ending at 3
    EXPECT_NEAR(expected_height(BFAC, PHFAC, 1, 2.85f, BRATIO), 5.25f, 1e-5f);
    EXPECT_EQ(expected_height(BFAC, PHFAC, 2, 3.0f, BRATIO), 0.7f);  // below 0.1: taken as 0.7
}

TEST(ChecksPeakHeights, RelaxationFactorByCycle) {
    struct Case {
        bool first;
        float PSQ;
        int NATS, NPIC, NRECYS, IMAP;
        float factor;
    };
    const Case cases[] = {
        {true, 0.15f, 10, 20, 1, 3, 0.25f}, {true, 0.25f, 10, 20, 1, 3, 0.4f}, {true, 0.5f, 3, 20, 1, 3, 0.4f},
        {true, 0.5f, 4, 20, 1, 3, 0.6f},    {false, 0.4f, 4, 20, 9, 3, 0.5f}, {false, 0.6f, 4, 20, 4, 3, 0.6f},
        {false, 0.6f, 4, 20, 8, 3, 0.7f},   {false, 0.6f, 4, 20, 9, 3, 0.75f}, {true, 0.1f, 1, 20, 1, 1, 0.25f},
    };
    for (const Case& c : cases) {
        const float q = c.IMAP == 1 ? 1.0f : 2.0f;
        EXPECT_FLOAT_EQ(relaxation_factor(c.first, c.PSQ, c.NATS, c.NPIC, c.NRECYS, c.IMAP, 2.0f), c.factor * q)
            << c.PSQ << " " << c.NRECYS;
    }
}

// Cell contents Br, S, O, N, C, H; the crystal data name them in another order.
class ChecksExpeak : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    void SetUp() override {
        test::open_check_listings();
        const char* crystal[6] = {"C", "H", "N", "O", "S", "BR"};
        const float count[6] = {40, 40, 8, 8, 8, 4};
        const float height[6] = {4.0f, 0.8f, 4.8f, 5.6f, 12.0f, 30.0f};  // at the middle B
        CRYSA.NTYPE = 6;
        for (int J = 1; J <= 6; ++J) {
            CRYSB.CELATY(J) = crystal[J - 1];
            CRYSA.CELALL(J) = count[J - 1];
            for (int I = 1; I <= 5; ++I) RECYXX.PHFAC(J, I) = height[J - 1] * (1.0f + 0.1f * static_cast<float>(3 - I));
        }
        const char* content[6] = {"BR", "S", "O", "N", "C", "H"};
        const int z[6] = {35, 16, 8, 7, 6, 1};
        for (int J = 1; J <= 6; ++J) {
            TORBFB.ACELTY(J) = content[J - 1];
            TORBFA.NCELLZ(J) = z[J - 1];
            TORBFA.NCELIX(J) = 8;
        }
        SYSTA.key(KeyWord::NTYPEZ) = 6;
        for (int I = 1; I <= 5; ++I) RECYXX.BFAC(I) = 3.0f * (1.0f + 0.1f * static_cast<float>(I - 3));
        SYSTA.kstat(StatusWord::IMAP) = 3;
        RECYXX.NRECYR = 1;
        RECYXX.NRECYS = 1;
        XDATX.PSQ = 0.25f;
        XDATX.BR = 3.0f;
        XDATX.NATS = 4;
        SEARDA.IPRY = 8;
        SEARDA.NPIC = 20;
        const PeakList peaks = ATOMX.ATX4;
        for (int J = 1; J <= 20; ++J) peaks.value(J) = height_for(1000.0f);  // 10 e/A^3 each
    }
    // A stored height whose decimals decode to at least fkk hundredths of e/A^3.
    static float height_for(float fkk) {
        for (int KK = static_cast<int>(std::sqrt(4000.0 * fkk)) - 2; KK < 10000; ++KK) {
            const float h = 1.0f + static_cast<float>(KK) / 10000.0f;
            if (decoded_peak_height(h) >= fkk) return h;
        }
        return 0.0f;
    }
    // The atom list and the interpretation's values of its atoms.
    const AtomSites atoms = ATOMX.ATXYZ;
    CycleAtomValues& cycle = cycle_atom_values;
    void atom(int i, const char* name, int type, float fkk) {
        ATNAMA.ATNAME(i) = name;
        cycle.type(i) = static_cast<float>(type);
        ATOMX.IZAT(i) = TORBFA.NCELLZ(type);
        atoms.occupancy(i) = 1.0f;
        atoms.b(i) = 3.0f;
        cycle.height(i) = height_for(fkk);
        XDATX.NAT = std::max(XDATX.NAT, i);
    }
};

TEST_F(ChecksExpeak, SetUpOfAnInterpretation) {
    int32_t IZOLD = -1;
    const std::size_t before = test::listing_lines("lis2").size();
    atom(1, "BR1", 1, 100.0f);
    EXPEAK(1, 1, 0, IZOLD);  // before any set-up: nothing
    EXPECT_EQ(IZOLD, 0);
    EXPECT_EQ(test::listing_lines("lis2").size(), before);
    EXPECT_EQ(ATNAMA.ATNAME(1).trimmed(), "BR1");
    EXPEAK(0, 0, 0, IZOLD);
    const ExpeakState& s = expeak_state;
    EXPECT_EQ(s.MTYPE, 5);
    const float expp[6] = {0.9f, 0.9f, 0.8f, 0.8f, 0.7f, 0.7f};
    for (int J = 1; J <= 6; ++J) EXPECT_FLOAT_EQ(s.EXPP(J), expp[J - 1]) << J;
    // Expected: types of at least 3 e/A^3 weighted by their counts; observed: 19 peaks of 10.
    const float QQA = (40 * 4.0f + 8 * 4.8f + 8 * 5.6f + 8 * 12.0f + 4 * 30.0f) / 68.0f;
    EXPECT_NEAR(s.QQA, QQA, 1e-4f);
    EXPECT_NEAR(s.QQB, 10.0f, 1e-5f);
    EXPECT_NEAR(s.QPPQQ, 10.0f / QQA, 1e-5f);
    EXPECT_NEAR(s.XPPXX, 0.4f * s.QPPQQ, 1e-6f);  // first cycle, p^2 = 0.25
    EXPECT_NEAR(s.EXPP2(1), 0.9f * s.XPPXX, 1e-6f);
    // The heavier atoms (S and Br, 12 in the cell) give the returned ratio.
    EXPECT_EQ(IZOLD, NINT(1000.0f * 10.0f / ((8 * 12.0f + 4 * 30.0f) / 12.0f)));
    const auto lis2 = test::listing_lines("lis2");
    EXPECT_TRUE(has_line(lis2, " EXPH: Expected peak heights of atoms for five B values:"));
    EXPECT_TRUE(has_line(lis2, "    for B =     2.400  2.700  3.000  3.300  3.600"));
    EXPECT_TRUE(has_line(lis2, " Type 6   BR   36.00  33.00  30.00  27.00  24.00"));
    EXPECT_TRUE(has_line(lis2, " EXPP atoms :    BR    S     O     N     C     H"));
    EXPECT_TRUE(has_line(lis2, " EXPP relax :  0.90  0.90  0.80  0.80  0.70  0.70"));
    EXPECT_TRUE(has_line(lis2, " $TEMP Aver.[PH/EXPH=XPPF] = QPPQQ = 1.481"));
    // Fewer than 17 counted peaks: no ratio; a later cycle prints no table.
    SEARDA.NPIC = 17;
    RECYXX.NRECYR = 2;
    EXPEAK(0, 0, 0, IZOLD);
    EXPECT_EQ(IZOLD, 0);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), "EXPH:"), 1);
    // The phase-expansion map: a fixed factor.
    SYSTA.kstat(StatusWord::IMAP) = 1;
    EXPEAK(0, 0, 0, IZOLD);
    EXPECT_FLOAT_EQ(s.XPPXX, 0.25f);
}

TEST_F(ChecksExpeak, OccupancyWarningsAndKept) {
    int32_t IZOLD = 0;
    EXPEAK(0, 0, 0, IZOLD);
    struct Case {
        float occupancy, TT44;
        bool warning;
    };
    for (const Case& c : {Case{0.2f, 0.3333f, true}, Case{0.9f, 1.0f, false}, Case{-0.5f, 0.5f, true}}) {
        atom(1, "BR1", 1, 3000.0f * c.TT44);
        atoms.occupancy(1) = c.occupancy;
        const int before = test::count_lines(test::listing_lines("lis1"), "reduced occupancy");
        EXPEAK(1, 1, 1, IZOLD);
        EXPECT_EQ(IZOLD, 0);
        EXPECT_FLOAT_EQ(expeak_state.TT44, c.TT44);
        EXPECT_EQ(ATNAMA.ATNAME(1).trimmed(), "BR1");
        EXPECT_EQ(test::count_lines(test::listing_lines("lis1"), "reduced occupancy") - before, c.warning ? 1 : 0);
    }
    EXPECT_TRUE(has_line(test::listing_lines("lis1"), " Warning: reduced occupancy of atom   1 = BR1     is 0.3333"));
    // B = 0 takes the B of the rest of the structure; KEY 5 changes nothing.
    atom(2, "S2", 2, 100.0f);
    atoms.b(2) = 0.0f;
    XDATX.BR = 2.4f;
    EXPEAK(5, 2, 0, IZOLD);
    EXPECT_EQ(IZOLD, 0);
    EXPECT_FLOAT_EQ(expeak_state.TPH, 14.4f);
    EXPECT_EQ(ATOMX.IZAT(2), 16);
    // The lightest type other than hydrogen is never stepped down.
    atom(3, "C3", 5, 10.0f);
    EXPEAK(3, 3, 2, IZOLD);
    EXPECT_EQ(IZOLD, 0);
    EXPECT_EQ(ATNAMA.ATNAME(3).trimmed(), "C3");
}

TEST_F(ChecksExpeak, LowPeakHeightStepsAnInputAtomDown) {
    int32_t IZOLD = 0;
    EXPEAK(0, 0, 0, IZOLD);
    atom(1, "BR3", 1, 1200.0f);  // a sulphur-sized peak under a bromine
    atom(2, "S3", 2, 1200.0f);
    SEARDA.NATSN = 2;
    // The new name: sulphur with the old number, made unique among the input atoms by the
    // cycle's name routine (the atom's own entry blank while it is checked).
    FArray<FStr<6>, 2> others;
    others(2) = "S3";
    FStr<6> want;
    ATN4CN("S ", 3, 2, others, 2, want);
    ASSERT_NE(want.trimmed(), "S3");
    EXPEAK(1, 1, 2, IZOLD);
    EXPECT_EQ(IZOLD, 35);
    EXPECT_EQ(ATOMX.IZAT(1), 16);
    EXPECT_FLOAT_EQ(cycle.type(1), 2.0f);
    EXPECT_EQ(ATNAMA.ATNAME(1), want);
    EXPECT_EQ(ATNAMA.ATNAME(1)(1), 'S');
    EXPECT_FLOAT_EQ(expeak_state.RSUM(1, 1), 1.0f);
    const auto lis1 = test::listing_lines("lis1");
    const auto lis2 = test::listing_lines("lis2");
    const std::string ph = edit_F(decoded_peak_height(cycle.height(1)), 7, 0);  // about 1200
    EXPECT_TRUE(has_line(lis2, " $TE7 atom   1 BR3    PH, exPH :" + ph + "  3000. PH/exPH factor = 0.40"));
    EXPECT_TRUE(has_line(lis2, " New name   1 = " + want.trimmed()));
    EXPECT_TRUE(has_line(lis1, " Original input atom    1 = BR3    renamed to " + want.str() + " LOW PEAK HEIGHT"));
    // A new atom too low for anything but carbon: stepped through O and N, named by its index.
    atom(3, "S3", 2, 100.0f);
    EXPEAK(3, 3, 2, IZOLD);
    EXPECT_EQ(IZOLD, 16);
    EXPECT_EQ(ATNAMA.ATNAME(3).trimmed(), "C3");
    EXPECT_EQ(ATOMX.IZAT(3), 6);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), "$TE7 atom"), 2);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis1"), "Original input atom"), 1);
    // The statistics: the input atom counts under sulphur, the new one under carbon.
    EXPEAK(-1, 0, 0, IZOLD);
    const auto stats = test::listing_lines("lis2");
    EXPECT_TRUE(has_line(stats, " EXPEAK entry -1 (print)  1"));
    EXPECT_TRUE(has_line(stats, " nr.atoms: INPUT     0.    1.    0.    0.    0.    0.    1."));
    EXPECT_TRUE(has_line(stats, "     + new PEAKS     0.    0.    0.    0.    1.    0.    1."));
    EXPECT_TRUE(has_line(stats, " reduced Z INPUT     1.    0.    0.    0.    0.    0.    1."));
    EXPECT_TRUE(has_line(stats, " reduced Z PEAKS     0.    1.    0.    0.    0.    0.    1."));
}

TEST_F(ChecksExpeak, HighPeakHeightLateInTheRecycling) {
    RECYXX.NRECYR = 6;
    RECYXX.NRECYS = 5;
    XDATX.PSQ = 0.9f;
    XDATX.R2X = 0.25f;
    SEARDA.NATSN = 2;
    int32_t IZOLD = 0;
    EXPEAK(0, 0, 0, IZOLD);
    for (int i = 1; i <= 4; ++i) atom(i, ("C" + std::to_string(i)).c_str(), 5, 400.0f);
    atom(5, "S7", 2, 9000.0f);  // three times a bromine's ratio on a sulphur
    EXPEAK(3, 5, 4, IZOLD);
    EXPECT_EQ(IZOLD, 16);
    EXPECT_EQ(ATOMX.IZAT(5), 35);
    EXPECT_EQ(ATNAMA.ATNAME(5).trimmed(), "BR5");
    const auto lis2 = test::listing_lines("lis2");
    EXPECT_TRUE(has_line(lis2, " $TEM FLIPZ Cy  -atom-    FKK    EXPHNW  XPPFNW  XPPNEW   new at.name?"));
    EXPECT_EQ(test::count_lines(lis2, "new at.name?"), 1);
    EXPECT_EQ(test::count_lines(lis2, " $TEM FLIPZ  6   5 S7"), 1);
    EXPECT_TRUE(has_line(lis2, " $TE new name: Cy  6 atom    5 S7     R2 0.25 PH XPPF 9000. 7.50 >> BR5"));
    EXPECT_EQ(test::count_lines(test::listing_lines("lis1"), "HIGH PEAK HEIGHT"), 0);  // a new atom
    // Between 1.7 and 1.8 times the heavier type's typical ratio: a line without symbol, no step.
    atom(6, "S6", 2, 6990.0f);
    EXPEAK(3, 6, 5, IZOLD);
    EXPECT_EQ(IZOLD, 0);
    EXPECT_EQ(ATOMX.IZAT(6), 16);
    const auto after = test::listing_lines("lis2");
    EXPECT_EQ(test::count_lines(after, "new at.name?"), 1);
    EXPECT_EQ(after.back(), " $TEM FLIPZ  6   6 S6      6990.  3000.   2.33   1.33");
    // On the phase-expansion map, or in the first two cycles, nothing is stepped up.
    SYSTA.kstat(StatusWord::IMAP) = 1;
    EXPEAK(0, 0, 0, IZOLD);
    atom(7, "S7", 2, 9000.0f);
    EXPEAK(3, 7, 6, IZOLD);
    EXPECT_EQ(ATOMX.IZAT(7), 16);
    SYSTA.kstat(StatusWord::IMAP) = 3;
    RECYXX.NRECYR = 2;
    EXPEAK(0, 0, 0, IZOLD);
    EXPEAK(3, 7, 6, IZOLD);
    EXPECT_EQ(ATOMX.IZAT(7), 16);
}

TEST_F(ChecksExpeak, NumericStopsGoThroughTheErrorStop) {
    int32_t IZOLD = 0;
    // An overall B below 0.1 when the table was made: its five B values are not spread.
    for (int I = 1; I <= 5; ++I) RECYXX.BFAC(I) = 0.05f * (1.0f + 0.1f * static_cast<float>(I - 3));
    EXPEAK(0, 0, 0, IZOLD);
    atom(1, "S1", 2, 1200.0f);
    atoms.b(1) = 0.05f;
    try {
        EXPEAK(1, 1, 1, IZOLD);
        ADD_FAILURE() << "no stop";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.stop_code, 31202);
        EXPECT_EQ(e.status, kExitStopCode);
    }
    EXPECT_GT(test::count_lines(test::file_records("lis1"), "EXPEAK: overall B below 0.1 A**2: expected heights unusable"), 0);
}

TEST_F(ChecksExpeak, TinyRelaxationFactorStopsTheStepUp) {
    for (int I = 1; I <= 5; ++I) RECYXX.PHFAC(6, I) *= 1000.0f;  // bromine: QPPQQ about 0.006
    RECYXX.NRECYR = 3;
    RECYXX.NRECYS = 4;
    XDATX.PSQ = 0.9f;
    int32_t IZOLD = 0;
    EXPEAK(0, 0, 0, IZOLD);
    ASSERT_LT(std::fabs(expeak_state.XPPXX), 0.01f);
    atom(1, "S1", 2, 1200.0f);
    try {
        EXPEAK(1, 1, 1, IZOLD);
        ADD_FAILURE() << "no stop";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.stop_code, 33444);
    }
    EXPECT_GT(test::count_lines(test::file_records("lis1"), "EXPEAK: map peaks far below expected heights (XPPXX < 0.01)"), 0);
}

}  // namespace
}  // namespace tormex::checks_expected_peaks_test

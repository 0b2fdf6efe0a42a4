// The rules of the Fourier-map interpretation as tables of cases, the dispatch by map type, and
// the tentative element sequence of the new peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "cycle_fixture.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "runtime/run_end.hpp"

namespace tormex::cycle_rules_test {
namespace {

TEST(CycleRules, SkipDistancesAndRadii) {
    EXPECT_FLOAT_EQ(satellite_skip_distance(6, 0.77f, 0.77f, 0.91f), 0.01f);
    EXPECT_FLOAT_EQ(satellite_skip_distance(26, 1.24f, 1.17f, 1.26f), 1.17f + 0.35f);
    EXPECT_FLOAT_EQ(satellite_skip_distance(17, 0.99f, 1.2f, 0.97f), 0.97f);  // no addition up to 18
    EXPECT_FLOAT_EQ(satellite_skip_distance(10, 0.7f, 0.6f, 0.8f), 0.6f);
    const struct {
        int32_t Z;
        float r;
    } radii[] = {{1, 0.85f}, {9, 0.85f}, {10, 1.55f}, {12, 1.55f}, {13, 1.25f}, {18, 1.25f}, {19, 1.6f}, {92, 1.6f}};
    for (const auto& c : radii) EXPECT_FLOAT_EQ(approximate_radius(c.Z), c.r) << c.Z;
}

TEST(CycleRules, StartOptionAndRecyclingStop) {
    const int32_t kept[] = {-1, 0, 1, 2, 3, 7, 9, 10};
    for (int32_t k : kept) EXPECT_EQ(filtered_start_option(k), k);
    const int32_t dropped[] = {4, 5, 6, 8, 11, 35};
    for (int32_t k : dropped) EXPECT_EQ(filtered_start_option(k), 0);
    const struct {
        int32_t KEYD, KEYDS;
        bool ends;
    } cases[] = {{3, 0, false}, {3, 1, true}, {3, 2, true}, {3, 9, true}, {4, 0, false}, {2, 9, false}};
    for (const auto& c : cases) EXPECT_EQ(option_ends_recycling(c.KEYD, c.KEYDS), c.ends) << c.KEYD << c.KEYDS;
}

TEST(CycleRules, BOfNewAtoms) {
    // BR, BAV, BPSD, cycle, PSQ, NATIN, NATX -> BR
    const struct {
        float BR, BAV, BPSD;
        int32_t cy;
        float PSQ;
        int32_t NATIN, NATX;
        float out;
    } cases[] = {
        {20.0f, 30.0f, 1.0f, 3, 0.5f, 10, 40, 30.0f},   // cycle 3: the mean of the input atoms
        {20.0f, 30.0f, 1.0f, 1, 0.5f, 10, 40, 20.0f},   // not in the first cycle
        {40.0f, 30.0f, 1.0f, 2, 0.5f, 10, 40, 40.0f},   // never lowered by the first rule
        {40.0f, 3.0f, 0.5f, 4, 0.9f, 8, 10, 3.5f},      // cycle 4, PSQ 0.9, 80 % input: BAV + sd
        {40.0f, 3.0f, 0.5f, 4, 0.9f, 7, 10, 40.0f},     // 70 % is not more than 70 %
        {40.0f, 3.0f, 0.5f, 8, 0.96f, 1, 10, 3.75f},    // cycle 8, PSQ above 0.95: BAV + 1.5 sd
        {4.0f, 3.0f, 0.5f, 4, 0.9f, 8, 0, 4.0f},        // no atoms to consider: no ratio
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(new_atom_b(c.BR, c.BAV, c.BPSD, c.cy, c.PSQ, c.NATIN, c.NATX), c.out) << c.cy << " " << c.BR;
    }
}

TEST(CycleRules, HeightScaleFactor) {
    float Q = 0.0f, S = 0.0f;
    EXPECT_TRUE(height_scale_factor(1100, Q, S));
    EXPECT_FLOAT_EQ(Q, 1.05f);
    EXPECT_NEAR(S, 0.95238f, 1e-5f);
    EXPECT_FALSE(height_scale_factor(1000, Q, S));
    EXPECT_FLOAT_EQ(S, 1.0f);
    EXPECT_FALSE(height_scale_factor(0, Q, S));
    EXPECT_TRUE(height_scale_factor(1020, Q, S));
    EXPECT_NEAR(S, 1.0f / 1.02f, 1e-6f);
}

TEST(CycleRules, ShiftTowardsTheMate) {
    // distance, peak number, NATIN -> shift (distance / divisor)
    const struct {
        float dist;
        int32_t J, NATIN;
        float shift;
    } cases[] = {
        {0.03f, 1, 10, 0.015f}, {0.05f, 1, 10, 0.025f}, {0.08f, 1, 10, 0.064f}, {0.1f, 1, 10, 0.1f},
        {0.15f, 1, 10, 0.15f},  {0.2f, 1, 10, 0.2f},    {0.3f, 13, 10, 0.2f},   // J - NATIN - 1 = 2: WRED 1
        {0.4f, 23, 10, 0.08f},  // WRED 6: min(5, 7)
        {0.3f, 14, 10, 0.3f / 1.75f},  // WRED 1.5: min(3.75, 1.5 * 0.5 + 1)
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.dist / shift_divisor(c.dist, c.J, c.NATIN), c.shift, 1e-6f) << c.dist << " " << c.J;
    }
}

TEST(CycleRules, RecyclingCountTerms) {
    const struct {
        float PSQ, PSQN;
    } f[] = {{0.3f, 1.0f}, {0.25f, 0.7f}, {0.2f, 0.6f}, {0.07f, 0.21f}, {0.05f, 0.2f}, {0.9f, 1.0f}};
    for (const auto& c : f) EXPECT_NEAR(known_fraction(c.PSQ), c.PSQN, 1e-6f) << c.PSQ;
    EXPECT_EQ(static_cast<int32_t>(1000.0f * known_fraction(0.25f) * 1.00001f), 700);
    const struct {
        int32_t NATX, NATIN, NDIFF;
    } d[] = {{51, 10, 30}, {52, 10, 31}, {77, 10, 50}, {200, 10, 50}, {10, 10, 1}, {5, 10, 1}};
    for (const auto& c : d) EXPECT_EQ(new_atom_allowance(c.NATX, c.NATIN), c.NDIFF) << c.NATX;
}

TEST(CycleRules, NextCycleAndCaps) {
    // NORECY, NOPHAS, cycle, KPROG -> KEYOPT
    const struct {
        bool norecy;
        int32_t nophas, cy, kprog, keyopt;
    } k[] = {{false, 0, 1, 3, 1}, {false, 0, 3, 3, 1}, {false, 0, 4, 3, 2}, {false, 0, 2, 9, 2},
             {false, 1, 2, 3, 2}, {false, 0, 2, 0, 2}, {true, 0, 1, 3, 0},  {false, 0, 1, 10, 1}};
    for (const auto& c : k) EXPECT_EQ(next_cycle_option(c.norecy, c.nophas, c.cy, c.kprog), c.keyopt);
    EXPECT_EQ(atom_count_cap(100, 60), 64);
    EXPECT_EQ(atom_count_cap(100, 29), 31);
    EXPECT_EQ(atom_count_cap(20, 60), 20);
    // height test: cycle 1 from 40, cycle 2 from 60, later from 100
    EXPECT_TRUE(passes_height_test(45.0f, 1));
    EXPECT_FALSE(passes_height_test(39.9f, 1));
    EXPECT_FALSE(passes_height_test(45.0f, 2));
    EXPECT_TRUE(passes_height_test(60.0f, 2));
    EXPECT_FALSE(passes_height_test(99.9f, 3));
    EXPECT_TRUE(passes_height_test(100.0f, 3));
    EXPECT_EQ(surplus_name("CL12").str(), "Q12   ");
    EXPECT_EQ(surplus_name("C12").str(), "Q12   ");
    EXPECT_EQ(surplus_name("N1").str(), "Q1    ");
    EXPECT_EQ(surplus_name("CL").str(), "Q     ");
}

TEST(CycleRules, Table307RowColumns) {
    const std::string row = table307_row(12, "CL12", 7, 1234.4f, 0.12345f, -0.5f, 1.0f, 0.2298f, 0.2f, 3, "C3");
    //                        1    5 7   12  16     23 25       34       43       52   57   62  66 68
    EXPECT_EQ(row, "   12 CL12     7  1234.   0.12345 -0.50000  1.00000 0.23 0.20    3 C3    ");
    EXPECT_EQ(table307_row(5, "H5", 9, 45.0f), "    5 H5       9    45.");
}

// Map type 5 leaves everything alone; 0, 7, -1, 1 and 3 are read as a Fourier map, whose
// interpretation starts by reading the element records (missing here: error 142 of TORBF).
TEST(CycleRules, DispatchByMapType) {
    {
        test::TempWorkDir dir;
        test::cycle_crystal({{"C", 6, 8, {0.77f, 0.77f, 0.77f}}});
        const PeakList peaks = ATOMX.ATX4;
        peaks.value(1) = 5.0f;
        XDATX.NAT = 3;
        float ZSCAL = 1.25f;
        TORBON(5, ZSCAL);
        EXPECT_EQ(ZSCAL, 1.25f);
        EXPECT_EQ(XDATX.NAT, 3);
        EXPECT_EQ(peaks.value(1), 5.0f);
        EXPECT_FALSE(test::file_exists("qmstop"));
    }
    for (int32_t imap : {0, 7, -1, 1, 3}) {
        reset_process_state();
        test::TempWorkDir dir;
        test::cycle_crystal({{"C", 6, 8, {0.77f, 0.77f, 0.77f}}});
        std::filesystem::remove("crysda");
        float ZSCAL = 0.0f;
        EXPECT_THROW(TORBON(imap, ZSCAL), RunEnd) << imap;
        const std::string stop = test::file_bytes("qmstop");
        EXPECT_NE(stop.find("TORBF"), std::string::npos) << imap << stop;
        EXPECT_NE(stop.find("142"), std::string::npos) << imap << stop;
    }
}

// The element sequence of the new peaks (first cycle, original atoms kept): cell contents C 20,
// O 4, H 20 with four positions per cell and two input carbons: three carbons, one oxygen, then
// hydrogen; the first three hydrogen-stage peaks above 200 carry the oxygen's name.
TEST(CycleRules, ElementSequenceOfNewPeaks) {
    test::TempWorkDir dir;
    test::cycle_crystal({{"C", 6, 20, {0.77f, 0.77f, 0.77f}},
                         {"O", 8, 4, {0.66f, 0.66f, 0.66f}},
                         {"H", 1, 20, {0.3f, 0.3f, 0.3f}}},
                        false, 4);
    test::cycle_input({{"C1", 6, 0.1f, 0.1f, 0.1f, 3.0f}, {"C2", 6, 0.2f, 0.1f, 0.1f, 3.0f}}, 2);
    std::vector<test::Peak> peaks = {{0.1f, 0.1f, 0.1f, 10.0f}, {0.2f, 0.1f, 0.1f, 10.0f}};
    const float h[] = {9.0f, 9.0f, 9.0f, 8.0f, 7.0f, 7.0f, 7.0f, 6.9f, 3.0f, 2.8f};
    for (int k = 0; k < 10; ++k) peaks.push_back({0.1f * static_cast<float>(k), 0.6f, 0.6f, h[k]});
    test::cycle_peaks(peaks, 30);
    RECYXX.NRECYR = 1;
    XDATX.BR = 3.0f;
    XDATX.PSQ = 0.5f;
    SYSTC.set(RunSwitch::SWRECY, true);
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    TorbfWork w;
    torbf_run(w, ZSCAL, test::stand_in_services());
    EXPECT_NEAR(ZSCAL, 6.0f, 1e-5f);
    EXPECT_EQ(TORBFA.NCELIN(1), 8);
    EXPECT_EQ(SEARDA.NATSN, 2);
    const struct {
        const char* name;
        int32_t Z;
        float type;
    } expected[] = {{"C1", 6, 1}, {"C2", 6, 1}, {"C3", 6, 1}, {"C4", 6, 1},
                    {"C5", 6, 1}, {"O6", 8, 2}, {"O7", 1, 3}, {"O8", 1, 3}};
    // non-hydrogen atoms: 2 input + 4 new; the cap keeps 6 + 0 + 2 atoms
    ASSERT_EQ(XDATX.NAT, 8);
    for (int I = 1; I <= 8; ++I) {
        EXPECT_EQ(ATNAMA.ATNAME(I).trimmed(), expected[I - 1].name) << I;
        EXPECT_EQ(ATOMX.IZAT(I), expected[I - 1].Z) << I;
        EXPECT_EQ(cycle_atom_values.type(I), expected[I - 1].type) << I;
        EXPECT_EQ(cycle_atom_values.images(I), 4.0f) << I;
    }
    EXPECT_EQ(w.NATNOH, 6);
    // The table of new atoms continues with rows of four fields; the fourth H-stage peak is hydrogen.
    // Its height column is ZSCAL h^2 of the peak, printed F8.0. ZSCAL: first 100 Z(C) / h1^2 =
    // 100 * 6 / 10^2 = 6; then, from the two input carbons mated with peaks 1 and 2,
    // 100 (6 + 6) / (10^2 + 10^2) = 6. Those two peaks are taken; the others in order of height,
    // while ZSCAL h^2 reaches 50: peaks 3..9 (6 * 9^2 = 486, 6 * 8^2 = 384, 6 * 7^2 = 294) go to
    // atoms 3..9 (three C, one O, and three above 200 that take the oxygen's name, O7..O9), peak 10
    // 6 * 6.9^2 = 6 * 47.61 = 285.66 -> "286." and peak 11 6 * 3.0^2 = 54 -> "54." to H10 and H11;
    // peak 12, 6 * 2.8^2 = 47.04, is under 50 and gives no row 12.
    const std::string lis2 = test::lis2_text();
    EXPECT_NE(lis2.find("   10 H10     10   286.\n"), std::string::npos) << lis2;
    EXPECT_NE(lis2.find("   11 H11     11    54.\n"), std::string::npos) << lis2;
    EXPECT_EQ(lis2.find("   12 "), std::string::npos) << lis2;
    EXPECT_NE(lis2.find(" The input atoms are appended by the remaining (unidentified) peaks,"), std::string::npos);
}

// However many positions the new atoms take, the assignment stays on the last type of the cell
// contents: never a type without an element.
TEST(CycleRules, AssignmentNeverMovesPastTheLastType) {
    test::TempWorkDir dir;
    test::cycle_crystal({{"C", 6, 4, {0.77f, 0.77f, 0.77f}}, {"O", 8, 4, {0.66f, 0.66f, 0.66f}}}, false, 100);
    test::cycle_input({}, 0);
    std::vector<test::Peak> peaks;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            for (int k = 0; k < 2; ++k) {
                peaks.push_back({0.125f * static_cast<float>(i), 0.125f * static_cast<float>(j),
                                 0.5f * static_cast<float>(k), 10.0f - 0.01f * static_cast<float>(peaks.size())});
            }
        }
    }
    test::cycle_peaks(peaks, 200);
    RECYXX.NRECYR = 2;
    SYSTC.set(RunSwitch::NOFREE, true);
    SYSTC.set(RunSwitch::SWRECY, true);
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    test::run_stand_in_cycle(ZSCAL);
    // 128 atoms of 100 positions each exceed 4 + 4 + 9999; every one is carbon or oxygen
    int32_t oxygen = 0;
    for (int I = 1; I <= 128; ++I) {
        EXPECT_TRUE(ATOMX.IZAT(I) == 6 || ATOMX.IZAT(I) == 8 || ATOMX.IZAT(I) == 1) << I;
        const float type = cycle_atom_values.type(I);
        EXPECT_GE(type, 1.0f) << I;
        EXPECT_LE(type, 2.0f) << I;
        oxygen += type == 2.0f ? 1 : 0;
    }
    EXPECT_EQ(oxygen, 127);
}

}  // namespace
}  // namespace tormex::cycle_rules_test

namespace tormex::cycle_rules_test {
namespace {

// The type of a new atom by the atoms its site puts in the cell: a type is not filled past the
// atoms it lacks (I-43d: 16 Cl left, a general position holds 48, a 3-fold axis 16).
TEST(CycleRules, TypeForSiteKeepsToTheAtomsStillLacking) {
    const FArray<int32_t, 4> lacking = {16, 48, 60, 10000};
    struct Case {
        int32_t L, liocc, type;
    };
    const Case cases[] = {{1, 16, 1}, {1, 48, 2}, {1, 12, 1}, {2, 48, 2}, {1, 60, 3}, {3, 96, 4}, {1, 20000, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(type_for_site(lacking, c.L, 4, c.liocc), c.type) << c.L << " " << c.liocc;
    }
}

}  // namespace
}  // namespace tormex::cycle_rules_test

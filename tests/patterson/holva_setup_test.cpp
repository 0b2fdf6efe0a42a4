// The start of a heavy-atom Patterson run: the Patterson-symmetry code, the registers and the
// P1 switch, the crystal data and the shared profile, and the heavy-atom table with its stops, its switch to
// the P1 method and the shortest heavy-atom distance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "holva_test_support.hpp"

namespace tormex::holva_setup_test {
namespace {

namespace ht = test::holva;

using ht::HolvaRun;
using ht::Lines;

TEST(PattersonSymmetryCode, LaueClassAndUniqueAxis) {
    struct Case {
        int32_t ILAUE, IUNIQ, KLAUE;
    };
    const Case cases[] = {
        {1, 0, 1},                                // -1
        {2, 3, 4}, {2, 1, -2}, {2, 2, 2}, {2, 0, 2},  // 2/m by unique axis c, a, b, other
        {3, 0, 3}, {4, 3, 4}, {5, 3, 3},          // mmm, 4/m, 4/mmm
        {6, 0, 1}, {7, 0, 1}, {8, 3, 1}, {9, 3, 1}, {10, 3, 1},  // the trigonal classes
        {11, 3, 4}, {12, 3, 4}, {13, 0, 3}, {14, 0, 3},  // 6/m, 6/mmm, m-3, m-3m
        {0, 0, 1}, {15, 0, 1}, {-3, 2, 1},        // codes outside 1..14
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patterson_symmetry_code(c.ILAUE, c.IUNIQ), c.KLAUE) << "ILAUE " << c.ILAUE << " IUNIQ " << c.IUNIQ;
    }
}

// The words a run hands on from its crystal data, by space group (the run switch of the P1 method,
// the Patterson-symmetry code; the read-out mode and limit fraction afresh, whatever a previous
// program left); a P1 cell with a centring vector is still P1.
TEST(Prepro, SwitchAndKeysBySpaceGroup) {
    struct Case {
        const char* spgr;
        bool p1;
        int32_t klaue;
    };
    for (const Case& c : {Case{"P 1", true, 1}, Case{"C 1", true, 1}, Case{"P -1", false, 1}, Case{"P 21/C", false, 2},
                          Case{"P 21 21 21", false, 3}}) {
        SCOPED_TRACE(c.spgr);
        reset_process_state();
        test::TempWorkDir dir;
        const HolvaRun r = ht::run_holva_body([&] {
            ht::holva_crystal_data(c.spgr, "HG 1 C 10", "2");
            // what a previous program left in the key words
            SYSTA.key(KeyWord::ITPL) = 3;
            SYSTA.set_key_real(KeyWord::FRACIN, 0.7f);
            PREPRO();
        });
        ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
        EXPECT_EQ(SYSTC.on(RunSwitch::P1METH), c.p1);
        EXPECT_EQ(SYSTA.key(KeyWord::KLAUE), c.klaue);
        EXPECT_EQ(SYSTA.key(KeyWord::ITPL), 10);
        EXPECT_EQ(SYSTA.key(KeyWord::FRACIN), 0) << "FRACIN is the real 0.0, all bits clear";
    }
}

// PREPRO loads the crystal data. (The records of a run, its stored map with the peak profile
// among them, start fresh with the run's work; a second run's figures are those of a first:
// HolvaRun.SecondRunInTheProcessGivesTheFiguresOfTheFirst.)
TEST(Prepro, LoadsTheCrystalData) {
    test::TempWorkDir dir;
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data("P 21/C", "HG 1 C 10", "4");
        PREPRO();
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    EXPECT_EQ(CRYSA.NSYMM, 2) << "the crystal data are loaded";
}

// The heavy-atom table of small cells whose figures follow from the rules by hand.
struct TableCase {
    const char* name;
    const char* spgr;
    const char* formula;
    const char* z;
    std::vector<std::string> heavy;  // ACELTY of types 1..LTHEAV
    int32_t NHEAVY;
    float HEAVYN;
    bool p1;          // P1METH after the table
    int tables;       // times the table was printed
    std::vector<std::string> rows;  // the table's rows, in order
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class HeavyAtomTable : public testing::TestWithParam<TableCase> {};

TEST_P(HeavyAtomTable, TypesCountsAndListing) {
    const TableCase& c = GetParam();
    test::TempWorkDir dir;
    ElemaRecord ELEMA;  // the heavy-atom table of this case's run
    ElembRecord ELEMB;  // the symbols of this case's run
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data(c.spgr, c.formula, c.z);
        PREPRO();
        ELEMS(ELEMB, ELEMA);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    ASSERT_EQ(ELEMA.LTHEAV, static_cast<int32_t>(c.heavy.size()));
    for (int t = 1; t <= ELEMA.LTHEAV; ++t) EXPECT_EQ(ELEMB.ACELTY(t).trimmed(), c.heavy[t - 1]) << "type " << t;
    EXPECT_EQ(ELEMA.NHEAVY, c.NHEAVY);
    EXPECT_EQ(ELEMA.NCONS, c.NHEAVY);
    EXPECT_EQ(ELEMA.LTHV, ELEMA.LTHEAV);
    EXPECT_EQ(ELEMA.LT1, 0);
    EXPECT_FLOAT_EQ(ELEMA.HEAVYN, c.HEAVYN);
    EXPECT_EQ(SYSTC.on(RunSwitch::P1METH), c.p1);
    EXPECT_EQ(CRYSA.AMULT, c.p1 ? static_cast<float>(CRYSA.NLATT) : static_cast<float>(CRYSA.IMULT));
    EXPECT_EQ(ht::count_line(r.lis1, " Define heavy atoms:"), c.tables);
    EXPECT_EQ(ht::count_line(r.lis1, " Heavy atoms   number in asym.unit   Z"), c.tables);
    std::vector<std::string> rows;
    for (const std::string& l : r.lis1)
        if (l.size() == 38 && l.compare(0, 3, "   ") == 0 && l[3] != ' ') rows.push_back(l);
    EXPECT_EQ(rows, c.rows) << ht::joined_lines(r.lis1);
}

// The figures by hand (Z: Hg 80, Ga 31, Al 13, Cl 17, F 9, O 8, N 7, C 6):
// - Hg among C, N, O in P2_1/c: mean Z 9.11, threshold 44.6, only Hg; the mean of the rest 6.38
//   puts O (64 <= 2.5 x 6.38^2) below the second-pass level.
// - Ga, Al among F, O, C (the gaal-p21c contents per formula unit): threshold 19.5 makes Ga heavy;
//   Al (169 > 2.5 x 7.64^2 and > 2 x 9^2) makes the second pass: Ga and Al.
// - O and N of a small molecule with at most 8 non-H atoms per asymmetric unit pass both tests:
//   the threshold 7.42 makes O heavy and falls to 6.93 (0.866 x 8), which makes N heavy too.
// - Pc (a glide plane, one -1 on the diagonal) switches to the P1 method: the table again, per
//   lattice point; P2_1 (a twofold axis) only with more than 2.9 heavy atoms.
INSTANTIATE_TEST_SUITE_P(
    Cells, HeavyAtomTable,
    testing::Values(
        TableCase{"one_heavy_type", "P 21/C", "HG 1 C 20 H 20 O 4 N 2", "4", {"HG"}, 1, 1.0f, false, 1,
                  {"   HG                  1.00         80"}},
        TableCase{"second_pass", "P 21/C", "GA 1 AL 1 F 36 O 4 C 34 H 30", "4", {"GA", "AL"}, 2, 2.0f, false, 1,
                  {"   GA                  1.00         31", "   AL                  1.00         13"}},
        TableCase{"small_molecule", "P 21/C", "C 3 N 1 O 2 H 7", "4", {"O", "N"}, 3, 3.0f, false, 1,
                  {"   O                   2.00          8", "   N                   1.00          7"}},
        TableCase{"glide_plane", "P C", "HG 1 C 20 H 20", "2", {"HG"}, 2, 2.0f, true, 2,
                  {"   HG                  1.00         80", "   HG                  2.00         80"}},
        TableCase{"twofold_axis", "P 21", "HG 1 C 20 H 20", "2", {"HG"}, 1, 1.0f, false, 1,
                  {"   HG                  1.00         80"}},
        TableCase{"twofold_axis_many_heavy", "P 21", "HG 3 C 20 H 20", "2", {"HG"}, 6, 6.0f, true, 2,
                  {"   HG                  3.00         80", "   HG                  6.00         80"}},
        TableCase{"p1_with_centring", "C 1", "HG 1 CL 1 C 20", "4", {"HG", "CL"}, 4, 4.0f, true, 1,
                  {"   HG                  2.00         80", "   CL                  2.00         17"}}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// A structure without heavy atoms stops with the message, and so does a crystal-data file whose
// cell contents hold no atom heavier than hydrogen, or no atom at all: no mean is divided by zero.
TEST(HeavyAtomTableRules, LightAtomsAndEmptyContentsStop) {
    struct Case {
        const char* name;
        const char* formula;  // the FORMUL record of crysda; nullptr: as written
    };
    for (const Case& c : {Case{"light atoms", nullptr},
                          Case{"hydrogen only", "FORMUL    C      0.00 H     16.00 N      0.00 O      0.00"},
                          Case{"no atoms", "FORMUL    C      0.00 H      0.00 N      0.00 O      0.00"}}) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        test::TempWorkDir dir;
        ElemaRecord ELEMA;  // the heavy-atom table of this case's run
        ElembRecord symbols;
        const HolvaRun r = ht::run_holva_body([&] {
            ht::holva_crystal_data("P 21/C", "C 20 H 16 N 2 O 2", "4");
            if (c.formula != nullptr) ht::replace_records("crysda", "FORMUL", {c.formula});
            PREPRO();
            ELEMS(symbols, ELEMA);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ht::has_line(r.console, " ERROR :  No heavy atom structure. Do not use HOLVA"))
            << ht::joined_lines(r.console);
        // the line after the stop names the road for a light-atom structure
        EXPECT_TRUE(ht::has_line(r.console, " Next: a fragment search, ORIENT, with a library model; see README.md"))
            << ht::joined_lines(r.console);
        if (c.formula != nullptr) {
            EXPECT_EQ(CRYSA.CELALL(1), 0.0f) << "the edited file was loaded";
        }
        EXPECT_FALSE(ht::any_holds(r.lis1, "nan") || ht::any_holds(r.lis1, "inf"));
    }
}

// The shortest heavy-atom distance comes from the radii of the heavy elements on crysda; without
// element records it is (2.7 - 0.2) x 0.9; a radius left blank does not count; crysda missing
// when it is read again stops the run with the compound code.
TEST(HeavyAtomTableRules, ShortestHeavyAtomDistance) {
    struct Case {
        const char* name;
        std::vector<std::string> elem;  // replacement ELEM records; {"keep"}: as written
        float DH1H2;
        int status;
    };
    //             14X       I6   ATWT      ABSCO     RADIUS    COVRAD    ATRAD
    const std::string hg = "ELEM      HG      80 200.59000   0.00000   1.10000   1.49000   1.50000";
    const std::string cl = "ELEM      CL      17  35.45300   0.00000   0.99000   0.99000   1.75000";
    const std::string c6 = "ELEM      C        6  12.01100   0.00000   0.77000   0.77000   0.91000";
    const std::string hg_blank = "ELEM      HG      80 200.59000   0.00000             1.49000   1.50000";
    const Case cases[] = {
        {"no element record", {}, (2.7f - 0.2f) * 0.9f, 0},
        {"heavy element radius", {c6, hg}, (2.2f - 0.2f) * 0.9f, 0},
        {"two heavy elements", {hg, cl, c6}, (1.98f - 0.2f) * 0.9f, 0},
        {"light element only", {c6}, (2.7f - 0.2f) * 0.9f, 0},
        {"blank radius", {hg_blank, c6}, (2.7f - 0.2f) * 0.9f, 0},
        {"crysda gone", {"gone"}, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        test::TempWorkDir dir;
        ElemaRecord ELEMA;  // the heavy-atom table of this case's run
        ElembRecord symbols;
        const HolvaRun r = ht::run_holva_body([&] {
            ht::holva_crystal_data("P 21/C", "HG 1 CL 2 C 20 H 20", "4");
            PREPRO();
            if (!c.elem.empty() && c.elem[0] == "gone") {
                FILCLO(SYSTA.IFILE(unit::kCrystalData), Disposition::Delete);
            } else {
                ht::replace_records("crysda", "ELEM", c.elem);
            }
            ELEMS(symbols, ELEMA);
        });
        ASSERT_EQ(r.status, c.status) << ht::joined_lines(r.console);
        if (c.status == 0) {
            EXPECT_FLOAT_EQ(ELEMA.DH1H2, c.DH1H2);
        } else {
            EXPECT_TRUE(ht::has_line(r.console, " ERROR :  ERROR no CRYSDA file found for HOLV1"))
                << ht::joined_lines(r.console);
        }
    }
}

}  // namespace
}  // namespace tormex::holva_setup_test

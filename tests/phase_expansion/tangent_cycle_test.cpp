// The tangent cycle: the signed phase difference, the tangent phase, the corrections of a general
// reflection (axis crossing, shift limit, counter-measure against a pseudo-centre), and whole
// passes over a small table in step with its reference file: the record update, the fall-backs,
// the reference-phase rule, the basic set of the next cycle, the closing call and the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/file_fixtures.hpp"
#include "gelmor_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/phase_difference.hpp"
#include "phase_expansion/reference_phase.hpp"
#include "phase_expansion/tangent_cycle.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::tangent_cycle_test {
namespace {

using test::count_of;
using test::has_run;
using test::unit_records;

TEST(PhaseDifference, FoldedOnceIntoMinus179To180) {
    struct Case {
        int32_t a, b, dif, abs;
    };
    const Case cases[] = {{10, 350, 20, 20}, {350, 10, -20, 20}, {0, 180, 180, 180},   {180, 0, 180, 180},
                          {360, 0, 0, 0},    {0, 179, -179, 179}, {-100, 100, 160, 160}, {539, 0, 179, 179}};
    for (const Case& c : cases) {
        int32_t d = 99, a = 99;
        PHDIF(c.a, c.b, d, a);
        EXPECT_EQ(d, c.dif) << c.a << " " << c.b;
        EXPECT_EQ(a, c.abs) << c.a << " " << c.b;
    }
    // The variable of the first phase may receive the absolute difference.
    int32_t p = 30, d = 0;
    PHDIF(p, 300, d, p);
    EXPECT_EQ(d, 90);
    EXPECT_EQ(p, 90);
}

TEST(TangentFormula, PhaseWeightAndOldWeight) {
    EXPECT_EQ(tangent_phase(1.0f, 0.0f), 0);
    EXPECT_EQ(tangent_phase(0.0f, 1.0f), 90);
    EXPECT_EQ(tangent_phase(-1.0f, 0.0f), 180);
    EXPECT_EQ(tangent_phase(0.0f, -1.0f), 270);
    // -0.3 degrees becomes 359.7 and the whole-degree phase 360.
    EXPECT_EQ(tangent_phase(1000.0f, -1000.0f * std::tan(0.3f / 57.29f)), 360);

    const TangentEstimate t = tangent_estimate(300, -400, 600, 2.0f, 50.0f);
    EXPECT_FLOAT_EQ(t.AEE, 60.0f);
    EXPECT_FLOAT_EQ(t.BEE, -80.0f);
    EXPECT_FLOAT_EQ(t.FEE, 120.0f);
    EXPECT_FLOAT_EQ(t.EEE, 100.0f);
    EXPECT_NEAR(t.WS, std::pow(std::tanh(2.0), 2), 1e-6);

    EXPECT_FLOAT_EQ(old_weight(25, 50), 0.5f);
    // A record whose E went to 0 has no weight (not a division by zero).
    EXPECT_EQ(old_weight(40, 0), 0.0f);
}

TEST(TangentCorrections, AxisCrossingShiftLimitAndCounterMeasure) {
    struct Case {
        const char* what;
        int32_t IPHS, IPHO;
        float WOLD, PSQ;
        int32_t IDC3;
        AxisDeviationSums before;
        int32_t phase;
        AxisDeviationSums after;
    };
    const Case cases[] = {
        // 350 -> 10 crosses near the axis: put on it as 358 (not 0), which counts 2 from the axis;
        // then the counter-measure moves it back into the quadrant and 15 degrees off the old one.
        {"crossing near the axis", 10, 350, 0.5f, 0.5f, 2, {}, 335, {10, 2, 1}},
        {"crossing far from the axis: nothing else", 250, 100, 0.5f, 0.1f, 2, {}, 250, {}},
        // The near-axis window is 30 degrees wide on either side: 100 -> 211 crosses 31 from the
        // axis and is left as it is; 100 -> 210 crosses 30 from it, is put on it (180) and then
        // moved back into the old quadrant by the counter-measure (IIS 0 against IIA 80).
        {"crossing 31 from the axis: left as it is", 211, 100, 0.5f, 0.5f, 2, {}, 211, {}},
        {"crossing 30 from the axis: put on it", 210, 100, 0.5f, 0.5f, 2, {}, 135, {80, 0, 1}},
        {"no corrections without a pseudo-centre", 10, 350, 0.5f, 0.5f, 1, {}, 10, {}},
        {"shift of 90 cut to 75", 100, 10, 0.5f, 0.1f, 1, {}, 85, {}},
        {"shift of -90 cut to -75", 10, 100, 0.5f, 0.1f, 1, {}, 25, {}},
        {"limit at least 47", 70, 10, 4.0f, 0.1f, 1, {}, 57, {}},
        {"no limit from PSQ 0.2 on", 100, 10, 0.5f, 0.2f, 1, {}, 100, {}},
        {"limited, then far from the axis: counted only", 100, 10, 0.5f, 0.1f, 2, {}, 85, {10, 85, 1}},
        {"towards the axis: middle of the quadrant", 20, 60, 0.5f, 0.5f, 3, {}, 45, {60, 20, 1}},
        {"old phase within 45: halfway", 10, 40, 0.5f, 0.5f, 3, {}, 42, {40, 10, 1}},
        {"running mean of 35 or more: halfway only", 10, 40, 0.5f, 0.5f, 3, {0, 100, 1}, 25, {40, 110, 2}},
    };
    for (const Case& c : cases) {
        AxisDeviationSums s = c.before;
        EXPECT_EQ(correct_general_phase(c.IPHS, c.IPHO, c.WOLD, c.PSQ, c.IDC3, s), c.phase) << c.what;
        EXPECT_EQ(s.IIASUM, c.after.IIASUM) << c.what;
        EXPECT_EQ(s.IISSUM, c.after.IISSUM) << c.what;
        EXPECT_EQ(s.IIASN, c.after.IIASN) << c.what;
    }
}

// A record of the working table as the triplet pass leaves it, and its BINDOP item.
struct CycleRow {
    int32_t h, k, l;
    int32_t word2, phase, A, B, F, word7;
    float E1, E2, P1, W1, IT, IREST;
};

// Four reflections: (1,0,0) with no triplet; (0,1,0) with a triplet too weak to count; (0,0,1)
// general with a strong estimate at 45 degrees; (1,1,0) special with a strong estimate opposite
// its reference phase.
const std::vector<CycleRow> kRows = {
    {1, 0, 0, 60, 77, 0, 0, 0, 200, 1.8f, 2.2f, 70.0f, 0.5f, 1.0f, 180.0f},
    {0, 1, 0, 25, 100, 1, 0, 1, 50, 0.6f, 1.0f, 130.0f, 0.2f, 1.0f, 180.0f},
    {0, 0, 1, 20, 60, 300, 300, 500, 200, 1.5f, 2.5f, 40.0f, 0.05f, 1.0f, 180.0f},
    {1, 1, 0, 180, 10, -300, 0, 400, 200, 2.0f, 2.5f, 10.0f, 0.3f, 2.0f, 180.0f},
};

struct CycleTest : ::testing::Test {
    test::TempWorkDir dir;
    void SetUp() override {
        WR24();
        test::load_gelmor_p1();
        test::set_primitive_box(3, 3, 3);
        test::set_tangent_run_values();
    }
    // The table of rows and a BINDOP of its first `items` items.
    void load(const std::vector<CycleRow>& rows, std::size_t items) {
        std::vector<test::WorkingRecord> table;
        for (const CycleRow& r : rows) table.push_back({r.h, r.k, r.l, r.word2, r.phase, r.A, r.B, r.F, r.word7});
        test::load_working_table(table, 40);  // whatever the last stage left in the list
        std::vector<FArray<float, 9>> bindop;
        for (std::size_t n = 0; n < items; ++n) {
            const CycleRow& r = rows[n];
            bindop.push_back({static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l), r.E1, r.E2,
                              r.P1, r.W1, r.IT, r.IREST});
        }
        test::write_bindop(bindop);
        FILCLO(13, Disposition::Keep);
    }
    static TripletRow row_at(int32_t row) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        return triplet_row(DIFTA, DIFTA.MCT + kWorkingRowWords * (row - 1));
    }
    // The record of row `row` as the closing cycle leaves it.
    static FinalRow final_at(int32_t row) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        return final_row(DIFTA, DIFTA.MCT + kWorkingRowWords * (row - 1));
    }
    // What the reference-phase rule makes of the strong general estimate of row 3 (phase 45).
    static EpwcoRecord row3_rule() {
        const TangentEstimate t = tangent_estimate(300, 300, 500, 2.0f, 1.0f);
        EpwcoRecord R;
        R.IP1 = 40;
        R.IPHS = 45;
        R.IREST = 180;
        R.IT = 1;
        R.W1 = 0.05f;
        R.WS = t.WS;
        R.E1 = 1.5f;
        R.E2 = 2.5f;
        R.EL = 1.5f;
        R.EEE = t.EEE;
        reconcile_phase(R, 1.0f);
        return R;
    }
};

TEST_F(CycleTest, OnePassUpdatesEveryRecordAndBuildsTheNextBasicSet) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::gelmor_run().settings.extended_print = true;
    load(kRows, kRows.size());
    DIFTA.NC = 3;
    // Room for exactly three entries: the list ends full, which is reported.
    DIFTA.MAXA4 = DIFTA.MARKA4 + 12;
    STARTS(test::gelmor_run().settings, test::gelmor_run().DIFTA, test::gelmor_run().clamps, 2);

    // No triplet: old E, phase and weight kept; the weight stored is the larger of the old
    // weight 0.3 and W1 0.5.
    EXPECT_EQ(row_at(1).weighted_e(), 100);
    EXPECT_EQ(row_at(1).phase(), 77);
    EXPECT_EQ(row_at(1).e1_code(), 200);
    // Too weak: reference phase and E1; the weight is W1.
    EXPECT_EQ(row_at(2).weighted_e(), 12);
    EXPECT_EQ(row_at(2).phase(), 130);
    EXPECT_EQ(row_at(2).e1_code(), 60);
    // Strong general estimate: the tangent phase 45 through the reference-phase rule.
    const EpwcoRecord r3 = row3_rule();
    EXPECT_EQ(r3.IPHS, 45);
    EXPECT_EQ(row_at(3).phase(), 45);
    EXPECT_EQ(row_at(3).e1_code(), static_cast<int32_t>(r3.EL * 100.0f + 0.5f));
    EXPECT_EQ(row_at(3).weighted_e(), static_cast<int32_t>(std::max(r3.WS, 0.05f) * r3.EL * 100.0f + 0.5f));
    // Strong special estimate 170 degrees from the reference phase: the other sign, with E2.
    EXPECT_EQ(row_at(4).phase(), 190);
    EXPECT_EQ(row_at(4).e1_code(), 250);
    EXPECT_EQ(row_at(4).weighted_e(), 250);
    // The triplet sums start the next cycle from 0.
    for (int32_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(row_at(r).cos_sum(), 0) << r;
        EXPECT_EQ(row_at(r).sin_sum(), 0) << r;
        EXPECT_EQ(row_at(r).weight_sum(), 0) << r;
    }

    // Basic set of cycle 2: E of at least 1.2, in table order (rows 1, 3, 4).
    EXPECT_EQ(DIFTA.basic_set_size, 3);
    EXPECT_EQ(DIFTA.ISTO4, DIFTA.MARKA4 + 12);
    const int32_t listed[3][4] = {{1, 0, 0, 0}, {0, 0, 1, 14}, {1, 1, 0, 21}};
    for (int e = 0; e < 3; ++e)
        for (int w = 0; w < 4; ++w) {
            const ListEntry entry = list_entry(DIFTA, entry_base(DIFTA, e + 1));
            EXPECT_EQ(w < 3 ? entry.index(w + 1) : entry.record_offset(), listed[e][w]);
        }
    EXPECT_FLOAT_EQ(DIFTA.E2AG_sum(2), 2.0f * 2.0f + 0.6f * 0.6f + r3.EL * r3.EL);
    EXPECT_FLOAT_EQ(DIFTA.E2CG_sum(2), 2.5f * 2.5f);

    WR24();
    const auto lis1 = unit_records(unit::kLis1);
    const auto lis2 = unit_records(unit::kLis2);
    EXPECT_EQ(count_of(lis1, " **** WARNING: the basic set for cycle 2 is not complete;"), 1);
    // alpha / largest alpha over the rows with triplets: (0.05 + 84.853 + 60) / (0.05 + 100 + 80).
    EXPECT_EQ(count_of(lis1, " Cycle  1: Sigma2 - consistency   0.805"), 1);
    EXPECT_TRUE(has_run(lis2, {" Statistics for cycle   1:",
                               "    3 general reflections gave average phase shift of   15 degrees",
                               "    1 special reflections out of a total of    1  shifted by 180 degrees",
                               " Sigma2 - consistency:  0.805"}));
    EXPECT_TRUE(has_run(lis2, {"", " There are    3 reflections in the basic set for cycle  2"}));
    EXPECT_EQ(count_of(lis2, " Average deviation from 0 degrees (or 180 degrees)"), 0);
    // Shift table: only the special reflection moved by 45 degrees or more.
    EXPECT_TRUE(has_run(lis2, {"", " In cycle  1 the following reflections had shifts of more than 45 degress "
                                   "(max. 100 refl. printed):"}));
    EXPECT_EQ(count_of(lis2, "   1  1  0 2.00 2.50  10. 190. 1.000"), 1);
}

TEST_F(CycleTest, ClosingCallKeepsReferencePhasesAndStopsWhereTheFileEnds) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // BINDOP ends after three items: the fourth record keeps everything, its sums included.
    load(kRows, 3);
    DIFTA.NC = 2;
    DIFTA.IDC3 = 2;
    DIFTA.IICENT = 2;
    STARTS(test::gelmor_run().settings, test::gelmor_run().DIFTA, test::gelmor_run().clamps, 2);
    EXPECT_EQ(final_at(1).reference_phase(), 70);
    EXPECT_EQ(final_at(1).restriction_limit(), 180);
    EXPECT_EQ(final_at(2).reference_phase(), 130);
    EXPECT_EQ(final_at(3).reference_phase(), 40);
    EXPECT_EQ(final_at(3).restriction_limit(), 180);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(row_at(r).weight_sum(), 0);
    const TripletRow kept = row_at(4);
    EXPECT_EQ(kept.weighted_e(), 180);
    EXPECT_EQ(kept.phase(), 10);
    EXPECT_EQ(kept.cos_sum(), -300);
    EXPECT_EQ(kept.sin_sum(), 0);
    EXPECT_EQ(kept.weight_sum(), 400);
    EXPECT_EQ(kept.e1_code(), 200);
    EXPECT_EQ(DIFTA.basic_set_size, 2);

    WR24();
    const auto lis2 = unit_records(unit::kLis2);
    EXPECT_EQ(count_of(lis2, " There are    2 reflections in the basic set for cycle  2"), 0);
    // The centrosymmetric form of the statistics: flips of special reflections only.
    EXPECT_TRUE(has_run(lis2, {" Statistics for cycle   1:",
                               "    0 reflections out of a total of    0  gave a phase shift of 180 degrees"}));
    // Only the strong general reflection is counted: old phase 60 and new 45 from the axis.
    EXPECT_TRUE(has_run(lis2, {"", " Average deviation from 0 degrees (or 180 degrees)",
                               " for phases used in the last cycle:  60 degrees",
                               " for new phases (before resetting):  45 degrees"}));
    EXPECT_EQ(count_of(unit_records(unit::kLis1), " **** WARNING: the basic set for cycle 2 is not complete;"), 0);
}

TEST_F(CycleTest, ShiftTableListsFrom45DegreesAndAtMostAHundredEntries) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::gelmor_run().settings.extended_print = true;
    // A general reflection shifted by exactly 45 degrees (old phase 0, tangent phase 45), then 101
    // special reflections that flip by 180 degrees.
    std::vector<CycleRow> rows = {{0, 0, 1, 20, 0, 300, 300, 500, 200, 1.5f, 2.5f, 0.0f, 0.05f, 1.0f, 180.0f}};
    for (int32_t n = 0; rows.size() < 102; ++n) {
        const int32_t h = n / 49, k = (n / 7) % 7 - 3, l = n % 7 - 3;
        if (h == 0 && (k < 0 || (k == 0 && l <= 1))) continue;
        rows.push_back({h, k, l, 180, 10, -300, 0, 400, 200, 2.0f, 2.5f, 10.0f, 0.3f, 2.0f, 180.0f});
    }
    load(rows, rows.size());
    DIFTA.NC = 3;
    STARTS(test::gelmor_run().settings, test::gelmor_run().DIFTA, test::gelmor_run().clamps, 2);
    EXPECT_EQ(row_at(1).phase(), 45);
    WR24();
    int general = 0, special = 0;
    for (const std::string& line : unit_records(unit::kLis2)) {
        for (std::size_t at = line.find("   0. "); at != std::string::npos; at = line.find("   0. ", at + 1))
            general += line.compare(at, 10, "   0.  45.") == 0;
        for (std::size_t at = line.find("  10. 190."); at != std::string::npos; at = line.find("  10. 190.", at + 1))
            ++special;
    }
    EXPECT_EQ(general, 1);
    EXPECT_EQ(special, 99);
}

}  // namespace
}  // namespace tormex::tangent_cycle_test

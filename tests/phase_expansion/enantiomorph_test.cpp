// The enantiomorph discrimination: the discriminator and the fallback rank, the ranked candidate
// list, and whole runs over small tables whose triplet sums are given (an empty starting set, so
// the triplet pass adds nothing): the per-reflection rules of the first pass, the means and the
// thresholds, the new basic set with its limits and the room it may take, the order in which the
// candidates are offered as symbols, the ten-symbol bound, and the branch where the formula does
// not hold with its second attempt and its error stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/enantiomorph.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "run_fixture.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::enantiomorph_test {
namespace {

TEST(EnantiomorphDiscriminator, FormulaAndFallbackRank) {
    struct Case {
        float E1, A, B, S, C;
    };
    const Case cases[] = {
        {1.5f, 300.0f, 400.0f, 1000.0f, 150.0f},  // Q = 2
        {2.0f, 0.0f, 0.0f, 10.0f, 9.0f},          // resultant below 1 taken as 1; Q capped at 5
        {1.0f, 30.0f, 40.0f, 1000.0f, 475.0f},    // Q = 20 capped at 5
        {1.0f, 1000.0f, 0.0f, 1000.0f, 0.0f},     // all triplets agree
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(enantiomorph_discriminator(c.E1, c.A, c.B, c.S), c.C) << c.S;

    EXPECT_EQ(fallback_rank(500, 150), 60);
    EXPECT_EQ(fallback_rank(0, 150), 150000);   // weight taken as at least 0.010
    EXPECT_EQ(fallback_rank(1500, 399), 17);    // a marked weight code ranks low
    EXPECT_EQ(fallback_rank(10, 599), 599000);  // the largest value stays within 32 bits
}

TEST(EnantiomorphCandidates, DescendingTiesKeepOrderAndTheLastDropsOut) {
    RankedCandidates<int32_t> r;
    EXPECT_FALSE(r.offer(0, 1));  // must beat the empty last slot
    for (int32_t n = 1; n <= 25; ++n) EXPECT_TRUE(r.offer(100 - n, n));
    EXPECT_EQ(r.filled, 25);
    EXPECT_FALSE(r.offer(75, 99));  // equal to the last: not entered
    EXPECT_TRUE(r.offer(90, 26));   // equal to entry 10 (value 90): goes behind it
    EXPECT_EQ(r.base(10), 10);
    EXPECT_EQ(r.base(11), 26);
    EXPECT_EQ(r.value(25), 76);     // 75 dropped out
    EXPECT_TRUE(r.offer(200, 27));
    EXPECT_EQ(r.base(1), 27);
    EXPECT_EQ(r.filled, 25);
}

// One reflection of a test table: indices, the BINDOP values and the triplet sums of words 4..6.
struct Row {
    int32_t h, k, l;
    float E1, W1;
    int32_t phase;
    int32_t IT = 1;
    float PHREST = 180.0f;
    int32_t A = 0, B = 0, S = 0;
};

// The record bases offered as symbols, and those the stand-in refuses.
std::vector<int32_t> g_offered;
std::vector<int32_t> g_refused;

void accept_symbol(int32_t K, SymbolChoice parts) {
    g_offered.push_back(K);
    for (int32_t r : g_refused)
        if (r == K) return;
    ++parts.DIFTB.JSYMB;
}

struct Outcome {
    int status = 0;
    std::vector<std::string> lis1, lis2;
    bool wrote(const std::string& line) const { return test::count_of(lis2, line) > 0; }
};

class Enantiomorph : public ::testing::Test {
protected:
    test::TempWorkDir dir;

    void SetUp() override {
        g_offered.clear();
        g_refused.clear();
        test::fresh_gelmor_run();
    }

    // The table as the origin fixation leaves it for an enantiomorph run (word 2 = 100 E1 W1
    // rounded, sums in words 4..6), an empty starting set, BINDOP of the first `items` rows (all
    // when negative), room for `room` records of the new basic set, and the index box +-box.
    void load(const std::vector<Row>& rows, int32_t room = 50, int items = -1, int32_t box = 3) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        test::load_gelmor_p1();
        test::set_primitive_box(box, box, box);
        test::set_tangent_run_values();
        std::vector<test::WorkingRecord> table;
        std::vector<FArray<float, 9>> bindop;
        for (const Row& r : rows) {
            table.push_back({r.h, r.k, r.l, NINT(100.0f * r.E1 * r.W1), r.phase, r.A, r.B, r.S, NINT(100.0f * r.E1)});
            if (items < 0 || static_cast<int>(bindop.size()) < items)
                bindop.push_back({static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l), r.E1,
                                  r.E1, static_cast<float>(r.phase), r.W1, static_cast<float>(r.IT), r.PHREST});
        }
        test::load_working_table(table);
        test::write_bindop(bindop);
        FILCLO(13, Disposition::Keep);
        DIFTA.IDC = 1;
        DIFTA.IDC3 = 2;
        DIFTB.MAXA4N = DIFTA.MARKA4 + 4 * room;
        DIFTB.INCA5 = 5;
        DIFTB.JSYMB = 7;  // whatever was there: the step starts the count again
        DIFTB.ISTO5 = 35;
    }

    // With real_symbols the offers go to DACAS, as in a run of GELMOR; the run is the one load set up.
    static Outcome run(bool real_symbols = false) {
        Outcome r;
        r.status = run_program([real_symbols] {
            test::open_listings();
            GelmorRun& run = test::gelmor_run();
            if (real_symbols)
                DCMAIN(symbol_choice(run));
            else
                discriminate_enantiomorph(accept_symbol, symbol_choice(run));
            WR24();
        });
        r.lis1 = test::file_records("lis1");
        r.lis2 = test::file_records("lis2");
        return r;
    }

    static int32_t base(int row) { return test::gelmor_run().DIFTA.MCT + 7 * (row - 1); }
    static EnantiomorphRow row_at(int row) { return enantiomorph_row(test::gelmor_run().DIFTA, base(row)); }
    // The same record by the names of the triplet sums, and of the symbol choice.
    static TripletRow sums_at(int row) { return triplet_row(test::gelmor_run().DIFTA, base(row)); }
    static SymbolChoiceRow symbol_at(int row) { return symbol_choice_row(test::gelmor_run().DIFTA, base(row)); }
    // Record bases of the working list from its mark on.
    static std::vector<int32_t> listed() {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        std::vector<int32_t> v;
        for (int32_t e = DIFTA.MARKA4; e < DIFTA.ISTO4; e += 4) v.push_back(DIFTA.MCT + list_entry(DIFTA, e + 4).record_offset());
        return v;
    }
    static std::vector<int32_t> bases(std::initializer_list<int> rows) {
        std::vector<int32_t> v;
        for (int r : rows) v.push_back(base(r));
        return v;
    }
};

// Sums with a resultant of 500 and a weight sum of 1000 (Q = 2, C = 100 E1); sums that agree.
constexpr int32_t kCancelA = 300, kCancelB = 400, kCancelS = 1000;

// The rules of the first pass, one reflection for each, and what follows from them.
const std::vector<Row> kPassOne = {
    {1, 0, 0, 2.00f, 1.00f, 10, 2, 180.0f, kCancelA, kCancelB, kCancelS},   // 1 special: -IT
    {0, 1, 0, 4.20f, 0.25f, 10, 1, 180.0f, kCancelA, kCancelB, kCancelS},   // 2 E1 above 3.999
    {0, 0, 1, 1.50f, 0.25f, 10, 1, 120.0f, kCancelA, kCancelB, kCancelS},   // 3 restricted by the part
    {1, 1, 0, 1.20f, 0.50f, 90, 1, 180.0f, kCancelA, kCancelB, kCancelS},   // 4 marked (90)
    {1, 0, 1, 1.30f, 0.50f, 300, 1, 180.0f, kCancelA, kCancelB, kCancelS},  // 5 marked (300)
    {0, 1, 1, 1.50f, 0.50f, 44, 1, 180.0f, kCancelA, kCancelB, kCancelS},   // 6 not marked: C 150
    {1, 1, 1, 1.50f, 0.50f, 136, 1, 180.0f, kCancelA, kCancelB, kCancelS},  // 7 not marked: C 150, tie
    {2, 0, 0, 2.00f, 0.90f, 20, 1, 180.0f, kCancelA, kCancelB, kCancelS},   // 8 W1 0.9 still unphased
    {0, 2, 0, 2.00f, 0.92f, 20, 1, 180.0f, kCancelA, kCancelB, kCancelS},   // 9 phased: no candidate
    {0, 0, 2, 1.00f, 0.10f, 90, 1, 180.0f, kCancelA, kCancelB, kCancelS},   // 10 weight too low to mark
    {2, 1, 0, 1.00f, 1.00f, 0, 1, 180.0f, 1000, 0, 1000},                   // 11 C 0
    {1, 2, 0, 1.00f, 0.25f, 0, 1, 180.0f, 9, 0, 10},                        // 12 C 0.111
};

TEST_F(Enantiomorph, FirstPassRulesBasicSetAndCandidateOrder) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    load(kPassOne);
    test::gelmor_run().settings.extended_print = true;
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);

    struct Expect {
        int row;
        int32_t w2_sign, w4, w5;
    };
    // Word 4 the weight code (marks removed), word 5 the discriminator code, word 2 negated for
    // the new basic set.
    const Expect expect[] = {{1, -1, 1000, -2}, {2, 1, 250, 0},  {3, 1, 250, 0},  {4, -1, 500, 0},
                             {5, -1, 500, 0},   {6, 1, 500, 150}, {7, 1, 500, 150}, {8, 1, 900, 200},
                             {9, 1, 920, 200},  {10, 1, 100, 100}, {11, -1, 1000, 0}, {12, 1, 250, 0}};
    for (const Expect& e : expect) {
        EXPECT_EQ(row_at(e.row).weighted_e() > 0 ? 1 : -1, e.w2_sign) << "row " << e.row;
        EXPECT_EQ(row_at(e.row).weight_code(), e.w4) << "row " << e.row;
        EXPECT_EQ(row_at(e.row).discriminator(), e.w5) << "row " << e.row;
        EXPECT_EQ(sums_at(e.row).weight_sum(), 0) << "row " << e.row;
    }
    // Means over 7 and 4 reflections: T = 57, T2 = 75; the formula holds.
    EXPECT_TRUE(r.wrote(" The averaged value of the enantiomorph discriminator (C):  114.30"));
    EXPECT_TRUE(r.wrote("   (calculated on    7 reflections)"));
    EXPECT_TRUE(r.wrote(std::string(53, ' ') + " (C):  150.00"));
    EXPECT_TRUE(r.wrote("   (calculated on    4 unphased reflections)"));
    EXPECT_EQ(DIFTA.IDC3, 2);
    EXPECT_EQ(test::count_of(r.lis2, " === C-formula not valid === use: E1/W1**2 ==="), 0);

    // Four strong candidates with a small discriminator (two of them through the mark) against a
    // wanted size of 2: no cut.
    EXPECT_TRUE(r.wrote(" Select new basic set, W1min =  0.990 E1min =  0.80"));
    EXPECT_EQ(listed(), bases({1, 4, 5, 11}));
    EXPECT_TRUE(r.wrote("   1  0  0 2.00  10. 1.00  -2      1  1  0 1.20  90. 0.50   0   "
                        "   1  0  1 1.30 300. 0.50   0      2  1  0 1.00   0. 1.00   0"));
    EXPECT_TRUE(r.wrote(" There are     4 reflections with numeric phases in the new basic set"));

    // C * E1: 400, 225, 225 (table order kept), 100.
    EXPECT_EQ(g_offered, bases({8, 6, 7, 10}));
    EXPECT_EQ(DIFTB.ISTA4, DIFTA.ISTO4 + 4);
    EXPECT_EQ(DIFTB.ISTO5, 0);
    EXPECT_EQ(DIFTB.JSYMB, 4);
    EXPECT_TRUE(r.wrote(" Number of ambiguity symbolic choices (primary set):     4"));
    EXPECT_EQ(test::count_of(r.lis1, " Number of ambiguity symbolic choices (primary set):     4"), 1);
    EXPECT_TRUE(test::has_run(r.lis2, {"", " Enantiomorph discrimination reflections and assignement of symbols",
                                       "     H   K   L    E1  symbol    C"}));
}

TEST_F(Enantiomorph, TripletSumsComeFromTheStartingSet) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // P1. The starting set (rows 1, 2, 4, 5) predicts row 3 = row 1 + row 2 at 0 degrees and
    // = row 4 + row 5 at 180 degrees, with equal weights: the sums cancel (A = B = 0, S = 180),
    // so C = E1 * 5 * (180 - 1) / 10 = 89.5.
    const std::vector<Row> rows = {
        {1, 0, 0, 3.0f, 1.0f, 0}, {0, 1, 0, 3.0f, 1.0f, 0}, {1, 1, 0, 1.0f, 0.5f, 0},
        {1, 0, 1, 3.0f, 1.0f, 180}, {0, 1, -1, 3.0f, 1.0f, 0},
    };
    load(rows);
    for (int r = 1; r <= 5; ++r) {
        const FArray<int32_t, 3> H = {rows[r - 1].h, rows[r - 1].k, rows[r - 1].l};
        const int32_t p = INPACK(DIFTA, H);
        DIFTA.ITAB(std::abs(p)) = to_word(address_entry(r, 1, p > 0 ? 1 : -1), test::gelmor_run().clamps, 32767);
        if (r != 3) IITAB4(DIFTA, H, base(r), test::gelmor_run().clamps);
    }
    QM38();
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(row_at(3).discriminator(), 90);
    EXPECT_EQ(sums_at(3).weight_sum(), 0);
    EXPECT_EQ(g_offered, bases({3}));
    // The starting set is gone from the working list; the new basic set stands in its place.
    EXPECT_EQ(listed(), bases({1, 2, 4, 5}));
}

TEST_F(Enantiomorph, SymbolsFollowTheNewBasicSet) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    load(kPassOne);
    QM38();
    const Outcome r = run(true);
    ASSERT_EQ(r.status, 0);
    // The four candidates become A..D in rank order, their records behind the new basic set.
    EXPECT_EQ(DIFTB.JSYMB, 4);
    EXPECT_EQ(listed(), bases({1, 4, 5, 11, 8, 6, 7, 10}));
    EXPECT_EQ(DIFTB.ISTA4, DIFTA.MARKA4 + 4 * 4 + 4);
    const int symbols[] = {8, 6, 7, 10};
    for (int n = 1; n <= 4; ++n) {
        const int row = symbols[n - 1];
        EXPECT_LT(row_at(row).e1_code(), 0) << "row " << row;
        EXPECT_EQ(row_at(row).weight_code(), 1000) << "row " << row;
        EXPECT_EQ(symbol_at(row).chain_head(), n) << "row " << row;
    }
    // The discriminator code is listed with each symbol.
    EXPECT_TRUE(r.wrote("     2   0   0   2.00    A     200"));
    EXPECT_TRUE(r.wrote("     0   0   2   1.00    D     100"));
}

TEST_F(Enantiomorph, BindopShorterThanTheTableLeavesTheRestWithItsSums) {
    load(kPassOne, 50, 6);
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    // Rows 7.. were not visited: their sums stand in words 4..6 and are judged by them.
    EXPECT_EQ(sums_at(7).cos_sum(), kCancelA);
    EXPECT_EQ(sums_at(7).sin_sum(), kCancelB);
    EXPECT_EQ(sums_at(7).weight_sum(), kCancelS);
    EXPECT_EQ(row_at(6).discriminator(), 150);
    EXPECT_TRUE(r.wrote("   (calculated on    1 reflections)"));
}

// Unphased reflections of falling C * E1 (C = 100 E1 with the cancelling sums).
std::vector<Row> unphased_rows(int n) {
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({i % 4 - 1, i / 4 - 1, 1, 3.0f - 0.1f * static_cast<float>(i), 0.5f, 20, 1, 180.0f, kCancelA,
                        kCancelB, kCancelS});
    return rows;
}

TEST_F(Enantiomorph, OffersStopOnceTenSymbolsAreAccepted) {
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    load(unphased_rows(13));
    g_refused = {base(2)};
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    // The refused one does not count: eleven offered, ten accepted, two left over.
    EXPECT_EQ(g_offered, bases({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(DIFTB.JSYMB, 10);
    EXPECT_EQ(test::count_of(r.lis1, " Candidates not offered (at most 10 symbols):     2"), 1);
    EXPECT_TRUE(r.wrote(" Number of ambiguity symbolic choices (primary set):    10"));
}

TEST_F(Enantiomorph, ENCutWhenStrongCandidatesExceedTheRoom) {
    // Four strong reflections that agree with their triplets, room for two: the E1 limit is set
    // from the histogram so that the two strongest remain (bin of 150 over 80..400, upper edge).
    std::vector<Row> rows = {
        {1, 0, 0, 1.0f, 1.0f, 0, 1, 180.0f, 1000, 0, 1000}, {0, 1, 0, 1.5f, 1.0f, 0, 1, 180.0f, 1000, 0, 1000},
        {0, 0, 1, 2.0f, 1.0f, 0, 1, 180.0f, 1000, 0, 1000}, {1, 1, 0, 3.0f, 1.0f, 0, 1, 180.0f, 1000, 0, 1000},
        {1, 0, 1, 1.0f, 0.2f, 20, 1, 180.0f, kCancelA, kCancelB, kCancelS},
    };
    load(rows, 2);
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.wrote(" Select new basic set, W1min =  0.990 E1min =  1.52"));
    EXPECT_EQ(listed(), bases({3, 4}));
}

TEST_F(Enantiomorph, SelectionStopsWhenTheRoomIsFull) {
    // Eleven records (wanted size 2), no strong candidate, two usable ones: the weight limit drops
    // to 0.5 without a cut, and the room of one record ends the selection.
    std::vector<Row> rows = unphased_rows(9);
    rows.push_back({2, 2, 2, 1.0f, 0.6f, 0, 1, 180.0f, 1000, 0, 1000});
    rows.push_back({2, 2, 1, 1.0f, 0.5f, 0, 1, 180.0f, 1000, 0, 1000});
    load(rows, 1);
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.wrote(" Select new basic set, W1min =  0.500 E1min =  0.80"));
    EXPECT_EQ(listed(), bases({10}));
    EXPECT_GT(row_at(11).weighted_e(), 0);
}

TEST_F(Enantiomorph, WeightCutWhenUsableCandidatesExceedTheWantedSize) {
    // Eleven records: wanted size 2; three usable weights 0.6, 0.7, 0.8 and none strong. The
    // weight limit comes from a histogram over 500..1000 so that the two heaviest remain.
    std::vector<Row> rows = unphased_rows(8);
    rows.push_back({2, 2, 2, 1.0f, 0.6f, 0, 1, 180.0f, 1000, 0, 1000});
    rows.push_back({2, 2, 1, 1.0f, 0.7f, 0, 1, 180.0f, 1000, 0, 1000});
    rows.push_back({2, 1, 2, 1.0f, 0.8f, 0, 1, 180.0f, 1000, 0, 1000});
    load(rows);
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    // 600, 700, 800 over 500..1000 (width 500/98): the first value lies in bin 21, whose upper
    // edge 602.04 is the limit.
    EXPECT_TRUE(r.wrote(" Select new basic set, W1min =  0.602 E1min =  0.80"));
    EXPECT_EQ(listed(), bases({10, 11}));
}

TEST_F(Enantiomorph, FormulaInvalidFallsBackToE1OverWeightAndTriesAgain) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // No unphased reflection reaches the formula: T2 = 0. Six records: wanted size 1, so IW stays
    // 0.990 with two strong ones (row 4 through its mark).
    const std::vector<Row> rows = {
        {1, 0, 0, 2.0f, 1.0f, 0},                 // 1 strong, rank 20 once IW is doubled
        {0, 1, 0, 1.0f, 0.5f, 0},                 // 2 rank 40 in both attempts
        {0, 0, 1, 5.0f, 0.2f, 0},                 // 3 E1 code 500: only with the wider E1 limit
        {1, 1, 0, 1.5f, 0.5f, 90},                // 4 marked 1500: only with the doubled IW
        {1, 0, 1, 1.0f, 0.3f, 0, 2, 180.0f},      // 5 special: never
        {0, 1, 1, 1.2f, 0.0f, 0},                 // 6 rank 120000
    };
    load(rows);
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(DIFTA.IDC3, 3);
    EXPECT_TRUE(test::has_run(r.lis2, {"", " === C-formula not valid === use: E1/W1**2 ==="}));
    EXPECT_TRUE(r.wrote(" The averaged value of the enantiomorph discriminator (C):    0.00"));
    EXPECT_TRUE(r.wrote("   (calculated on    0 unphased reflections)"));
    EXPECT_EQ(listed(), bases({1, 4}));
    EXPECT_TRUE(test::has_run(r.lis2, {" Only   2 enant.discr. refl. accepted:",
                                       " the weakest having IE1 / IW1 =     40",
                                       " try again ... ??", " Only   5 enant.discr. refl. accepted:",
                                       " the weakest having IE1 / IW1 =      6"}));
    EXPECT_EQ(g_offered, bases({6, 3, 2, 1, 4}));
    EXPECT_EQ(row_at(4).weight_code(), 500);  // the mark is gone before the symbols are assigned
}

TEST_F(Enantiomorph, WeightEqualToTheLimitIsInBothLists) {
    // Formula invalid, IW 0.5 without a cut: the record of weight code 500 joins the basic set
    // and is a fallback candidate as well.
    const std::vector<Row> rows = {
        {1, 0, 0, 1.0f, 0.5f, 0}, {0, 1, 0, 1.0f, 0.1f, 0}, {0, 0, 1, 1.0f, 0.2f, 0},
        {1, 1, 0, 1.0f, 0.3f, 0}, {1, 0, 1, 1.0f, 0.4f, 0}, {0, 1, 1, 1.0f, 0.1f, 0},
    };
    load(rows);
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(r.wrote(" Select new basic set, W1min =  0.500 E1min =  0.80"));
    EXPECT_EQ(listed(), bases({1}));
    // Ranks 1000, 250, 111, 62, 40 and 1000 again for row 6 (behind row 2).
    EXPECT_EQ(g_offered, bases({2, 6, 3, 4, 5, 1}));
}

TEST_F(Enantiomorph, NoDiscriminationReflectionEndsTheRun) {
    // Only special reflections: no mean at all (printed 0.00), the formula fails, and neither
    // attempt of the fallback finds a candidate.
    std::vector<Row> rows;
    for (int i = 0; i < 6; ++i) rows.push_back({i % 3, i / 3, 1, 1.5f, 0.3f, 0, 2, 180.0f});
    load(rows);
    const Outcome r = run();
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.wrote(" The averaged value of the enantiomorph discriminator (C):    0.00"));
    EXPECT_TRUE(r.wrote("   (calculated on    0 reflections)"));
    EXPECT_EQ(test::count_of(r.lis2, " Only   0 enant.discr. refl. accepted:"), 2);
    EXPECT_TRUE(r.wrote(" try again ... ??"));
    bool stop = false;
    for (const std::string& l : r.lis1) stop = stop || l.find("No enant.discr.refl. found") != std::string::npos;
    EXPECT_TRUE(stop);
    bool number = false;
    for (const std::string& l : r.lis1) number = number || l.find("422") != std::string::npos;
    EXPECT_TRUE(number);
    EXPECT_TRUE(g_offered.empty());
}

// Random tables (up to the largest the table holds), values at and beyond the usual ranges and a
// random room: every run either ends normally or through the error stop 422, never past its
// arrays, and leaves the bounds it promises.
TEST_F(Enantiomorph, RandomTablesKeepTheBounds) {
    std::mt19937 gen(20261216);
    std::vector<FArray<int32_t, 3>> box;
    for (int h = 0; h <= 8; ++h)
        for (int k = -8; k <= 8; ++k)
            for (int l = -8; l <= 8; ++l)
                if (h > 0 || k > 0 || (k == 0 && l > 0)) box.push_back({h, k, l});
    auto uniform = [&gen](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    int offered_runs = 0;
    int fallback_runs = 0;
    int stopped_runs = 0;
    for (int iteration = 0; iteration < 24; ++iteration) {
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        g_offered.clear();
        std::shuffle(box.begin(), box.end(), gen);
        const int n = iteration == 0 ? kMaxTableRows : pick(1, iteration % 3 == 2 ? 20 : 300);
        std::vector<Row> rows;
        // Large sums (the formula holds), none (it does not), none with mostly special
        // reflections (few fallback candidates, sometimes none).
        const int mode = iteration % 3;
        const int32_t sums = mode == 0 ? 3000 : 0;
        const int special = mode == 2 ? 8 : 1;
        for (int i = 0; i < n; ++i) {
            const FArray<int32_t, 3>& H = box[static_cast<std::size_t>(i)];
            rows.push_back({H(1), H(2), H(3), uniform(0.0f, 5.0f), uniform(0.0f, 1.0f), pick(0, 359),
                            pick(0, 9) < special ? pick(2, 3) : 1, pick(0, 5) == 0 ? 100.0f : 180.0f,
                            pick(-sums, sums), pick(-sums, sums), pick(0, mode == 0 ? 32767 : 2 * sums)});
        }
        load(rows, pick(0, 100), -1, 8);
        const Outcome r = run();
        if (r.status != 0) {
            ++stopped_runs;
            EXPECT_TRUE(g_offered.empty()) << iteration;
            const auto stop = [](const std::string& l) {
                return l.find("No enant.discr.refl. found") != std::string::npos;
            };
            EXPECT_TRUE(std::any_of(r.lis1.begin(), r.lis1.end(), stop)) << iteration;
            continue;
        }
        if (!g_offered.empty()) ++offered_runs;
        if (DIFTA.IDC3 == 3) ++fallback_runs;
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        EXPECT_LE(DIFTB.ISTA4 - 4, DIFTB.MAXA4N) << iteration;
        EXPECT_LE(g_offered.size(), static_cast<std::size_t>(kEnantCandidates)) << iteration;
        EXPECT_LE(DIFTB.JSYMB, 10) << iteration;
        EXPECT_EQ(std::set<int32_t>(g_offered.begin(), g_offered.end()).size(), g_offered.size()) << iteration;
        std::set<int32_t> basic;
        for (int32_t K : listed()) basic.insert(K);
        for (int row = 1; row <= n; ++row) {
            EXPECT_GE(row_at(row).weight_code(), 0) << iteration << " row " << row;
            EXPECT_LE(row_at(row).weight_code(), 1000) << iteration << " row " << row;
            EXPECT_EQ(sums_at(row).weight_sum(), 0) << iteration << " row " << row;
            const Row& w = rows[static_cast<std::size_t>(row - 1)];
            if (NINT(100.0f * w.E1 * w.W1) != 0) {
                EXPECT_EQ(row_at(row).weighted_e() < 0, basic.count(base(row)) == 1) << iteration << " row " << row;
            }
        }
    }
    // The draws reach each road: symbols by C * E1, by the fallback, and the error stop.
    EXPECT_GT(offered_runs, fallback_runs);
    EXPECT_GT(fallback_runs, 0);
    EXPECT_GT(stopped_runs, 0);
}

}  // namespace
}  // namespace tormex::enantiomorph_test

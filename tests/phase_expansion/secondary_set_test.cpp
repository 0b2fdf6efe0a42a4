// The secondary set: the consistency percentage, the candidate rules, the letter classification
// with a small and a large basic set, the record words and listing of accepted reflections, the
// threshold and the cap (with the histogram widened once), a pending symbol reduction, and the
// retries with a lowered QEET down to the closing messages.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::secondary_set_test {
namespace {

TEST(SecondarySetLimit, PercentFromTheSinglePrecisionValueWidened) {
    EXPECT_EQ(consistency_percent(0.8f), 80);
    EXPECT_EQ(consistency_percent(0.7f), 69);  // 0.7f lies just below 0.7
    EXPECT_EQ(consistency_percent(0.9f), 89);
    EXPECT_EQ(consistency_percent(0.5f * 0.8f - 0.01f), 39);  // the first retry
}

// One record with the head entry of its chain: indices, 100 E1, the classification word, the
// entry's alpha, numeric phase, largest alpha and code; word 2 and whether it has a chain.
struct Row {
    int32_t h, k, l;
    int32_t IE;
    int32_t IEEE, phase, top, code;
    int32_t ITIP = -1;
    int32_t word2 = 50;
    bool chain = true;
};

struct Outcome {
    int status = 0;
    int32_t NTEMP = -1;
    FArray<int32_t, 10> NLET;
    std::vector<std::string> lis1, lis2;
    bool wrote(const std::string& line) const { return test::count_of(lis2, line) > 0; }
};

class SecondarySet : public ::testing::Test {
protected:
    test::TempWorkDir dir;

    // The table (7-word records, word 4 1000 W, word 6 the head entry n = row number) with one
    // entry per row, the symbols 1..JSYMB in use, E000R 0.2 (FAK 1), and a working list holding
    // two entries already; the first limit not yet taken, as at the start of a run.
    void load(const std::vector<Row>& rows, int32_t JSYMB) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        // the first limit is kept over the calls after one load, as over one GELMOR run
        test::gelmor_run().secondary = TaccepState{};
        test::load_gelmor_p1();
        test::set_primitive_box(3, 3, 3);
        test::set_tangent_run_values();
        test::gelmor_run().settings.E000R = 0.2f;
        std::vector<test::WorkingRecord> table;
        int32_t n = 0;
        for (const Row& r : rows) {
            ++n;
            table.push_back({r.h, r.k, r.l, r.word2, 7, 123, r.ITIP, r.chain ? n : 0, r.IE});
            const int32_t I5 = 5 * n;
            const StoreEntry head = store_entry(DIFTB, I5);
            head.agreement() = to_word(r.IEEE, test::gelmor_run().clamps);
            head.phase() = to_word(r.phase, test::gelmor_run().clamps);
            head.strength() = to_word(r.top, test::gelmor_run().clamps);
            head.link() = 0;
            head.code() = to_word(r.code, test::gelmor_run().clamps);
        }
        test::load_working_table(table, 8);
        DiftbRecord& S = DIFTB;
        S.INCA5 = 5;
        S.JSYMB = JSYMB;
        S.FAKWS = 1.0f;
        S.REDUS = false;
        DiftaRecord& D = DIFTA;
        D.MAXT = 60;
        D.QEET = 0.8f;
        D.IDC = 2;
        D.starting_set_size = 30;
        start = D.ISTO4;
    }

    Outcome run() {
        Outcome r;
        for (int32_t i = 1; i <= test::gelmor_run().DIFTB.JSYMB; ++i) r.NLET(i) = 1;
        r.status = run_program([&r, this] {
            test::open_listings();
            GelmorRun& g = test::gelmor_run();
            TACCEP(r.NLET, r.NTEMP, g.settings, g.DIFTA, g.DIFTB, g.secondary, g.clamps);
            WR24();
        });
        r.lis1 = test::file_records("lis1");
        r.lis2 = test::file_records("lis2");
        return r;
    }

    int32_t start = 0;  // the end of the working list before the call

    static int32_t base(int row) { return test::gelmor_run().DIFTA.MCT + 7 * (row - 1); }
    static SymbolicRow row_at(int row) { return symbolic_row(test::gelmor_run().DIFTA, base(row)); }
    // Rows appended to the working list by the call.
    std::vector<int> appended() const {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        std::vector<int> v;
        for (int32_t e = start + 4; e <= DIFTA.ISTO4; e += 4) v.push_back(list_entry(DIFTA, e).record_offset() / kWorkingRowWords + 1);
        return v;
    }
};

// alpha * E1 = 0.01 IEEE IE with FAK 1.
const std::vector<Row> kLetters = {
    {1, 0, 0, 150, 2, 30, 2, 1},                   // 1 A, 3.0
    {0, 1, 0, 120, 3, 200, 3, -1},                 // 2 -A, 3.6
    {0, 0, 1, 100, 4, 45, 4, 1},                   // 3 A, 4.0
    {1, 1, 0, 110, 2, 90, 2, 43},                  // 4 B + A, 2.2
    {1, 0, 1, 150, 2, 30, 2, 2, -1, -10},          // 5 excluded by word 2
    {0, 1, 1, 150, 2, 30, 2, 2, -1, 50, false},    // 6 no chain
    {1, 1, 1, 400, 2, 30, 2, 2},                   // 7 E1 4.00
    {2, 0, 0, 150, 2, 30, 3, 2},                   // 8 alpha 2 below 0.8 x 3
};

TEST_F(SecondarySet, RareLetterWithALargeBasicSetAndAcceptedRecordWords) {
    load(kLetters, 2);
    test::gelmor_run().settings.extended_print = true;
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    // Pass 2 counts A four times (5 with its start of 1), B once (2): B is rare, so row 4 is left.
    EXPECT_EQ(r.NTEMP, 3);
    EXPECT_EQ(appended(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(test::gelmor_run().DIFTB.ISTA42, start + 4);
    EXPECT_EQ(r.NLET(1), 4);
    EXPECT_EQ(r.NLET(2), 1);
    EXPECT_EQ(r.NLET(3), 0);

    struct Expect {
        int row;
        int32_t w2, w3, w4, w7;
    };
    // W = tanh(IEEE / 2)**2: 0.5800, 0.8193, 0.9293.
    const Expect expect[] = {{1, -87, 30, 580, -150}, {2, -98, 200, 819, -120}, {3, -93, 45, 929, -100},
                             {4, 50, 7, 123, 110}};
    for (const Expect& e : expect) {
        EXPECT_EQ(row_at(e.row).weighted_e(), e.w2) << "row " << e.row;
        EXPECT_EQ(row_at(e.row).phase(), e.w3) << "row " << e.row;
        EXPECT_EQ(row_at(e.row).weight_code(), e.w4) << "row " << e.row;
        EXPECT_EQ(row_at(e.row).e1_code(), e.w7) << "row " << e.row;
    }
    // At most MAXT + 10 candidates: the threshold is the smallest value collected.
    EXPECT_TRUE(r.wrote(" For temporarily accepted reflections: minimum  Alpha * E1 =  2.200"));
    EXPECT_TRUE(r.wrote("   1  0  0 1.50  A   + 30. 0.58    0  1  0 1.20 -A   +200. 0.82 "
                        "   0  0  1 1.00  A   + 45. 0.93"));
    EXPECT_EQ(test::count_of(r.lis1, " Number of temporarily accepted refl. (secondary set):   3"), 1);
    EXPECT_TRUE(test::has_run(r.lis2, {" Symbol frequency in basic set", "    A   B", "    4   1"}));
    EXPECT_FLOAT_EQ(test::gelmor_run().DIFTB.FAK, 1.0f);
    EXPECT_FLOAT_EQ(test::gelmor_run().DIFTB.FAKWS, 2.0f);  // 0.3 x 3 / 3.33 is below the floor
}

TEST_F(SecondarySet, SmallBasicSetMakesEveryLetterInUseUsable) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    load(kLetters, 2);
    DIFTA.starting_set_size = 20;
    test::gelmor_run().settings.extended_print = true;
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.NTEMP, 4);
    EXPECT_EQ(appended(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(r.NLET(1), 5);
    EXPECT_EQ(r.NLET(2), 2);
    EXPECT_EQ(row_at(4).weighted_e(), -64);
    bool item = false;  // both letters of a two-letter phase
    for (const std::string& l : r.lis2) item = item || l.find("   1  1  0 1.10  B A + 90. 0.58") != std::string::npos;
    EXPECT_TRUE(item);
}

TEST_F(SecondarySet, ClassificationWordMattersOnlyForTheEnantiomorphCase) {
    std::vector<Row> rows;
    const int32_t itip[] = {0, -1, -2, -5, -6, -7, -8, 3};
    for (int i = 0; i < 8; ++i) rows.push_back({i % 3, i / 3, 1, 100, 2, 10, 2, 1, itip[i]});
    for (int32_t IDC : {1, 2}) {
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        load(rows, 1);
        DIFTA.IDC = IDC;
        const Outcome r = run();
        ASSERT_EQ(r.status, 0);
        const std::vector<int> want =
            IDC == 1 ? std::vector<int>{1, 4, 5, 6, 8} : std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(appended(), want) << "IDC " << IDC;
    }
}

TEST_F(SecondarySet, ThresholdFromAWidenedHistogramAndTheCapOfTheWorkingList) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // Fifteen candidates of alpha * E1 6 .. 20 (all above the first range), room for two: MAXT 2,
    // N 12. The range is widened to 5.9 .. 20.1 and the threshold falls in the bin of 8.
    std::vector<Row> rows;
    for (int i = 0; i < 15; ++i) rows.push_back({i % 4 - 1, i / 4 - 1, 2, 100, 6 + i, 10, 6 + i, 1});
    load(rows, 1);
    DIFTA.MAXA4 = DIFTA.ISTO4 + 8;
    const Outcome r = run();
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(DIFTA.MAXT, 2);
    EXPECT_TRUE(r.wrote(" For temporarily accepted reflections: minimum  Alpha * E1 =  8.073"));
    // Table order, not rank: the first two at or above the threshold.
    EXPECT_EQ(appended(), (std::vector<int>{4, 5}));
    EXPECT_EQ(r.NTEMP, 2);
}

TEST_F(SecondarySet, PendingReductionLeavesTheTableButListsTheSet) {
    struct Case {
        int32_t JSYMB;
        bool cleared;
    };
    for (const Case c : {Case{1, false}, Case{10, true}}) {
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        // Ten candidates, each letter in use once (all A when only A exists); a weak alpha scale
        // (E000R 2: W = tanh(0.1)**2) lets the weight factor pass its floor.
        std::vector<Row> rows;
        for (int i = 0; i < 10; ++i) rows.push_back({i % 3, i / 3, 1, 100, 2, 10, 2, c.JSYMB == 1 ? 1 : i + 1});
        load(rows, c.JSYMB);
        DIFTA.starting_set_size = 10;
        test::gelmor_run().settings.E000R = 2.0f;
        test::gelmor_run().DIFTB.REDUS = true;
        const Outcome r = run();
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.NTEMP, 10);
        EXPECT_EQ(appended(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_NEAR(test::gelmor_run().DIFTB.FAKWS, 3.0 / (1.0 + 10.0 * std::pow(std::tanh(0.1), 2)), 1e-5);
        EXPECT_EQ(test::gelmor_run().DIFTB.REDUS, !c.cleared) << c.JSYMB;
        // Entered into the records only once the reduction is no longer pending.
        EXPECT_EQ(row_at(1).e1_code(), c.cleared ? -100 : 100) << c.JSYMB;
        EXPECT_EQ(row_at(10).phase(), c.cleared ? 10 : 7) << c.JSYMB;
        EXPECT_TRUE(r.wrote(" For temporarily accepted reflections: minimum  Alpha * E1 =  0.200"));
    }
}

TEST_F(SecondarySet, RetriesLowerQeetUntilTheClosingMessages) {
    // Alpha 50 of at most 100: refused at 0.8, accepted at 0.39. At most 1000: refused at both.
    const float first_retry = 0.5f * 0.8f - 0.01f;
    {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        load({{1, 0, 0, 100, 50, 10, 100, 1}}, 1);
        // A small basic set: the count of the failed attempt leaves A usable for the next one.
        DIFTA.starting_set_size = 20;
        const Outcome r = run();
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.NTEMP, 1);
        EXPECT_EQ(DIFTA.QEET, first_retry);
        EXPECT_EQ(test::count_of(r.lis1, " No temp. acc. refl. found, decrease QEET and try."), 1);
        EXPECT_EQ(test::count_of(r.lis1, " Again no temp. acc. refl. found: scaling error?"), 0);
    }
    reset_process_state();
    {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        load({{1, 0, 0, 100, 50, 10, 1000, 1}}, 1);
        const Outcome r = run();
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.NTEMP, 0);
        EXPECT_EQ(DIFTA.QEET, 0.5f * first_retry - 0.01f);  // 0.185
        EXPECT_TRUE(test::has_run(r.lis1, {" Number of temporarily accepted refl. (secondary set):   0",
                                           " No temp. acc. refl. found, decrease QEET and try.",
                                           " Number of temporarily accepted refl. (secondary set):   0",
                                           " No temp. acc. refl. found, decrease QEET and try.",
                                           " Again no temp. acc. refl. found: scaling error?",
                                           " Continuation may be unreliable, but we will try!"}));
        EXPECT_EQ(test::gelmor_run().DIFTB.FAKWS, 2.0f);
        EXPECT_EQ(DIFTA.ISTO4, start);
        EXPECT_EQ(r.NLET(1), 1);
    }
    reset_process_state();
    {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        // An acceptable candidate but no room left in the working list: nothing is appended, and
        // the retries end in the closing messages.
        load({{1, 0, 0, 100, 50, 10, 50, 1}}, 1);
        DIFTA.MAXA4 = DIFTA.ISTO4;
        const Outcome r = run();
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(DIFTA.MAXT, 0);
        EXPECT_EQ(r.NTEMP, 0);
        EXPECT_EQ(DIFTA.ISTO4, start);
        EXPECT_EQ(row_at(1).e1_code(), 100);
        EXPECT_EQ(test::count_of(r.lis1, " Continuation may be unreliable, but we will try!"), 1);
    }
}

// Random chains, limits and room: the set never outgrows MAXT or the working list, the letter
// counts keep their meaning, and only candidates are taken.
TEST_F(SecondarySet, RandomTablesKeepTheBounds) {
    std::mt19937 gen(1216);
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    int accepting_runs = 0;
    for (int iteration = 0; iteration < 30; ++iteration) {
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        const int32_t JSYMB = pick(1, 10);
        std::vector<Row> rows;
        const int n = pick(1, 150);
        for (int i = 0; i < n; ++i) {
            // A single signed letter, or two with the larger symbol number first.
            const int32_t s1 = pick(1, JSYMB);
            const int32_t s2 = pick(0, s1);
            const int32_t code = (pick(0, 1) ? 1 : -1) * (s2 == 0 ? s1 : 21 * s1 + (pick(0, 1) ? s2 : -s2));
            const int32_t IEEE = pick(0, 1) ? pick(0, 60) : pick(0, 32767);
            rows.push_back({i % 7 - 3, (i / 7) % 7 - 3, i / 49 + 1, pick(0, 450), IEEE, pick(0, 360),
                            std::max(1, IEEE + pick(-5, 20)), code, pick(-8, 3), pick(-20, 200), pick(0, 9) > 0});
        }
        load(rows, JSYMB);
        DIFTA.IDC = pick(1, 2);
        DIFTA.starting_set_size = pick(0, 60);
        DIFTA.MAXT = pick(0, 80);
        DIFTA.MAXA4 = DIFTA.ISTO4 + 4 * pick(0, 100);
        test::gelmor_run().DIFTB.REDUS = pick(0, 1) == 1;
        test::gelmor_run().settings.E000R = 0.2f * static_cast<float>(pick(1, 15));
        const int32_t MAXT = DIFTA.MAXT;
        std::vector<int32_t> word2(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) word2[i] = row_at(static_cast<int>(i + 1)).weighted_e();
        const Outcome r = run();
        ASSERT_EQ(r.status, 0) << iteration;
        if (r.NTEMP > 0) ++accepting_runs;
        EXPECT_LE(r.NTEMP, DIFTA.MAXT) << iteration;
        EXPECT_LE(DIFTA.MAXT, MAXT) << iteration;
        EXPECT_LE(DIFTA.ISTO4, DIFTA.MAXA4) << iteration;
        EXPECT_GE(test::gelmor_run().DIFTB.FAKWS, 2.0f) << iteration;
        const std::vector<int> taken = appended();
        EXPECT_EQ(static_cast<int>(taken.size()), r.NTEMP) << iteration;
        for (int row : taken) {
            const Row& w = rows[static_cast<std::size_t>(row - 1)];
            EXPECT_GE(word2[static_cast<std::size_t>(row - 1)], 0) << iteration << " row " << row;
            EXPECT_TRUE(w.chain) << iteration << " row " << row;
            EXPECT_LE(w.IE, 399) << iteration << " row " << row;
        }
        // A letter in use ends at 1 or more, or at 0 when a failed attempt left it rare and the
        // next one counted it once more; either way at most 1 marks it unused by the set.
        for (int32_t i = 1; i <= 10; ++i) {
            if (i > JSYMB)
                EXPECT_EQ(r.NLET(i), 0) << iteration << " letter " << i;
            else
                EXPECT_GE(r.NLET(i), 0) << iteration << " letter " << i;
        }
    }
    EXPECT_GT(accepting_runs, 0);
}

}  // namespace
}  // namespace tormex::secondary_set_test

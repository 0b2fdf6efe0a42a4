// The numeric phases from the symbol values: the phase of one letter entry, and the final pass
// over a small table with chains in the store (own entries of symbols, negated letters,
// two-letter entries only, cancelling entries, the starting set against other reflections), its
// new basic set, the cleared words, the E-square means, the report, and the full working list;
// the trial pass: the reflections handed to the trial store and the figures of merit, its figure,
// and an accepted and a repeated trial.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/numeric_phases.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/solution_combination.hpp"
#include "phase_expansion/symbol_relations.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/trial_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"
#include "trial_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::link_numeric_phases_test {
namespace {

using test::count_of;
using test::has_run;
using test::unit_records;

TEST(EntryPhase, LetterValueAddedOrTakenAwayAndFoldedInto1To360) {
    FArray<int32_t, 10, 2> ISOL;
    ISOL(1, 1) = 90;
    ISOL(2, 1) = 0;
    ISOL(3, 1) = 270;
    struct Case {
        int32_t numeric, code, phase;
    };
    const Case cases[] = {
        {0, 1, 90},     // the own entry of A = 90
        {45, -1, 315},  // -A with numeric part 45: -45
        {0, 2, 360},    // a value 0 gives 360, never 0
        {0, -2, 360},
        {180, 1, 270},
        {350, 3, 260},  // 620 folded
        {90, -3, 180},  // -180 folded
        {360, -1, 270},
    };
    for (const Case& c : cases) EXPECT_EQ(entry_phase(c.numeric, c.code, ISOL), c.phase) << c.numeric << " " << c.code;
}

// One reflection of the fixture: the record words the symbolic addition left, the BINDOP item.
struct LinkRow {
    int32_t h, k, l;
    int32_t word2, word3, word4, word5, head, word7;
    float E1, E2, P1, W1, IT;
};

// Store entries (strength, numeric part, weight, link, code) from entry 1 on.
struct Entry {
    int32_t w1, w2, w3, link, code;
};

struct LinkTest : ::testing::Test {
    test::TempWorkDir dir;
    std::vector<LinkRow> rows;

    void SetUp() override {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        WordClampCount& clamps = test::gelmor_run().clamps;
        WR24();
        QM38();
        test::load_gelmor_p1();
        test::set_primitive_box(3, 3, 3);
        test::set_tangent_run_values();
        test::gelmor_run().settings.E000R = 2.0f;
        DiftaRecord& D = DIFTA;
        D.IDC = 2;
        D.IDC3 = 3;
        D.ESTART(1) = 1.3f;
        D.NGN = 13;
        D.NSP = 0;
        D.E2ALE = 10.03f;
        D.E2CLE = 0.04f;
        const float ESTAR1 = D.ESTART(1) + 0.1f;
        rows = {
            // Symbol A: its own entry (value 90, strength 100 E000R) and a -A entry, numeric 45.
            {1, 0, 0, -150, 0, 1000, -1, 1, -200, 2.0f, 2.0f, 200.0f, 0.0f, 1.0f},
            // A chain of one two-letter entry only.
            {0, 1, 0, 75, 30, 500, 0, 3, 150, 1.5f, 1.0f, 30.0f, 0.5f, 1.0f},
            // No chain; special, exactly at both limits of the basic set, reference phase 0.
            {0, 0, 1, 22, 0, 123, -4, 0, 140, ESTAR1, 1.0f, 0.0f, 0.16f, 2.0f},
            // A and -A, both numeric 0: the entries cancel.
            {1, 1, 0, 50, 120, 700, 0, 4, 180, 1.8f, 1.8f, 120.0f, 0.0f, 1.0f},
            // Starting set (word 2 < 0, word 7 > 0) with an entry of B = 0.
            {0, 1, 1, -90, 90, 0, 0, 6, 180, 1.8f, 1.8f, 90.0f, 0.5f, 1.0f},
            // The same, not of the starting set.
            {1, 0, 1, 90, 90, 0, 0, 7, 180, 1.8f, 1.8f, 90.0f, 0.5f, 1.0f},
            // Beyond the end of BINDOP: left as it is.
            {1, 1, 1, 33, 44, 55, 66, 8, 77, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        };
        std::vector<test::WorkingRecord> table;
        for (const LinkRow& r : rows) table.push_back({r.h, r.k, r.l, r.word2, r.word3, r.word4, r.word5, r.head, r.word7});
        test::load_working_table(table, 12);
        std::vector<FArray<float, 9>> bindop;
        for (std::size_t n = 0; n + 1 < rows.size(); ++n) {
            const LinkRow& r = rows[n];
            bindop.push_back({static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l), r.E1, r.E2,
                              r.P1, r.W1, r.IT, 180.0f});
        }
        test::write_bindop(bindop);
        FILCLO(13, Disposition::Keep);

        DiftbRecord& S = test::gelmor_run().DIFTB;
        S.INCA5 = 5;
        S.JSYMB = 2;
        const Entry entries[] = {
            {kSymbolMarker, 0, 0, 1, 1},  // 1: own entry of A, then entry 2
            {50, 45, 7, 0, -1},           // 2
            {30, 10, 5, 0, 43},           // 3: two letters
            {100, 0, 9, 1, 1},            // 4
            {100, 0, 9, 0, -1},           // 5
            {100, 0, 9, 0, 2},            // 6
            {100, 0, 9, 0, 2},            // 7
            {100, 0, 9, 0, 1},            // 8
        };
        int32_t J = S.INCA5;
        for (const Entry& e : entries) {
            const StoreEntry entry = store_entry(S, J);
            entry.agreement() = to_word(e.w1, clamps, 32767);
            entry.phase() = to_word(e.w2, clamps);
            entry.strength() = to_word(e.w3, clamps);
            entry.link() = to_word(e.link, clamps);
            entry.code() = to_word(e.code, clamps);
            J += S.INCA5;
        }
    }

    static int32_t base(int32_t row) { return test::gelmor_run().DIFTA.MCT + kWorkingRowWords * (row - 1); }
    static WorkingRow row_at(int32_t row) { return working_row(test::gelmor_run().DIFTA, base(row)); }
    // The same record by the names of the symbolic addition and of the triplet sums after it.
    static SymbolicRow symbolic_at(int32_t row) { return symbolic_row(test::gelmor_run().DIFTA, base(row)); }
    static TripletRow sums_at(int32_t row) { return triplet_row(test::gelmor_run().DIFTA, base(row)); }
    // Every word of the first seven records, as a snapshot of the table.
    static std::vector<int32_t> table_words() {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        std::vector<int32_t> v;
        for (int32_t r = 1; r <= 7; ++r)
            for (int32_t k = 1; k <= kWorkingRowWords; ++k) v.push_back(DIFTA.ITAB(base(r) + k));
        return v;
    }

    static void run(int32_t A = 90, int32_t B = 0) {
        FArray<int32_t, 10, 2> ISOL;
        ISOL(1, 1) = A;
        ISOL(2, 1) = B;
        int32_t ILINK = 0;
        XXLINK(ISOL, ILINK, solution_tables(test::gelmor_run()));
        WR24();
    }
};

TEST_F(LinkTest, FinalPassWritesPhasesWeightsAndTheNewBasicSet) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    run();
    struct Expect {
        int32_t word2, word3, word7;
    };
    const Expect expect[] = {
        // (0, 200) + 50 at 315 = (35.35, 164.65): 77.9 degrees; E1 = E2 keeps E.
        {200, 78, 200},
        // Two-letter entries only: phase, weight and E of the partial structure.
        {75, 30, 150},
        // Reference phase 0 is carried as 360; 100 W1 E1 and 100 E1.
        {22, 360, 140},
        // No direction: phase 0 and weight 0.
        {0, 0, 180},
        // Starting set: W1 r along 90 counts in full, (10, 5): 26.6 degrees.
        {180, 27, 180},
        // Otherwise scaled by 2 / IDC3^2: (10, 1.11), 6.3 degrees.
        {180, 6, 180},
    };
    for (int32_t r = 1; r <= 6; ++r) {
        const Expect& e = expect[r - 1];
        EXPECT_EQ(row_at(r).weighted_e(), e.word2) << "row " << r;
        EXPECT_EQ(row_at(r).phase(), e.word3) << "row " << r;
        EXPECT_EQ(row_at(r).e1_code(), e.word7) << "row " << r;
        EXPECT_EQ(sums_at(r).cos_sum(), 0) << "row " << r;
        EXPECT_EQ(sums_at(r).sin_sum(), 0) << "row " << r;
        EXPECT_EQ(sums_at(r).weight_sum(), 0) << "row " << r;
    }
    // The record behind the end of BINDOP keeps every word.
    const SymbolicRow kept = symbolic_at(7);
    EXPECT_EQ(kept.weighted_e(), 33);
    EXPECT_EQ(kept.phase(), 44);
    EXPECT_EQ(kept.weight_code(), 55);
    EXPECT_EQ(kept.restriction_word(), 66);
    EXPECT_EQ(kept.chain_head(), 8);
    EXPECT_EQ(kept.e1_code(), 77);

    // New basic set: weight from 0.16 and E from ESTART(1) + 0.1 on, in table order.
    const DiftaRecord& D = DIFTA;
    EXPECT_FLOAT_EQ(D.ESTAR1, D.ESTART(1) + 0.1f);
    EXPECT_EQ(D.basic_set_size, 5);
    EXPECT_EQ(D.ISTO4, D.MARKA4 + 20);
    EXPECT_EQ(D.MAXA4, 59872);
    const int32_t listed[5][4] = {{1, 0, 0, 0}, {0, 1, 0, 7}, {0, 0, 1, 14}, {0, 1, 1, 28}, {1, 0, 1, 35}};
    for (int e = 0; e < 5; ++e)
        for (int w = 0; w < 4; ++w) {
            const auto entry = list_entry(D, entry_base(DIFTA, e + 1));
            EXPECT_EQ(w < 3 ? entry.index(w + 1) : entry.record_offset(), listed[e][w]) << e << " " << w;
        }

    // Mean E squared after the symbols: (4 + 2.25 + 3 * 3.24 + 10.03) / 13 and (1.96 + 0.04) / 1.
    EXPECT_NEAR(D.E2AG_mean(7), 2.0f, 1e-5);
    EXPECT_NEAR(D.E2CG_mean(7), 2.0f, 1e-5);

    const auto lis2 = unit_records(unit::kLis2);
    EXPECT_TRUE(has_run(lis2, {"", " Number of refl. without symbolic phase:           1",
                               " Number of refl. without single-letter phase:      1",
                               " Number of refl. with N single-letter phases:      4",
                               " (N = 1 or more,  average N =   1.50 )", "",
                               " Number of refl. in new basic set:     5"}));
    // No table without the print switch.
    EXPECT_EQ(count_of(lis2, "   1  0  0 2.00  78* 1.00"), 0);
}

TEST_F(LinkTest, PrintedTableMarksAcceptedAndSpecialReflections) {
    for (const int32_t idc : {2, 4}) {
        SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::gelmor_run().settings.extended_print = true;
        DIFTA.IDC = idc;
        const std::size_t before = unit_records(unit::kLis2).size();
        run();
        auto lis2 = unit_records(unit::kLis2);
        lis2.erase(lis2.begin(), lis2.begin() + static_cast<std::ptrdiff_t>(before));
        const std::string head = "  H  K  L  EL   PL   WS  ";
        EXPECT_TRUE(has_run(lis2, {" Results from TORMEX.Special (end of GELMOR cycle 0), max. 300 refl. printed", "",
                                   " * = accepted for basic set:  W1.gt.0.16, EL.gt.1.40"}))
            << idc;
        EXPECT_EQ(count_of(lis2, " S = special reflection (two possible phase values)"), idc == 4 ? 0 : 1);
        std::string heads = " " + head + head + head + head + head;
        heads.erase(heads.find_last_not_of(' ') + 1);  // records are kept without trailing blanks
        EXPECT_EQ(count_of(lis2, heads), 1);
        // Five items on the first line, the sixth alone on the last.
        const std::string special = idc == 4 ? "* " : "*S";
        EXPECT_EQ(count_of(lis2, "   1  0  0 2.00  78* 1.00   0  1  0 1.50  30* 0.50   0  0  1 1.40 360" + special +
                                     "0.16   1  1  0 1.80   0. 0.00   0  1  1 1.80  27* 1.00"),
                  1)
            << idc;
        EXPECT_EQ(count_of(lis2, "   1  0  1 1.80   6* 1.00"), 1) << idc;
    }
}

TEST_F(LinkTest, FullWorkingListWarnsOnceAndMarksNoLaterReflection) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::gelmor_run().settings.extended_print = true;
    // Room for two entries before the end of ITAB.
    DIFTA.MARKA4 = kItabWords - 12;
    run();
    EXPECT_EQ(DIFTA.basic_set_size, 2);
    EXPECT_EQ(count_of(unit_records(unit::kLis1), " ******** WARNING: the basic set is not complete"), 1);
    const auto lis2 = unit_records(unit::kLis2);
    EXPECT_EQ(count_of(lis2, "   1  0  0 2.00  78* 1.00   0  1  0 1.50  30* 0.50   0  0  1 1.40 360S 0.16"
                             "   1  1  0 1.80   0. 0.00   0  1  1 1.80  27. 1.00"),
              1);
    EXPECT_EQ(count_of(lis2, "   1  0  1 1.80   6. 1.00"), 1);
    // The phases are written all the same.
    EXPECT_EQ(row_at(6).phase(), 6);
}

// The analysis found no relation: the symbols have no value, and every reflection keeps the phase,
// weight and E of the partial structure, its letter entries being ignored.
TEST_F(LinkTest, SymbolsWithoutValueLeaveThePartialStructurePhases) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    run(kNoSymbolValue, kNoSymbolValue);
    for (int32_t r = 1; r <= 6; ++r) {
        const LinkRow& x = rows[static_cast<std::size_t>(r - 1)];
        const int32_t P1 = static_cast<int32_t>(x.P1);
        EXPECT_EQ(row_at(r).phase(), P1 <= 0 ? P1 + 360 : P1) << "row " << r;
        EXPECT_EQ(row_at(r).weighted_e(), static_cast<int32_t>(100.0f * x.W1 * x.E1 + 0.5f)) << "row " << r;
        EXPECT_EQ(row_at(r).e1_code(), static_cast<int32_t>(100.0f * x.E1 + 0.5f)) << "row " << r;
    }
    // Rows 2, 3 and 5, 6: W1 from 0.16 and E1 from 1.4.
    EXPECT_EQ(DIFTA.basic_set_size, 4);
    EXPECT_TRUE(has_run(unit_records(unit::kLis2), {"", " Number of refl. without symbolic phase:           1",
                                                    " Number of refl. without single-letter phase:      5",
                                                    " Number of refl. with N single-letter phases:      0",
                                                    " (N = 1 or more,  average N =   0.00 )"}));
}

using test::dafoms_calls;

const TrialStoreCalls kFomCalls{&test::record_reflection, &test::record_discard};

// Trial `number` with A and B in the series of `trials`; returns the ILINK the pass leaves, and the
// figure in `figure`.
int32_t trial(TrialPhaseStore& trials, int32_t number, int32_t A, int32_t B, int32_t& figure) {
    FArray<int32_t, 10, 2> ISOL;
    ISOL.fill(0);
    ISOL(1, 1) = A;
    ISOL(2, 1) = B;
    int32_t ILINK = number;
    numeric_phase_pass(ISOL, ILINK, &trials, kFomCalls, solution_tables(test::gelmor_run()));
    EXPECT_EQ(ISOL(1, 1), A);
    EXPECT_EQ(ISOL(2, 1), B);
    figure = ISOL(1, 2);
    return ILINK;
}

TEST_F(LinkTest, TrialPassHandsOverReflectionsAboveE1MinAndJudgesTheTrial) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // Row 2 (E1 1.5, at the limit) and row 3 (E1 1.4) are below; rows 1, 4, 5, 6 are handed over
    // whatever their weight (row 4 has weight 0).
    DIFTA.E1MIN = 1.5f;
    dafoms_calls.clear();
    auto store = std::make_unique<TrialPhaseStore>();
    TrialPhaseStore& trials = *store;
    reset_trials(trials, test::gelmor_run().settings, test::gelmor_run().crystal);
    const std::vector<int32_t> before = table_words();

    int32_t figure = 0;
    EXPECT_EQ(trial(trials, 1, 90, 0, figure), 1);
    // 10 x the summed reliabilities 16.840 + 0 + 11.180 + 10.062 over the strengths 250 + 200 +
    // 100 + 100 of the single-letter entries, in thousandths.
    EXPECT_EQ(figure, 586);

    struct Expect {
        int32_t row, IPH;
        float EL, WS;
    };
    const Expect expect[] = {{1, 78, 2.0f, 1.0f}, {4, 0, 1.8f, 0.0f}, {5, 27, 1.8f, 1.0f}, {6, 6, 1.8f, 1.0f}};
    ASSERT_EQ(dafoms_calls.size(), 4u);
    ASSERT_EQ(trials.PHCOM2.NPH, 0);  // closed
    for (std::size_t n = 0; n < 4; ++n) {
        const Expect& e = expect[n];
        const test::DafomsCall& c = dafoms_calls[n];
        const LinkRow& x = rows[static_cast<std::size_t>(e.row - 1)];
        SCOPED_TRACE("row " + std::to_string(e.row));
        EXPECT_EQ(c.INCODE, row_at(e.row).packed_index());
        EXPECT_EQ(c.IPH, e.IPH);
        EXPECT_EQ(trials.PHC2PC.IPH(static_cast<int32_t>(n) + 1, 1), e.IPH);
        EXPECT_NEAR(c.EL, e.EL, 1e-5);
        EXPECT_NEAR(c.WS, e.WS, 1e-3);
        EXPECT_FLOAT_EQ(c.E1, x.E1);
        EXPECT_EQ(c.IREFL, e.row);  // the rows passed over still count
        EXPECT_EQ(c.ILINK, 1);
    }
    EXPECT_EQ(trials.PHC2PC.IPH(5, 1), 0);

    // The table is left as it was; the working list is emptied and stays so.
    EXPECT_EQ(table_words(), before);
    EXPECT_EQ(DIFTA.ISTO4, DIFTA.MARKA4);
    const auto lis2 = unit_records(unit::kLis2);
    EXPECT_EQ(count_of(lis2, " Number of refl. in new basic set:     5"), 0);
    EXPECT_EQ(count_of(lis2, " Number of refl. without symbolic phase:           1"), 0);

    // The same values again repeat trial 1: 2000, and the store is told to forget the trial.
    dafoms_calls.clear();
    EXPECT_EQ(trial(trials, 2, 90, 0, figure), kTrialRepeated);
    EXPECT_EQ(figure, 586);
    ASSERT_EQ(dafoms_calls.size(), 5u);
    EXPECT_EQ(dafoms_calls[3].ILINK, 2);
    EXPECT_EQ(dafoms_calls[4].INCODE, 0);
    EXPECT_EQ(dafoms_calls[4].ILINK, -1);

    // A = 270 turns row 1 by 180 degrees (45 on average over four phases): a new trial, taking
    // the slot the repeat left free.
    dafoms_calls.clear();
    EXPECT_EQ(trial(trials, 3, 270, 0, figure), 3);
    ASSERT_EQ(dafoms_calls.size(), 4u);
    EXPECT_EQ(dafoms_calls[0].IPH, 258);
    EXPECT_EQ(trials.PHC2PC.IPH(1, 2), 258);
    EXPECT_EQ(trials.PHCOM2.JSOL, 3);
}

// Without a single-letter entry among the reflections handed over, the strengths sum to nothing:
// the divisor is 1 and the figure 0.
TEST_F(LinkTest, TrialPassWithoutLetterEntriesHasFigure0) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    DIFTA.E1MIN = 1.9f;  // only row 1 is handed over
    store_entry(DIFTB, DIFTB.INCA5).code() = 43;  // its own entry becomes a two-letter entry
    store_entry(DIFTB, 2 * DIFTB.INCA5).code() = 43;
    dafoms_calls.clear();
    auto store = std::make_unique<TrialPhaseStore>();
    TrialPhaseStore& trials = *store;
    reset_trials(trials, test::gelmor_run().settings, test::gelmor_run().crystal);
    int32_t figure = -1;
    EXPECT_EQ(trial(trials, 1, 90, 0, figure), 1);
    EXPECT_EQ(figure, 0);
    ASSERT_EQ(dafoms_calls.size(), 1u);
    // The partial structure's phase, weight and E.
    EXPECT_EQ(dafoms_calls[0].IPH, 200);
    EXPECT_FLOAT_EQ(dafoms_calls[0].WS, 0.0f);
}

// The single list tried through the real trial pass, trial store and figure-of-merit store: the
// repeat is dropped, and the figure-of-merit slots stay in step with the accepted solutions.
TEST_F(LinkTest, TrialsOfTheSingleListKeepTheFigureOfMeritSlotsInStep) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DIFTA.E1MIN = 1.5f;
    DIFTA.IDC = 4;
    test::gelmor_run().DAFOMS_STATE.state = 0;
    open_figures_of_merit(3, 1.9f, 7, figure_tables(test::gelmor_run()));

    FArray<int32_t, 15, kMaxSolutions> KB10X;
    KB10X.fill(0);
    FArray<int32_t, 15, kMaxSolutions> KB10XX;
    KB10XX.fill(0);
    const int32_t A[3] = {90, 90, 270};
    for (int32_t I = 1; I <= 3; ++I) {
        KB10X(1, I) = A[I - 1];
        KB10X(12, I) = 400 - 100 * I;
    }
    int32_t KBMAX1 = 3;
    SOLCOM(KBMAX1, 1, KB10X, KB10XX, 4, 2, solution_tables(test::gelmor_run()));

    EXPECT_EQ(KBMAX1, 2);
    EXPECT_EQ(KB10X(1, 1), 90);
    EXPECT_EQ(KB10X(1, 2), 270);
    EXPECT_EQ(KB10X(11, 1), 1);
    EXPECT_EQ(KB10X(11, 2), 3);
    EXPECT_EQ(KB10X(12, 2), 333);
    // Mirror images of each other: the same consistency figure.
    EXPECT_EQ(KB10X(13, 1), 1000);
    EXPECT_EQ(KB10X(13, 2), 1000);
    EXPECT_EQ(KB10X(1, 3), 0);

    // Slot 2 holds trial 3, row for row the reflections of slot 1.
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    EXPECT_EQ(S.IBEST, 2);
    EXPECT_EQ(S.IKEND, 4);
    EXPECT_EQ(S.IREF, 4);
    const int32_t numbers[4] = {1, 4, 5, 6};
    for (int32_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(test::gelmor_run().DAFOPC.IREFN(r, 1), numbers[r - 1]) << r;
        EXPECT_EQ(test::gelmor_run().DAFOPC.IREFN(r, 2), numbers[r - 1]) << r;
    }
    EXPECT_EQ(test::gelmor_run().DAFOPC.ITAB25(kFomPhase, 1, 1), 78);
    EXPECT_EQ(test::gelmor_run().DAFOPC.ITAB25(kFomPhase, 1, 2), 258);
}

}  // namespace
}  // namespace tormex::link_numeric_phases_test

// The reduction of the ambiguity choices: the candidate table that the primary choice fills, the
// symbols it drops and keeps, the reserves it takes in, the compaction of the table and the flag
// that ends the reductions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "run_fixture.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"

namespace tormex::symbol_reduction_test {
namespace {

using Rows = std::vector<int32_t>;

// Word 2 (100 E1 W1), phase and word 7 (100 E1) of candidate row r before it became a symbol.
int32_t word2_of(int32_t r) { return 20 + r; }
int32_t phase_of(int32_t r) { return 10 * r; }
int32_t e_of(int32_t r) { return 150 + 10 * r; }

// n candidates (h, k, 1) of P1 offered to the primary choice of a small partial structure in table
// order: the first ten become the symbols A..J, the others are held in reserve. No sum or
// difference of two of them has l = +-1, so none is tied to the symbols chosen before it.
void offer_candidates(GelmorRun& run, int32_t n) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::load_gelmor_p1();
    test::set_primitive_box(3, 3, 2);
    const int32_t hk[15][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1},  {-1, 1}, {2, 0},  {0, 2},  {2, 1},
                               {1, 2}, {-2, 1}, {-1, 2}, {2, 2}, {-2, 2}, {3, 0}, {0, 3}};
    std::vector<test::WorkRow> rows;
    for (int32_t r = 1; r <= n; ++r)
        rows.push_back({hk[r - 1][0], hk[r - 1][1], 1, word2_of(r), phase_of(r), e_of(r), false, 0});
    test::load_work_table(rows);
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = run.DIFTB;
    D.IICENT = 1;
    D.IDC = 2;
    D.IPSQ = 1;
    B.INCA5 = 5;
    B.ISTA4 = D.ISTO4 + D.INCA4;
    B.ISTO5 = 0;
    B.JSYMB = 0;
    reset_symbol_candidates(run.reduction);
    for (int32_t r = 1; r <= n; ++r) DACAS(record_base(DIFTA, r), symbol_choice(run));
    if (B.JSYMB > kMaxSymbols) B.JSYMB = kMaxSymbols;
}

// Rows of the table columns (row 11: the record base; -1 stays -1).
Rows column_rows(const RedsymState& S) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    Rows v;
    for (int32_t i = 1; i <= S.NSYMB; ++i) {
        const int32_t K = S.ISTOR1(11, i);
        v.push_back(K < 0 ? K : (K - DIFTA.MCT) / DIFTA.record_words + 1);
    }
    return v;
}

// Rows of the symbols' entries in the working list, in order.
Rows symbol_list_rows() {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    Rows v;
    for (int32_t J = DIFTB.ISTA4; J <= DIFTA.ISTO4; J += DIFTA.INCA4) v.push_back(list_entry(DIFTA, J).record_offset() / DIFTA.record_words + 1);
    return v;
}

SymbolicRow row_at(int32_t r) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    return symbolic_row(DIFTA, record_base(DIFTA, r));
}

// The symbols are `rows` in this order: each listed, marked, with its own entry n of code n.
void expect_symbols(const Rows& rows) {
    const DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    EXPECT_EQ(DIFTB.JSYMB, static_cast<int32_t>(rows.size()));
    EXPECT_EQ(symbol_list_rows(), rows);
    EXPECT_EQ(DIFTB.ISTO5, 5 * static_cast<int32_t>(rows.size()));
    for (std::size_t n = 1; n <= rows.size(); ++n) {
        const int32_t r = rows[n - 1];
        SCOPED_TRACE(r);
        EXPECT_EQ(row_at(r).chain_head(), static_cast<int32_t>(n));
        const auto own = store_entry(DIFTB, 5 * static_cast<int32_t>(n));
        EXPECT_TRUE(own.is_symbols_own());
        EXPECT_EQ(own.link(), 0);
        EXPECT_EQ(own.code(), static_cast<int32_t>(n));
        EXPECT_EQ(row_at(r).e1_code(), -e_of(r));
        EXPECT_EQ(row_at(r).weighted_e(), -e_of(r));
        EXPECT_EQ(row_at(r).phase(), 0);
        EXPECT_EQ(row_at(r).weight_code(), 1000);
    }
}

// Row r as it was before it became a symbol (word 4 0: its word 2 is positive), without a chain.
void expect_restored(int32_t r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(row_at(r).weighted_e(), word2_of(r));
    EXPECT_EQ(row_at(r).phase(), phase_of(r));
    EXPECT_EQ(row_at(r).weight_code(), 0);
    EXPECT_EQ(row_at(r).chain_head(), 0);
    EXPECT_EQ(row_at(r).e1_code(), e_of(r));
}

FArray<int32_t, 10> counts(std::initializer_list<int32_t> c) {
    FArray<int32_t, 10> a{};
    int32_t i = 0;
    for (int32_t v : c) a(++i) = v;
    return a;
}

class SymbolReduction : public test::ListingStageTest {};

TEST_F(SymbolReduction, ThirteenCandidatesTwoReductions) {
    GelmorRun& run = test::gelmor_run();
    DiftbRecord& DIFTB = run.DIFTB;
    RedsymState& S = run.reduction;  // the candidate table of the run
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    offer_candidates(run, 13);
    EXPECT_EQ(S.NSYMB, 13);
    expect_symbols({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // What the table keeps of a candidate: the words as they stood, the ratio of words 2 and 7 in
    // row 4 (0 for W1 < 1), the indices and the record base.
    EXPECT_EQ(S.ISTOR1(2, 3), word2_of(3));
    EXPECT_EQ(S.ISTOR1(4, 3), 0);
    EXPECT_EQ(S.ISTOR1(7, 3), e_of(3));
    EXPECT_EQ(S.ISTOR1(9, 3), 1);
    EXPECT_EQ(S.ISTOR1(10, 3), 1);
    // Room behind the list and the store that the reduction clears.
    DIFTA.ITAB(DIFTA.ISTO4 + 9) = 77;
    DIFTB.ITAB5(DIFTB.ISTO5 + 12) = 77;

    // B and D are used once or never: dropped. A, C, E..J become A..H, reserves 11 and 12 I and J.
    EXPECT_FALSE(reduce_symbols(counts({3, 1, 5, 0, 2, 2, 2, 2, 2, 2}), run.DIFTA, run.DIFTB, run.reduction, run.clamps));
    expect_symbols({1, 3, 5, 6, 7, 8, 9, 10, 11, 12});
    expect_restored(2);
    expect_restored(4);
    EXPECT_EQ(row_at(13).e1_code(), e_of(13));  // still in reserve
    EXPECT_EQ(column_rows(S), (Rows{1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(DIFTA.ITAB(DIFTA.ISTO4 + 9), 0);
    EXPECT_EQ(DIFTB.ITAB5(DIFTB.ISTO5 + 12), 0);

    // Second reduction: the fifth symbol (row 7) goes, the last reserve becomes J, and the
    // reductions end although a reserve was taken in.
    EXPECT_TRUE(reduce_symbols(counts({2, 2, 2, 2, 1, 2, 2, 2, 2, 2}), run.DIFTA, run.DIFTB, run.reduction, run.clamps));
    expect_symbols({1, 3, 5, 6, 8, 9, 10, 11, 12, 13});
    expect_restored(7);
    EXPECT_EQ(column_rows(S), (Rows{1, 3, 5, 6, 8, 9, 10, 11, 12, 13}));

    const std::vector<std::string> lines = lis2();
    EXPECT_TRUE(test::has_run(lines, {" Reduced ambiguity choices", "", "     H   K   L    E1  Symbol",
                                      "     0   0   1   1.60    A", "     0   1   1   1.80    B"}));
    // Row 12 (2,2,1) with E 2.70 is the reserve that became J in the first reduction.
    EXPECT_TRUE(test::has_run(lines, {"     2   2   1   2.70    J"}));
    const std::string count10 = " Number of ambiguity symb. choices (reduced sec.set):   10";
    EXPECT_EQ(test::count_of(lines, count10), 4);  // twice per reduction
}

TEST_F(SymbolReduction, WithoutReservesAndWithEverySymbolUsed) {
    struct Case {
        const char* what;
        int32_t candidates;
        FArray<int32_t, 10> counts;
        bool complete;
        Rows symbols;
        Rows columns;
    };
    const Case cases[] = {
        // No reserves: the dropped columns keep -1, the table is not compacted, and it is final.
        {"no reserves", 6, counts({2, 1, 3, 1, 2, 2}), true, {1, 3, 5, 6}, {1, -1, 3, -1, 5, 6}},
        // Every count above 1: nothing dropped, no reserve taken in, the same order again.
        {"all used", 12, counts({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        GelmorRun& run = test::gelmor_run();
        RedsymState& S = run.reduction;  // the candidate table of the run
        test::open_listings();
        offer_candidates(run, c.candidates);
        EXPECT_EQ(reduce_symbols(c.counts, run.DIFTA, run.DIFTB, run.reduction, run.clamps), c.complete);
        expect_symbols(c.symbols);
        EXPECT_EQ(column_rows(S), c.columns);
        const std::string count = " Number of ambiguity symb. choices (reduced sec.set):" + edit_I(run.DIFTB.JSYMB, 5);
        EXPECT_EQ(test::count_of(lis2(), count), 2);
    }
}

TEST_F(SymbolReduction, RestoredWeightFollowsTheSignOfWordTwo) {
    GelmorRun& run = test::gelmor_run();
    DiftbRecord& DIFTB = run.DIFTB;
    RedsymState& S = run.reduction;  // the candidate table of the run
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::load_gelmor_p1();
    test::set_primitive_box(3, 3, 2);
    test::load_work_table({{1, 0, 0, 0, 0, 100, false, 0}, {0, 1, 0, 0, 0, 100, false, 0}, {0, 0, 1, 0, 0, 100, false, 0}});
    DIFTB.INCA5 = 5;
    DIFTB.ISTA4 = DIFTA.ISTO4 + DIFTA.INCA4;
    reset_symbol_candidates(run.reduction);
    // Candidates stored with word 2 negative, 0 and positive; all three are symbols.
    const int32_t w2[3] = {-40, 0, 40};
    for (int32_t r = 1; r <= 3; ++r) {
        const FArray<int32_t, 10> ISTOR = {0, w2[r - 1], 33, 555, 0, 0, 100, 0, 0, 1};
        offer_symbol_candidate(ISTOR, record_base(DIFTA, r), run.reduction);
    }
    DIFTB.JSYMB = 3;
    EXPECT_TRUE(reduce_symbols(counts({0, 0, 0}), run.DIFTA, run.DIFTB, run.reduction, run.clamps));
    EXPECT_EQ(DIFTB.JSYMB, 0);
    const int32_t want4[3] = {555, 0, 0};
    for (int32_t r = 1; r <= 3; ++r) {
        EXPECT_EQ(row_at(r).weighted_e(), w2[r - 1]) << r;
        EXPECT_EQ(row_at(r).phase(), 33) << r;
        EXPECT_EQ(row_at(r).weight_code(), want4[r - 1]) << r;
    }

    // A reset and a store start the table again at column 1; a second reset changes nothing.
    reset_symbol_candidates(run.reduction);
    reset_symbol_candidates(run.reduction);
    offer_symbol_candidate(FArray<int32_t, 10>{}, record_base(DIFTA, 2), run.reduction);
    EXPECT_EQ(S.NSYMB, 1);
    EXPECT_EQ(S.KTEST, 0);
    EXPECT_EQ(column_rows(S), (Rows{2}));
}

}  // namespace
}  // namespace tormex::symbol_reduction_test

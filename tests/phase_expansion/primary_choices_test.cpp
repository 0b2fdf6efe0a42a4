// The ambiguity choices of the primary set: the ranking, the scans per parity group in two passes,
// the refusal of a candidate tied to the symbols, the bound of ten symbols, the reserves of a small
// partial structure, the lines and the error stop when no symbol is found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "run_fixture.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"

namespace tormex::primary_choices_test {
namespace {

// A reflection outside the starting set: indices, 100 E1 W1 (word 2), 100 E1 (word 7), parity
// group (word 6) and the negated restriction code (word 5).
struct Cand {
    int32_t h, k, l;
    int32_t w2;
    int32_t e;
    int32_t group;
    int32_t w5 = -1;
};

// Row 1 is the starting set, (0,2,0) with E1 W1 1.50 and E1 2.00 in group 1; the candidates
// follow as rows 2, 3, ... Every record has one equivalent (word 4), so a ranking figure is
// 100 E1 - 100 E1 W1. The candidates (h, k, 1) with h, k >= 0 are distinct in P2_1 and P2_1/c, and
// no sum or difference of two of them has l = +-1: none is tied to the symbols unless a
// fixture means it.
void load_candidates(const std::vector<Cand>& cands, bool centric, int32_t ipsq, bool groups_in_start) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    WordClampCount& clamps = test::gelmor_run().clamps;
    if (centric)
        test::load_gelmor_p21c();
    else
        test::load_gelmor_p21();
    test::set_primitive_box(3, 3, 2);
    std::vector<test::WorkRow> rows = {{0, 2, 0, -150, 40, 200, true, 0}};
    for (const Cand& c : cands) rows.push_back({c.h, c.k, c.l, c.w2, 0, c.e, false, 0});
    test::load_work_table(rows);
    DiftaRecord& D = DIFTA;
    for (int32_t r = 1; r <= static_cast<int32_t>(rows.size()); ++r) {
        const int32_t K = record_base(DIFTA, r);
        const OriginRow row = origin_row(D, K);
        row.equivalents() = 1;
        row.restriction_word() = to_word(r == 1 ? -1 : cands[static_cast<std::size_t>(r - 2)].w5, clamps);
        row.parity_group() = to_word(r == 1 ? 1 : cands[static_cast<std::size_t>(r - 2)].group, clamps);
    }
    D.IICENT = centric ? 2 : 1;
    D.IDC = 2 * D.IICENT;
    D.IPSQ = ipsq;
    for (int32_t g = 1; g <= 8; ++g) D.start_covers_group(g) = groups_in_start ? -1 : 0;
    test::gelmor_run().DIFTB.INCA5 = 5;
}

SymbolChoiceRow row_at(int32_t r) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    return symbol_choice_row(DIFTA, record_base(DIFTA, r));
}

// Candidates (numbers 1, 2, ... = rows 2, 3, ...) that became symbols, in the order of their letters.
std::vector<int32_t> symbols() {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    std::vector<int32_t> v;
    for (int32_t J = DIFTB.ISTA4; J <= DIFTA.ISTO4; J += DIFTA.INCA4) v.push_back(list_entry(DIFTA, J).record_offset() / DIFTA.record_words);
    return v;
}

// n candidates (h, k, 1), two per group in groups 1 .. n - 8 and one in the others, the ones of
// scan 1 (candidates 1..8) ranked above those of scan 2.
std::vector<Cand> many_candidates(int32_t n) {
    std::vector<Cand> v;
    for (int32_t i = 1; i <= n; ++i) v.push_back({(i - 1) % 4, (i - 1) / 4, 1, 10, 300 - 10 * i, (i - 1) % 8 + 1});
    return v;
}

class PrimaryChoices : public test::ListingStageTest {};

TEST_F(PrimaryChoices, ScansPassesAndRefusals) {
    struct Case {
        const char* what;
        bool centric;
        bool groups_in_start;  // pass 1 finds nothing
        std::vector<Cand> cands;
        std::vector<int32_t> want;  // candidates that became A, B, ...
        int32_t refused;            // by the bound of ten
    };
    const Case cases[] = {
        {"a restricted best candidate is passed over; its group's next comes in the next scan",
         false, false,
         {{1, 0, 1, 0, 300, 1, -2}, {0, 1, 1, 10, 250, 1}, {1, 1, 1, 10, 200, 2}},
         {3, 2}, 0},
        {"centrosymmetric: the restricted one is offered too", true, false,
         {{1, 0, 1, 0, 300, 1, -2}, {0, 1, 1, 10, 250, 1}, {1, 1, 1, 10, 200, 2}},
         {1, 3, 2}, 0},
        {"pass 2 runs when pass 1 found nothing, and takes only E1 W1 <= 0.02", false, true,
         {{1, 0, 1, 5, 300, 1}, {0, 1, 1, 2, 250, 1}, {1, 1, 1, 0, 200, 2}},
         {2, 3}, 0},
        {"equal ranking figures: the earlier in the table first", false, false,
         {{1, 0, 1, 10, 200, 1}, {0, 1, 1, 10, 200, 1}},
         {1, 2}, 0},
        {"the second candidate is taken untested, though twice the first", false, false,
         {{1, 0, 1, 10, 300, 1}, {2, 0, 2, 10, 250, 2}},
         {1, 2}, 0},
        // (1,1,2) - (1,0,1) = (0,1,1): tied to the two symbols, refused, never offered again.
        {"a candidate tied to two symbols is refused", false, false,
         {{1, 0, 1, 10, 300, 1}, {0, 1, 1, 10, 300, 2}, {1, 1, 2, 10, 300, 3}, {2, 0, 1, 10, 200, 3}},
         {1, 2, 4}, 0},
        // Scan 2 reaches ten with candidate 10 in group 2; 11 and 12 of groups 3 and 4 stay out.
        {"the bound of ten symbols ends the choice", false, false, many_candidates(12),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::open_listings();
        GelmorRun& run = test::gelmor_run();
        const DiftbRecord& DIFTB = run.DIFTB;
        load_candidates(c.cands, c.centric, 0, c.groups_in_start);
        DAMAIN(symbol_choice(test::gelmor_run()));
        EXPECT_EQ(symbols(), c.want);
        EXPECT_EQ(DIFTB.JSYMB, static_cast<int32_t>(c.want.size()));
        EXPECT_EQ(DIFTB.ISTA4, DIFTA.MARKA4 + 2 * DIFTA.INCA4);
        EXPECT_EQ(DIFTB.ISTO5, 5 * DIFTB.JSYMB);
        for (int32_t n = 1; n <= static_cast<int32_t>(c.want.size()); ++n) {
            const int32_t r = c.want[static_cast<std::size_t>(n - 1)] + 1;
            const Cand& x = c.cands[static_cast<std::size_t>(r - 2)];
            EXPECT_EQ(row_at(r).e1_code(), -x.e) << n;
            EXPECT_EQ(row_at(r).weighted_e(), -x.e) << n;
            EXPECT_EQ(row_at(r).phase(), 0) << n;
            EXPECT_EQ(row_at(r).weight_code(), 1000) << n;
            EXPECT_EQ(row_at(r).chain_head(), n) << n;
            EXPECT_TRUE(store_entry(DIFTB, 5 * n).is_symbols_own()) << n;
            EXPECT_EQ(store_entry(DIFTB, 5 * n).code(), n) << n;
        }
        // Every other reflection outside the starting set: no group, no mark, no figure left
        // unless its word 2 is 0.
        for (int32_t r = 2; r <= static_cast<int32_t>(c.cands.size()) + 1; ++r) {
            if (row_at(r).e1_code() < 0) continue;
            const Cand& x = c.cands[static_cast<std::size_t>(r - 2)];
            EXPECT_EQ(row_at(r).chain_head(), 0) << r;
            EXPECT_EQ(row_at(r).rank(), x.w2 > 0 ? 0 : x.e) << r;
        }
        // The starting set keeps its weight x 1000: 150 x 1000 / 200.
        EXPECT_EQ(row_at(1).rank(), 750);

        const std::vector<std::string> lines = lis2();
        EXPECT_TRUE(test::has_run(lines, {" Ambiguity choices", "     H   K   L    E1  Symbol"}));
        const std::string count =
            " Number of ambiguity symbolic choices (primary set):" + edit_I(DIFTB.JSYMB, 6);
        EXPECT_EQ(test::count_of(lines, count), 2);
        const std::string bound = " Candidates refused (at most 10 symbols):" + edit_I(c.refused, 6);
        EXPECT_EQ(test::count_of(lines, bound), c.refused > 0 ? 1 : 0);
    }
}

TEST_F(PrimaryChoices, SmallPartialStructureHoldsFiveInReserve) {
    GelmorRun& run = test::gelmor_run();
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // Fifteen acceptable candidates and a stronger restricted one, which a small partial structure
    // never offers: ten symbols, all fifteen registered for the reduction.
    std::vector<Cand> cands = many_candidates(15);
    cands.push_back({3, 3, 1, 0, 400, 1, -2});
    const DiftbRecord& DIFTB = run.DIFTB;
    load_candidates(cands, false, 1, false);
    DAMAIN(symbol_choice(run));
    EXPECT_EQ(DIFTB.JSYMB, 10);
    EXPECT_EQ(symbols(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(run.reduction.NSYMB, 15);
    for (int32_t i = 1; i <= 15; ++i) EXPECT_EQ(run.reduction.ISTOR1(11, i), record_base(DIFTA, i + 1)) << i;
    for (int32_t r = 12; r <= 17; ++r) {
        EXPECT_GT(row_at(r).e1_code(), 0) << r;  // no symbol
        EXPECT_EQ(row_at(r).chain_head(), 0) << r;
    }
    const std::vector<std::string> lines = lis2();
    EXPECT_EQ(test::count_of(lines, " Number of ambiguity symbolic choices (primary set):    10"), 2);
    EXPECT_EQ(test::count_of(lines, " Candidates refused (at most 10 symbols):     5"), 1);
    EXPECT_TRUE(test::has_run(lines, {"     1   0   1   2.80    B"}));
}

TEST_F(PrimaryChoices, NoSymbolEndsTheRun) {
    test::ScriptedConsole console;
    // Every group is in the starting set and no E1 W1 is at or below 0.02.
    const int status = run_program([] {
        load_candidates({{1, 0, 1, 5, 300, 1}, {0, 1, 1, 3, 250, 2}}, false, 0, true);
        DAMAIN(symbol_choice(test::gelmor_run()));
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR : No symbols"})) << console.output();
}

TEST_F(PrimaryChoices, EnantiomorphCallerGetsTheRestrictionColumn) {
    GelmorRun& run = test::gelmor_run();
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DiftbRecord& DIFTB = run.DIFTB;
    load_candidates({{1, 0, 1, 10, 300, 1}}, false, 0, false);
    DIFTA.IDC = 1;
    DIFTB.ISTA4 = DIFTA.ISTO4 + DIFTA.INCA4;
    DACAS(record_base(DIFTA, 2), symbol_choice(run));
    EXPECT_EQ(DIFTB.JSYMB, 1);
    EXPECT_TRUE(test::has_run(lis2(), {"     1   0   1   3.00    A      -1"}));
}

}  // namespace
}  // namespace tormex::primary_choices_test

// The analysis of the symbolic phases: the relation sums of a small store worked out by hand (the
// three comparisons, cancelled letters, the restricted reflections of an enantiomorph problem, no
// pair sums for IDC 4), the value rule, the symbol values found from consistent relations for
// every kind of ambiguity, the listing, the symbols left without a value when no relation
// carries weight, and the choice by the figures of merit for a small partial structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/symbol_relations.hpp"
#include "phase_expansion/symbol_value.hpp"
#include "phase_expansion/symbolic_evaluation.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"
#include "run_fixture.hpp"

namespace tormex::analysis_symbol_relations_test {
namespace {

using test::count_of;
using test::has_run;
using test::unit_records;

// One evaluated store entry: numeric phase, code, A and B (A = B: the estimate is FAK * A).
struct Estimate {
    int32_t phase = 0;
    int32_t code = 0;
    int32_t A = 30;
    int32_t B = 30;
};
// A symbol's own entry, the head of its reflection's chain.
Estimate own(int32_t symbol) { return {0, symbol, kSymbolMarker, 0}; }

// A reflection record with its chain: words 2, 3, 5 and 7 (word 6 is set by the loader).
struct ChainedRecord {
    int32_t w2, w3, w5, w7;
    std::vector<Estimate> chain;
};

// The records from base MCT (7 words each) and their chains in the store, entries numbered from 1
// in record order and linked one to the next.
void load_chains(const std::vector<ChainedRecord>& records) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    WordClampCount& clamps = test::gelmor_run().clamps;
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    DiftaRecord& D = DIFTA;
    D.MCT = 40;
    D.record_words = kWorkingRowWords;
    DIFTB.INCA5 = kStoreEntryWords;
    int32_t K = D.MCT;
    int32_t n = 1;
    for (const ChainedRecord& r : records) {
        const SymbolicRow row = symbolic_row(D, K);
        row.weighted_e() = to_word(r.w2, clamps);
        row.phase() = to_word(r.w3, clamps);
        row.restriction_word() = to_word(r.w5, clamps);
        row.chain_head() = to_word(r.chain.empty() ? 0 : n, clamps);
        row.e1_code() = to_word(r.w7, clamps);
        for (std::size_t i = 0; i < r.chain.size(); ++i, ++n) {
            const int32_t J = 5 * n;
            const StoreEntry entry = store_entry(DIFTB, J);
            entry.agreement() = to_word(r.chain[i].A, clamps, kSymbolMarker);  // the marker passes unclamped
            entry.phase() = to_word(r.chain[i].phase, clamps);
            entry.strength() = to_word(r.chain[i].B, clamps);
            entry.link() = to_word(i + 1 < r.chain.size() ? 1 : 0, clamps);
            entry.code() = to_word(r.chain[i].code, clamps);
            DIFTB.ISTO5 = J;
        }
        K += D.record_words;
    }
    D.NCT = K - D.record_words;
}

constexpr int32_t kBA = 21 * 2 + 1;  // B + A
constexpr int32_t kCB = 21 * 3 + 2;  // C + B
constexpr int32_t kAA = 21 * 1 + 1;  // A + A

// Three symbols (bit values A 4, B 2, C 1), FAK 2: an entry with A = B = 30 rates 60.
//   R1 starting set, known phase 100: +A at 40, -B at 190, B+A at 120, A+A, and a +C whose
//      estimate is negative (A 10, B 30);
//   a record without a chain;
//   R2 ordinary (word 2 300, partial-structure phase 50): +A 20, -B 200, -A 80, C+B 60, B+A 10;
//   R3 restricted with code w5 (word 2 100, phase 0): B+A 10, +C 10, +A 10.
void load_hand_worked_store(int32_t w5) {
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    load_chains({
        {-150, 100, 0, 200, {{40, 1}, {190, -2}, {120, kBA}, {0, kAA}, {100, 3, 10, 30}}},
        {300, 10, 0, 300, {}},
        {300, 50, 0, 250, {{20, 1}, {200, -2}, {80, -1}, {60, kCB}, {10, kBA}}},
        {100, 0, w5, 150, {{10, kBA}, {10, 3}, {10, 1}}},
    });
    DIFTB.FAK = 2.0f;
}

struct Expected {
    int32_t W[8];
    int32_t KBB12, KBB21, KBB31;
    int32_t IXXI3;
    int32_t IC123;
};

void expect_sums(const SymbolRelationSums& s, const Expected& e, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(s.KAAA(1), 3);
    EXPECT_EQ(s.KMAX, 8);
    EXPECT_EQ(s.KSY(1), 4);
    EXPECT_EQ(s.KSY(2), 2);
    EXPECT_EQ(s.KSY(3), 1);
    for (int32_t m = 0; m < 8; ++m) EXPECT_EQ(s.KAAA(2 + m), e.W[m]) << "mask " << m;
    for (int32_t i = 1; i <= 110; ++i) {
        const int32_t want = i == 12 ? e.KBB12 : i == 21 ? e.KBB21 : i == 31 ? e.KBB31 : 0;
        EXPECT_EQ(s.KBB(i), want) << "KBB " << i;
    }
    // One-symbol evidence: only the known-phase +A speaks for 0 (at 60 degrees: 15 * 30).
    EXPECT_EQ(s.IXI(1), 450);
    EXPECT_EQ(s.IXI(2), 0);
    EXPECT_EQ(s.IXI(3), 0);
    // +A: 900 (known phase, 60 degrees), 311 and 311 (own-phase tests of +A and -A in R2); the
    // last +A of R3 gets no own-phase test. -B: 1350 (known phase at -90), 311 (own phase).
    EXPECT_EQ(s.IXXI(1), 1522);
    EXPECT_EQ(s.IXXI(2), 1661);
    EXPECT_EQ(s.IXXI(3), e.IXXI3);
    EXPECT_EQ(s.IC123, e.IC123);
}

struct SymbolRelations : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    void SetUp() override {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::open_listings();
        DIFTA.IPSQ = 0;
        test::gelmor_run().settings.E000R = 1.0f;
    }
    static std::vector<std::string> lines(int unit) {
        WR24();
        return unit_records(unit);
    }
};

TEST_F(SymbolRelations, HandWorkedStoreGivesTheRelationSumsOfEachKindOfAmbiguity) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // IDC 2, R3 taken in whatever its restriction.
    //   W(1) -B/C+B (B cancels) -1500; W(2) +A/B+A, -A/B+A, B+A/+A (A cancels) 2400+600+2700;
    //   W(4) -B/B+A -2400; W(5) +C/+A 2700; W(6) known B+A 1050, +A/-B -2700, -B/-A -900;
    //   W(7) +A/C+B 1500, -A/C+B 2100, B+A/+C 2700.
    const Expected idc2 = {{0, -1500, 5700, 0, -2400, 2700, -2550, 6300}, 2700, -1950, 2700, -60, 8};
    for (const int32_t w5 : {-3, -5}) {
        DIFTA.IDC = 2;
        load_hand_worked_store(w5);
        SymbolRelationSums s;
        scan_symbol_relations(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, 3, s);
        expect_sums(s, idc2, "IDC 2, w5 " + std::to_string(w5));
    }

    // IDC 4: the same relations, no pair sums.
    DIFTA.IDC = 4;
    load_hand_worked_store(-3);
    SymbolRelationSums s4;
    scan_symbol_relations(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, 3, s4);
    expect_sums(s4, {{0, -1500, 5700, 0, -2400, 2700, -2550, 6300}, 0, 0, 0, -60, 8}, "IDC 4");

    // IDC 1: a two-letter estimate is never the first of a pair (R3 loses B+A/+C and B+A/+A),
    // restriction code 5 keeps R3 in, code 3 keeps it out.
    DIFTA.IDC = 1;
    load_hand_worked_store(-5);
    SymbolRelationSums s1;
    scan_symbol_relations(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, 3, s1);
    expect_sums(s1, {{0, -1500, 3000, 0, -2400, 2700, -2550, 3600}, 2700, -1950, 2700, -60, 6}, "IDC 1, code 5");
    load_hand_worked_store(-3);
    scan_symbol_relations(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, 3, s1);
    expect_sums(s1, {{0, -1500, 3000, 0, -2400, 0, -2550, 3600}, 2700, -1950, 0, 0, 6}, "IDC 1, code 3");
}

TEST(SymbolValues, ValueRuleOfEachKindOfAmbiguity) {
    struct Case {
        int32_t IDC, s, a, value;
    };
    const Case cases[] = {
        {2, 0, 270, 315}, {2, 180, 270, 225}, {2, 0, 90, 45},    {2, 180, 90, 135},
        {3, 0, 90, 60},   {3, 180, 90, 120},  {3, 180, 270, 240}, {3, 0, 270, 300},
        {1, 0, 90, 90},   {1, 180, 270, 270}, {4, 0, 270, 0},     {4, 180, 90, 180},
    };
    for (const Case& c : cases) EXPECT_EQ(symbol_value(c.IDC, c.s, c.a), c.value) << c.IDC << " " << c.s << " " << c.a;
}

TEST(SymbolValues, SolutionCountOfTheTwoAnalysesIsAtLeastOneAndAtMost25) {
    struct Case {
        int32_t KBMAX1, KBMAX2, KBMAX;
    };
    // An analysis left out (IDC 4: no antisymmetrical one) or without a solution counts as one.
    const Case cases[] = {{4, 5, 20}, {6, 5, 25}, {7, 0, 7}, {0, 0, 1}, {25, 25, 25}, {0, 3, 3}};
    for (const Case& c : cases) EXPECT_EQ(solution_count(c.KBMAX1, c.KBMAX2), c.KBMAX) << c.KBMAX1 << " " << c.KBMAX2;
}

int32_t fold(int32_t p) { return ((p % 360) + 360) % 360; }

// An entry evaluated at phase p (A = B = 30), or, with `summed`, the same estimate still in the
// sums of its relations (1000 cos p, 1000 sin p, weight 1000) as the triplet generation leaves it.
Estimate estimate(int32_t p, int32_t code, bool summed) {
    if (!summed) return {fold(p), code};
    const double r = fold(p) / 57.29577951308232;
    return {NINT(1000.0 * std::sin(r)), code, NINT(1000.0 * std::cos(r)), 1000};
}

// Relations consistent with the true values v(A..D): a starting-set reflection that knows +A and
// -C, an ordinary reflection holding +A and +B, and the own reflection of C holding -D.
void load_consistent_store(const int32_t v[4], bool summed = false) {
    const int32_t A = v[0], B = v[1], C = v[2], D = v[3];
    load_chains({
        {-200, 100, 0, 200, {estimate(100 - A, 1, summed), estimate(100 + C, -3, summed)}},
        {300, 200, 0, 300, {estimate(200 - A, 1, summed), estimate(200 - B, 2, summed)}},
        {-250, 0, 0, -250, {own(3), estimate(C + D, -4, summed)}},
    });
}

TEST_F(SymbolRelations, ConsistentRelationsGiveTheTrueSymbolValues) {
    struct Case {
        int32_t IDC;
        int32_t values[4];
        const char* line;
    };
    // B is A + 180 and D is -C or 180 - C, so that every relation holds exactly.
    const Case cases[] = {
        {1, {90, 270, 270, 90}, "   A= 90  B=270  C=270  D= 90"},
        {2, {45, 225, 315, 45}, "   A= 45  B=225  C=315  D= 45"},
        {2, {135, 315, 225, 315}, "   A=135  B=315  C=225  D=315"},
        {3, {60, 240, 300, 60}, "   A= 60  B=240  C=300  D= 60"},
        {3, {300, 120, 120, 60}, "   A=300  B=120  C=120  D= 60"},
        {4, {0, 180, 180, 180}, "   A=  0  B=180  C=180  D=180"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_process_state();
        test::TempWorkDir case_dir;
        SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        DIFTA.IDC = c.IDC;
        DIFTB.JSYMB = 4;
        load_consistent_store(c.values);
        FArray<int32_t, 10, 2> ISOL;
        for (int32_t j = 1; j <= 2; ++j)
            for (int32_t i = 1; i <= 10; ++i) ISOL(i, j) = 777;
        SYMREL(ISOL, solution_tables(test::gelmor_run()));
        for (int32_t J = 1; J <= 4; ++J) EXPECT_EQ(ISOL(J, 1), c.values[J - 1]) << J;
        for (int32_t i = 5; i <= 10; ++i) EXPECT_EQ(ISOL(i, 1), 777);
        for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(ISOL(i, 2), 777);
        EXPECT_FLOAT_EQ(DIFTB.FAK, 2.0f);
        EXPECT_EQ(DIFTB.KB10X(11, 1), c.IDC == 1 ? 0 : 1);
        EXPECT_EQ(DIFTB.KB10XX(11, 1), c.IDC == 4 ? 0 : 1);

        const auto lis1 = lines(unit::kLis1);
        const auto lis2 = lines(unit::kLis2);
        EXPECT_TRUE(has_run(lis1, {"", " Analysis of the symbolic phases  A, B, ...."}));
        EXPECT_TRUE(has_run(lis1, {" Results of the symbolic addition method for the symbolic phases:", c.line}));
        // Both ways into the auxiliary listing.
        EXPECT_EQ(count_of(lis2, c.line), 2);
        EXPECT_EQ(count_of(lis1, " ***** Origin fixed *****"), c.IDC == 1 ? 0 : 1);
        EXPECT_EQ(count_of(lis2, "     0 3-letter-relations used"), c.IDC == 1 ? 0 : 1);
        EXPECT_EQ(count_of(lis1, " ***** ERROR: no symbol relations; rerun GELMOR"), 0);
    }
}

TEST_F(SymbolRelations, ChainsAsTheEvaluationLeavesThemGiveTheTrueSymbolValues) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // From the sums of the relations through the evaluation of the chains: phases back in whole
    // degrees 0..360, A and B of about 2000 to 3000, the own entry of C kept at its head.
    const int32_t values[][4] = {{45, 225, 315, 45}, {300, 120, 120, 60}, {90, 270, 270, 90}};
    const int32_t idc[] = {2, 3, 1};
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        DIFTA.IDC = idc[i];
        DIFTB.JSYMB = 4;
        load_consistent_store(values[i], true);
        REAR(test::gelmor_run().DIFTA, test::gelmor_run().DIFTB, test::gelmor_run().clamps);
        EXPECT_TRUE(store_entry(DIFTB, 5 * 5).is_symbols_own());
        FArray<int32_t, 10, 2> ISOL;
        SYMREL(ISOL, solution_tables(test::gelmor_run()));
        for (int32_t J = 1; J <= 4; ++J) EXPECT_EQ(ISOL(J, 1), values[i][J - 1]) << J;
    }
}

TEST_F(SymbolRelations, NoRelationWeightLeavesEverySymbolWithoutAValue) {
    // A lone estimate gives no relation at all.
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    test::gelmor_run().DIFTA.IDC = 2;
    DIFTB.JSYMB = 2;
    load_chains({{300, 40, 0, 300, {{40, 1}}}});
    FArray<int32_t, 10, 2> ISOL;
    SYMREL(ISOL, solution_tables(test::gelmor_run()));
    EXPECT_EQ(ISOL(1, 1), kNoSymbolValue);
    EXPECT_EQ(ISOL(2, 1), kNoSymbolValue);
    const auto lis1 = lines(unit::kLis1);
    EXPECT_EQ(count_of(lis1, " ***** ERROR: no symbol relations; rerun GELMOR"), 2);
    EXPECT_TRUE(has_run(lis1, {" Results of the symbolic addition method for the symbolic phases:", "   A=  ?  B=  ?"}));

    // Weight for the symmetrical part only (A at 0 against a known phase): half a value is none.
    reset_process_state();
    test::TempWorkDir case_dir;
    SetUp();
    DiftbRecord& second = test::gelmor_run().DIFTB;
    test::gelmor_run().DIFTA.IDC = 2;
    second.JSYMB = 1;
    load_chains({{-200, 100, 0, 200, {{100, 1}}}});
    SYMREL(ISOL, solution_tables(test::gelmor_run()));
    EXPECT_EQ(second.KB10X(1, 1), 0);
    EXPECT_EQ(second.KB10X(11, 1), 1);
    EXPECT_EQ(ISOL(1, 1), kNoSymbolValue);
    EXPECT_EQ(count_of(lines(unit::kLis1), " ***** ERROR: no symbol relations; rerun GELMOR"), 1);

    // The same evidence is enough when only the symmetrical part is wanted.
    test::gelmor_run().DIFTA.IDC = 4;
    SYMREL(ISOL, solution_tables(test::gelmor_run()));
    EXPECT_EQ(ISOL(1, 1), 0);
}

// The figures of merit and the trials as a small partial structure's analysis calls them.
struct SmallStructureCalls {
    std::vector<std::string> order;  // "open", "solcom", "final"
    std::vector<int32_t> open;       // the most solutions and the reflections of the opening call
    float open_EL = 0.0f;
    int32_t KBMAX1 = 0, KBMAX2 = 0, IDC = 0, JSYMB = 0;  // as SOLCOM received them
    int32_t best = 0;                // what the closing call returns
};
SmallStructureCalls small;

void fake_open(int32_t most_solutions, float E1_strongest, int32_t reflections, FigureTables) {
    small.order.push_back("open");
    small.open = {most_solutions, reflections};
    small.open_EL = E1_strongest;
}

int32_t fake_choose(FigureTables) {
    small.order.push_back("final");
    return small.best;
}

// Leaves three solutions; column 2 holds 10, 20, 30, 40 and column 1 50, 60, 70, 80.
void fake_solcom(int32_t& KBMAX1, int32_t KBMAX2, FSpan2<int32_t> KB10X, FSpan2<const int32_t>, int32_t IDC,
                 int32_t JSYMB, SolutionTables) {
    small.order.push_back("solcom");
    small.KBMAX1 = KBMAX1;
    small.KBMAX2 = KBMAX2;
    small.IDC = IDC;
    small.JSYMB = JSYMB;
    for (int32_t J = 1; J <= 4; ++J) {
        KB10X(J, 1) = 40 + 10 * J;
        KB10X(J, 2) = 10 * J;
    }
    KBMAX1 = 3;
}

const SymrelCalls kSmallCalls{&fake_open, &fake_solcom, &fake_choose};

TEST_F(SymbolRelations, SmallPartialStructureLetsTheFiguresOfMeritChooseASolution) {
    struct Case {
        int32_t IDC, best, column;
        bool relations;
    };
    // The closing call's answer, at least 1.
    const Case cases[] = {{2, 2, 2, true}, {2, 0, 1, true}, {4, -3, 1, true}, {2, 2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("IDC " + std::to_string(c.IDC) + " best " + std::to_string(c.best));
        reset_process_state();
        test::TempWorkDir case_dir;
        SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        small = SmallStructureCalls{};
        small.best = c.best;
        DIFTA.IDC = c.IDC;
        DIFTA.IPSQ = 1;
        DIFTA.E1100 = 1.75f;
        DIFTA.MR = 321;
        DIFTB.JSYMB = 4;
        if (c.relations) {
            const int32_t values[4] = {45, 225, 315, 45};
            load_consistent_store(values);
        } else {
            load_chains({{300, 40, 0, 300, {{40, 1}}}});
        }
        FArray<int32_t, 10, 2> ISOL;
        ISOL.fill(777);
        symrel_steps(ISOL, kSmallCalls, solution_tables(test::gelmor_run()));

        EXPECT_EQ(small.order, (std::vector<std::string>{"open", "solcom", "final"}));
        // Both analyses found at least one solution (or none: counted as one); without an
        // antisymmetrical analysis (IDC 4) that part counts as one.
        EXPECT_GE(small.KBMAX1, 1);
        if (c.IDC == 4 || !c.relations) {
            EXPECT_EQ(small.KBMAX2, 1);
        }
        if (!c.relations) {
            EXPECT_EQ(small.KBMAX1, 1);
        }
        EXPECT_EQ(DIFTB.KBMAX, std::min(small.KBMAX1 * small.KBMAX2, 25));
        EXPECT_EQ(small.open, (std::vector<int32_t>{DIFTB.KBMAX, 321}));
        EXPECT_FLOAT_EQ(small.open_EL, 1.75f);
        EXPECT_EQ(small.IDC, c.IDC);
        EXPECT_EQ(small.JSYMB, 4);

        EXPECT_EQ(ISOL(1, 2), c.column);
        for (int32_t J = 1; J <= 4; ++J) EXPECT_EQ(ISOL(J, 1), DIFTB.KB10X(J, c.column)) << J;
        for (int32_t i = 5; i <= 10; ++i) EXPECT_EQ(ISOL(i, 1), 777);
        for (int32_t i = 2; i <= 10; ++i) EXPECT_EQ(ISOL(i, 2), 777);

        const std::string line = c.column == 2 ? "   A= 10  B= 20  C= 30  D= 40" : "   A= 50  B= 60  C= 70  D= 80";
        const auto lis1 = lines(unit::kLis1);
        EXPECT_TRUE(has_run(lis1, {" Results of the PSI0 and negative quartet FOMs for the symbolic phases:", line}));
        EXPECT_EQ(count_of(lines(unit::kLis2), line), 2);
        EXPECT_EQ(count_of(lis1, " ***** Origin fixed *****"), 0);
        EXPECT_EQ(count_of(lis1, " Results of the symbolic addition method for the symbolic phases:"), 0);
    }
}

}  // namespace
}  // namespace tormex::analysis_symbol_relations_test

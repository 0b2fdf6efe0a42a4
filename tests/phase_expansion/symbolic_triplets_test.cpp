// The symbolic relations: the chains of the store against a brute force that forms every relation
// from the operators and the letters (no packed index, no address table, no code routines), over
// one pass of two calls; the truncation of every relation by itself; the full store; and the
// candidate test of the primary choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symbolic_triplets.hpp"
#include "phase_expansion/table_rows.hpp"
#include "run_fixture.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"

namespace tormex::symbolic_triplets_test {
namespace {

using test::WorkRow;

// What a reflection of the fixture is in the symbolic addition.
enum class Kind { Numeric, Symbol, Coded, Unlisted };

// A reflection: indices, word 2, phase, E x 100, its kind, and for a coded one (a reflection of
// the secondary set) the code and the sums of the head of its chain.
struct SymRow {
    int32_t h, k, l;
    int32_t word2;
    int32_t phase;
    int32_t e;
    Kind kind;
    int32_t code = 0;
    int32_t c0 = 0, s0 = 0, w0 = 0;
};

// The table with its working list in table order (numeric ones first), the symbols' own entries
// (symbol n for the n-th symbol row), one head entry per coded row, and the run values of a first
// call of the pass (ISTA42 = ISTA4 at the first symbol or coded row of the list).
void load_symbolic_table(const std::vector<SymRow>& rows) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    WordClampCount& clamps = test::gelmor_run().clamps;
    std::vector<WorkRow> work;
    for (const SymRow& r : rows) work.push_back({r.h, r.k, r.l, r.word2, r.phase, r.e, r.kind != Kind::Unlisted, 0});
    test::load_work_table(work);
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = test::gelmor_run().DIFTB;
    D.IICENT = test::gelmor_run().settings.treat_as_p1 ? 1 : CRYSA.ICENT;
    B.INCA5 = 5;
    B.ISTO5 = 0;
    B.JSYMB = 0;
    int32_t entry = D.MARKA4;
    B.ISTA4 = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SymRow& r = rows[i];
        if (r.kind == Kind::Unlisted) continue;
        entry += D.INCA4;
        if (r.kind == Kind::Numeric) continue;
        if (B.ISTA4 == 0) B.ISTA4 = entry;
        const int32_t K = record_base(DIFTA, static_cast<int32_t>(i) + 1);
        if (r.kind == Kind::Symbol) {
            append_own_entry(DIFTA, B, test::gelmor_run().clamps, K, ++B.JSYMB);
        } else {
            B.ISTO5 += B.INCA5;
            const StoreEntry entry = store_entry(B, B.ISTO5);
            entry.cos_sum() = to_word(r.c0, clamps);
            entry.sin_sum() = to_word(r.s0, clamps);
            entry.weight_sum() = to_word(r.w0, clamps);
            entry.link() = 0;
            entry.code() = to_word(r.code, clamps);
            symbolic_row(D, K).chain_head() = to_word(B.ISTO5 / B.INCA5, clamps);
        }
    }
    B.ISTA42 = B.ISTA4;
}

// ---- the reference: letters, relations and chains formed from the definitions ----

// The signed letters of a code: c = 21 L1 + L2 with |L2| <= 10, so L1 is c/21 rounded.
std::vector<int32_t> letters(int32_t c) {
    if (c == 0) return {};
    if (std::abs(c) <= 10) return {c};
    const int32_t L1 = static_cast<int32_t>(std::lround(c / 21.0));
    return {L1, c - 21 * L1};
}

// The code of the sum of two symbolic phases: per symbol the letters add (centrosymmetric: two
// letters of one symbol cancel whatever their signs); more than two letters left give 0.
int32_t add_codes(int32_t c1, int32_t c2, bool centric) {
    std::map<int32_t, std::vector<int32_t>> by_symbol;
    for (int32_t L : letters(c1)) by_symbol[std::abs(L)].push_back(L);
    for (int32_t L : letters(c2)) by_symbol[std::abs(L)].push_back(L);
    std::vector<int32_t> left;
    for (auto& [s, ls] : by_symbol) {
        if (centric) {
            if (ls.size() % 2 == 1) left.push_back(ls[0]);
            continue;
        }
        int32_t net = 0;
        for (int32_t L : ls) net += L > 0 ? 1 : -1;
        for (int32_t n = 0; n < std::abs(net); ++n) left.push_back(net > 0 ? s : -s);
    }
    if (left.size() > 2) return 0;
    std::sort(left.begin(), left.end(), [](int32_t a, int32_t b) { return std::abs(a) > std::abs(b); });
    int32_t code = 0;
    for (int32_t L : left) code = 21 * code + L;
    return code;
}

struct Sums {
    int32_t c = 0, s = 0, w = 0;
    bool operator==(const Sums&) const = default;
};
// Per reflection (row) and code, the sums of its entry; an own entry of a symbol is {32767, 0, 0}.
using Chains = std::map<std::pair<int32_t, int32_t>, Sums>;

// The chains of every row as they stand in the store, walked through the links.
Chains stored_chains(int32_t nrows) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    Chains chains;
    for (int32_t r = 1; r <= nrows; ++r) {
        int32_t e = symbolic_row(DIFTA, record_base(DIFTA, r)).chain_head();
        int32_t guard = 0;
        while (e != 0 && ++guard < 100) {
            const auto entry = store_entry(DIFTB, 5 * e);
            const auto key = std::make_pair(r, static_cast<int32_t>(entry.code()));
            EXPECT_EQ(chains.count(key), 0u) << "row " << r << " has two entries of code " << key.second;
            chains[key] = {entry.cos_sum(), entry.sin_sum(), entry.weight_sum()};
            const int32_t link = entry.link();
            e = link == 0 ? 0 : e + link;
        }
    }
    return chains;
}

// The head code of each row (0 without a chain), from the store before the call.
std::vector<int32_t> head_codes(int32_t nrows) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    std::vector<int32_t> codes(static_cast<std::size_t>(nrows) + 1, 0);
    for (int32_t r = 1; r <= nrows; ++r) {
        const int32_t e = symbolic_row(DIFTA, record_base(DIFTA, r)).chain_head();
        codes[static_cast<std::size_t>(r)] = e == 0 ? 0 : store_entry(DIFTB, 5 * e).code();
    }
    return codes;
}

// What the reference counts besides the chains.
struct Tally {
    int32_t new_entries = 0;
    int32_t dropped_at_own_entry = 0;
    int32_t added_to_symbol_chain = 0;
};

// The chains after a call of the generation, from the chains before it: every entry of the stretch
// (from list place `stretch`, 0-based) with every earlier entry of the list; places before
// `symbols` carry numeric phases. Equivalents of h1 with the code of h1 + h2, then their Friedel
// mates with the code of -h1 + h2 (a half whose code is 0 is left out); each third reflection once
// per pair, never h1 or h2; a relation with the own code of a symbol reflection is dropped.
Chains reference_chains(const std::vector<SymRow>& rows, Chains chains, std::size_t symbols, std::size_t stretch,
                        Tally& tally) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const bool centric = DIFTA.IICENT != 1;
    const int32_t ICENTR = centric ? 1 : -1;
    const int32_t nrows = static_cast<int32_t>(rows.size());
    const std::vector<int32_t> code = head_codes(nrows);
    std::vector<int32_t> list;  // rows (1-based) in list order
    for (int32_t J = DIFTA.MARKA4 + DIFTA.INCA4; J <= DIFTA.ISTO4; J += DIFTA.INCA4)
        list.push_back(list_entry(DIFTA, J).record_offset() / DIFTA.record_words + 1);
    std::set<int32_t> own_rows;
    for (const auto& [key, s] : chains)
        if (s.c == kSymbolMarker) own_rows.insert(key.first);
    const double rad = std::atan(1.0) / 45.0;

    for (std::size_t a = stretch; a < list.size(); ++a) {
        const int32_t ra = list[a];
        const SymRow& h1 = rows[static_cast<std::size_t>(ra - 1)];
        const int32_t H1[3] = {h1.h, h1.k, h1.l};
        struct Column {
            int32_t h[3];
            double phase;
        };
        std::vector<Column> cols;
        const std::vector<test::Equivalent> eq = test::equivalents_of(H1);
        for (const test::Equivalent& e : eq) cols.push_back({{e.h[0], e.h[1], e.h[2]}, h1.phase + e.shift});
        for (const test::Equivalent& e : eq) cols.push_back({{-e.h[0], -e.h[1], -e.h[2]}, -(h1.phase + e.shift)});
        const int32_t ca = code[static_cast<std::size_t>(ra)];
        for (std::size_t b = 0; b < a; ++b) {
            const int32_t rb = list[b];
            const SymRow& h2 = rows[static_cast<std::size_t>(rb - 1)];
            int32_t ICOL = ca, ICOLR = ICENTR * ca;
            if (b >= symbols) {
                ICOL = add_codes(ca, code[static_cast<std::size_t>(rb)], centric);
                ICOLR = add_codes(ICENTR * ca, code[static_cast<std::size_t>(rb)], centric);
            }
            const int32_t P = h1.word2 * h2.word2;
            std::vector<int32_t> hits;
            for (int half = 0; half < 2; ++half) {
                const int32_t c = half == 0 ? ICOL : ICOLR;
                if (c == 0) continue;
                for (std::size_t j = half * eq.size(); j < (half + 1) * eq.size(); ++j) {
                    const Column& col = cols[j];
                    const int32_t H3[3] = {col.h[0] + h2.h, col.h[1] + h2.k, col.h[2] + h2.l};
                    if (std::abs(H3[0]) > DIFTA.MAXHKL(1) || std::abs(H3[1]) > DIFTA.MAXHKL(2) ||
                        std::abs(H3[2]) > DIFTA.MAXHKL(3))
                        continue;
                    for (int32_t r = 1; r <= nrows; ++r) {
                        const SymRow& x = rows[static_cast<std::size_t>(r - 1)];
                        const int32_t K[3] = {x.h, x.k, x.l};
                        int sign = 0;
                        double shift = 0.0;
                        for (const test::Equivalent& k : test::equivalents_of(K)) {
                            if (k.h[0] == H3[0] && k.h[1] == H3[1] && k.h[2] == H3[2]) sign = 1;
                            if (k.h[0] == -H3[0] && k.h[1] == -H3[1] && k.h[2] == -H3[2]) sign = -1;
                            if (sign != 0) {
                                shift = k.shift;
                                break;
                            }
                        }
                        if (sign == 0) continue;
                        if (r == ra || r == rb || std::count(hits.begin(), hits.end(), r) > 0) break;
                        hits.push_back(r);
                        const int32_t phi = test::fold_phase(sign * (col.phase + h2.phase) - shift);
                        const int32_t c3 = sign == 1 ? c : ICENTR * c;
                        const auto key = std::make_pair(r, c3);
                        const auto it = chains.find(key);
                        if (it != chains.end() && it->second.c == kSymbolMarker) {
                            ++tally.dropped_at_own_entry;
                            break;
                        }
                        if (it == chains.end()) {
                            ++tally.new_entries;
                            if (own_rows.count(r) > 0) ++tally.added_to_symbol_chain;
                        }
                        Sums& s = chains[key];
                        s.c += static_cast<int32_t>(P * std::lround(1000.0 * std::cos(phi * rad)) / 1000000);
                        s.s += static_cast<int32_t>(P * std::lround(1000.0 * std::sin(phi * rad)) / 1000000);
                        s.w += P / 1000;
                        break;
                    }
                }
            }
        }
    }
    return chains;
}

// Each test generates in the run of the test (test::gelmor_run), fresh after every reset.
class SymbolicRelations : public test::ListingStageTest {};

// Four reflections of the starting set, the symbols A and B, four reflections of the secondary
// set with codes A, B + A, -B and A, and five reflections outside the list, whose sums and
// differences fall on one another (and on the symbols) through the identity, the twofold screw and
// the Friedel mates. (2,2,1) of code A with (2,0,1) gives the symbol reflection (0,2,0) its own
// code again.
const std::vector<SymRow> kSymRows = {
    {1, 1, 0, -150, 17, 150, Kind::Numeric},
    {0, 1, 1, -230, 95, 230, Kind::Numeric},
    {1, 2, 1, -190, 200, 190, Kind::Numeric},
    {2, 0, 1, -110, 70, 110, Kind::Numeric},
    {0, 2, 0, -170, 0, -170, Kind::Symbol},
    {1, 0, -1, -310, 0, -310, Kind::Symbol},
    {2, 1, -1, -120, 45, 120, Kind::Coded, 1, 5, -3, 7},
    {1, 1, 1, -140, 300, 140, Kind::Coded, 43, -11, 4, 20},
    {1, 3, 0, -160, 130, 160, Kind::Coded, -2, 0, 9, 9},
    {2, 2, 1, -130, 250, 130, Kind::Coded, 1},
    {1, 2, -1, 200, 170, 200, Kind::Unlisted},
    {2, 2, 0, 200, 10, 200, Kind::Unlisted},
    {2, 1, 0, 200, 30, 200, Kind::Unlisted},
    {1, 1, -1, 200, 40, 200, Kind::Unlisted},
    {0, 3, 1, 200, 50, 200, Kind::Unlisted},
};

TEST_F(SymbolicRelations, ChainsOfOnePassEqualThoseFormedFromTheDefinitions) {
    struct Case {
        const char* group;
        bool centric;
        bool expanded;
    };
    const Case cases[] = {{"P2_1", false, false}, {"P2_1/c", true, false}, {"P2_1 expanded to P1", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        GelmorRun& run = test::gelmor_run();  // the run whose stages generate
        DiftbRecord& DIFTB = run.DIFTB;
        test::open_listings();
        if (c.centric)
            test::load_gelmor_p21c();
        else
            test::load_gelmor_p21();
        test::gelmor_run().settings.treat_as_p1 = c.expanded;
        DIFTA.MAXHKL(1) = 3;
        DIFTA.MAXHKL(2) = 4;
        DIFTA.MAXHKL(3) = 3;
        DIFTA.MCTLAT = 1;
        set_packing_constants(DIFTA);
        load_symbolic_table(kSymRows);
        const int32_t nrows = static_cast<int32_t>(kSymRows.size());

        // First call of the pass: the stretch is every symbol and coded reflection.
        Tally first;
        const Chains want1 = reference_chains(kSymRows, stored_chains(nrows), 4, 4, first);
        run.GENERC_STATE.NUMB = 77;  // left from an earlier pass: the first call starts again at 0
        GENERC(run.settings, run.crystal, run.DIFTA, run.DIFTB, run.GENERC_STATE, run.clamps);
        EXPECT_EQ(stored_chains(nrows), want1);
        EXPECT_EQ(run.GENERC_STATE.NUMB, first.new_entries);
        EXPECT_EQ(DIFTB.ISTO5, 5 * (2 + 4 + first.new_entries));
        // The fixture reaches the cases that matter: relations repeating a symbol's own code, other
        // codes for a symbol reflection, and many new chains.
        EXPECT_GT(first.dropped_at_own_entry, 0);
        EXPECT_GT(first.added_to_symbol_chain, 0);
        EXPECT_GE(first.new_entries, 10);

        // Second call: the first two reflections outside the list that got chains in the first
        // call join it as the stretch; their codes are those of their heads, and the count goes on.
        const int32_t stretch = DIFTA.ISTO4 + DIFTA.INCA4;
        std::vector<SymRow> rows2 = kSymRows;
        int32_t joined = 0;
        for (int32_t r = 11; r <= nrows && joined < 2; ++r) {
            if (symbolic_row(DIFTA, record_base(DIFTA, r)).chain_head() == 0) continue;
            SymRow& x = rows2[static_cast<std::size_t>(r - 1)];
            const FArray<int32_t, 3> H = {x.h, x.k, x.l};
            IITAB4(DIFTA, H, record_base(DIFTA, r), run.clamps);
            x.word2 = -90;
            symbolic_row(DIFTA, record_base(DIFTA, r)).weighted_e() = -90;
            ++joined;
        }
        ASSERT_EQ(joined, 2);
        DIFTB.ISTA42 = stretch;
        Tally second;
        const Chains want2 = reference_chains(rows2, stored_chains(nrows), 4, 10, second);
        GENERC(run.settings, run.crystal, run.DIFTA, run.DIFTB, run.GENERC_STATE, run.clamps);
        EXPECT_EQ(stored_chains(nrows), want2);
        EXPECT_EQ(run.GENERC_STATE.NUMB, first.new_entries + second.new_entries);
        EXPECT_GT(second.new_entries, 0);

        const std::vector<std::string> lines = lis2();
        for (int32_t total : {2 + first.new_entries, 2 + first.new_entries + second.new_entries}) {
            // Once through the listing spool and once straight into lis2.
            EXPECT_EQ(test::count_of(lines, " Total number of phases with symbols:" + edit_I(total, 21)), 2) << total;
        }
    }
}

TEST_F(SymbolicRelations, EveryRelationIsTruncatedByItself) {
    // The third reflection (1,0,1) gets two relations of code A: (0,0,1) = A with (1,0,0), and the
    // coded (0,1,1) = A with (1,-1,0); both at phase 90 or 180 with the same pair weight.
    struct Case {
        int32_t w2;     // words 2 of all four members: pair weight w2 * w2
        int32_t phase;  // phase of the two numeric partners
        Sums want;      // the entry after both relations
    };
    const Case cases[] = {
        // 999 x cos 90, 999 x sin 90, 999 / 1000: each 0, so 0 after two (not 1 from 1998).
        {-37, 90, {0, 0, 0}},
        // 2500 at 180: -2, 0, 2 each (not -5, 0, 5 from 5000).
        {-50, 180, {-4, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w2);
        reset_process_state();
        GelmorRun& run = test::gelmor_run();
        test::load_gelmor_p1();
        test::set_primitive_box(2, 2, 2);
        const int32_t w2n = c.w2 == -37 ? -27 : c.w2;  // 37 x 27 = 999
        load_symbolic_table({{1, 0, 0, w2n, c.phase, 100, Kind::Numeric},
                             {1, -1, 0, w2n, c.phase, 100, Kind::Numeric},
                             {0, 0, 1, c.w2, 0, c.w2, Kind::Symbol},
                             {0, 1, 1, c.w2, 0, 100, Kind::Coded, 1},
                             {1, 0, 1, 100, 0, 100, Kind::Unlisted}});
        GENERC(run.settings, run.crystal, run.DIFTA, run.DIFTB, run.GENERC_STATE, run.clamps);
        const Chains got = stored_chains(5);
        const auto it = got.find({5, 1});
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->second, c.want);
        EXPECT_EQ(run.GENERC_STATE.NUMB, 1);  // nothing else is related
    }
}

TEST_F(SymbolicRelations, BusySumsAreCarriedWideAndClampedOnceBelowTheMarker) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    GelmorRun& run = test::gelmor_run();
    // (1,0,1) already holds an entry of code A near the top of a word; two relations of code A add
    // +250 and -250 to its cosine sum and 250 twice to its weight sum.
    test::load_gelmor_p1();
    test::set_primitive_box(2, 2, 2);
    load_symbolic_table({{1, 0, 0, -500, 0, 500, Kind::Numeric},
                         {1, -1, 0, -500, 180, 500, Kind::Numeric},
                         {0, 0, 1, -500, 0, -500, Kind::Symbol},
                         {0, 1, 1, -500, 0, 500, Kind::Coded, 1},
                         {1, 0, 1, 100, 0, 100, Kind::Unlisted}});
    DiftbRecord& B = run.DIFTB;
    B.ISTO5 += 5;
    const int32_t X = B.ISTO5;
    const StoreEntry busy = store_entry(B, X);
    busy.cos_sum() = 32700;
    busy.sin_sum() = 0;
    busy.weight_sum() = 32700;
    busy.code() = 1;
    symbolic_row(DIFTA, record_base(DIFTA, 5)).chain_head() = to_word(X / 5, run.clamps);
    GENERC(run.settings, run.crystal, run.DIFTA, run.DIFTB, run.GENERC_STATE, run.clamps);
    // The cosine sum passes 32765 on the way and comes back: no clamp. The weight sum ends at 33200
    // and is stored as 32765, below the marker of a symbol's own entry.
    EXPECT_EQ(busy.cos_sum(), 32700);
    EXPECT_EQ(busy.sin_sum(), 0);
    EXPECT_EQ(busy.weight_sum(), 32765);
    EXPECT_EQ(run.GENERC_STATE.NUMB, 0);
    EXPECT_EQ(test::count_of(lis2(), "     1 values clamped to 16 bits in GENERC"), 1);
}

TEST_F(SymbolicRelations, FullStoreStopsTheGenerationWithItsLines) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    GelmorRun& run = test::gelmor_run();
    // A second call of a pass whose first call left the store with the two own entries and 9996
    // entries: one more entry fits (number 9999 of the store), the next relation stops the
    // generation while the third reflection of the stretch is processed.
    test::load_gelmor_p1();
    test::set_primitive_box(4, 4, 4);
    load_symbolic_table({
        {1, 0, 0, -100, 10, 100, Kind::Numeric},
        {0, 0, 3, -100, 0, -100, Kind::Symbol},
        {0, 3, 0, -100, 0, -100, Kind::Symbol},
        {4, 4, 4, -100, 20, 100, Kind::Coded, 1},   // no sum with an earlier member is stored
        {-4, 4, 4, -100, 20, 100, Kind::Coded, 1},  // nor here
        {0, 1, 0, -100, 30, 100, Kind::Coded, 1},   // (1,1,0), then (1,-1,0): the store is full
        {1, 1, 0, 100, 0, 100, Kind::Unlisted},
        {1, -1, 0, 100, 0, 100, Kind::Unlisted},
        {0, 1, 3, 100, 0, 100, Kind::Unlisted},  // with the symbol (0,0,3): never reached
    });
    DiftbRecord& B = run.DIFTB;
    B.ISTA42 = B.ISTA4 + 2 * DIFTA.INCA4;  // the coded reflections are the stretch
    const int32_t before = B.ISTO5;        // 5 entries: two own, three heads
    B.ISTO5 = 5 * (2 + 9996);
    // Move the three heads to the end of the store, as the first call would have left them.
    for (int32_t r = 4; r <= 6; ++r) {
        const SymbolicRow row = symbolic_row(DIFTA, record_base(DIFTA, r));
        const int32_t from = 5 * row.chain_head();
        const int32_t to = B.ISTO5 - 5 * (6 - r);
        for (int32_t w = 1; w <= kStoreEntryWords; ++w) B.ITAB5(to + w) = B.ITAB5(from + w);  // the whole entry
        row.chain_head() = to_word(to / 5, run.clamps);
    }
    ASSERT_EQ(before, 25);
    run.GENERC_STATE.NUMB = 9996;
    GENERC(run.settings, run.crystal, run.DIFTA, run.DIFTB, run.GENERC_STATE, run.clamps);

    EXPECT_EQ(run.GENERC_STATE.NUMB, 9997);
    EXPECT_EQ(B.ISTO5, 49995);
    EXPECT_EQ(symbolic_row(DIFTA, record_base(DIFTA, 7)).chain_head(), 9999);
    EXPECT_EQ(store_entry(B, 49995).code(), 1);
    EXPECT_EQ(symbolic_row(DIFTA, record_base(DIFTA, 8)).chain_head(), 0);
    EXPECT_EQ(symbolic_row(DIFTA, record_base(DIFTA, 9)).chain_head(), 0);
    const std::vector<std::string> lines = lis2();
    EXPECT_TRUE(test::has_run(lines, {"", " There is not enough storage (subr. GENERC):",
                                      " Number of relations ( 9999) .GE. max. number of relations ( 9999)",
                                      " Generation is stopped at reflection :    0   1   0   (=   3. refl. in secondary set)"}));
    EXPECT_EQ(test::count_of(lines, " Total number of phases with symbols:" + edit_I(9999, 21)), 2);
}

TEST_F(SymbolicRelations, CandidateTiedToTheSymbols) {
    // P2_1 in the box 4 4 4; starting set (3,1,0) and (0,0,3), symbols (0,2,0), (1,0,-1) and (2,0,2).
    struct Case {
        const char* what;
        int32_t h, k, l;
        int32_t ISW;
    };
    const Case cases[] = {
        {"candidate + symbol gives the other symbol", 1, 2, -1, -1},
        {"twice a symbol reflection (h' + h2 = -h2)", 0, 4, 0, -1},
        {"an equivalent of the candidate + a symbol gives the candidate", 1, 2, 1, -1},
        // -(3,3,0) + (0,2,0) = -(3,1,0), a reflection of the starting set.
        {"related only to the starting set", 3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::load_gelmor_p21();
        test::set_primitive_box(4, 4, 4);
        load_symbolic_table({{3, 1, 0, -150, 10, 150, Kind::Numeric},
                             {0, 0, 3, -150, 20, 150, Kind::Numeric},
                             {0, 2, 0, -170, 0, -170, Kind::Symbol},
                             {1, 0, -1, -310, 0, -310, Kind::Symbol},
                             {2, 0, 2, -200, 0, -200, Kind::Symbol},
                             {c.h, c.k, c.l, 200, 0, 200, Kind::Unlisted}});
        const FArray<int32_t, 3> H = {c.h, c.k, c.l};
        int32_t ISW = 5;
        GENERB(test::gelmor_run().settings, test::gelmor_run().crystal, DIFTA, test::gelmor_run().DIFTB, H, record_base(DIFTA, 6), ISW);
        EXPECT_EQ(ISW, c.ISW);
    }
}

}  // namespace
}  // namespace tormex::symbolic_triplets_test

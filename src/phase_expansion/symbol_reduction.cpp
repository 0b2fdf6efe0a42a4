#include "phase_expansion/symbol_reduction.hpp"

#include <string>
#include <utility>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/symbol_candidates.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Candidate column i of the table.
SymbolCandidate stored_candidate(RedsymState& S, int32_t i) { return SymbolCandidate(S.ISTOR1.col(i)); }
ConstSymbolCandidate stored_candidate(const RedsymState& S, int32_t i) { return ConstSymbolCandidate(S.ISTOR1.col(i)); }

// Registers candidate column i, whose record is at base K, again as symbol n: its entry in the
// working list, weight 1 and phase 0 in its record, its own store entry, and its line.
void register_symbol(DiftaRecord& D, DiftbRecord& B, WordClampCount& clamps, const RedsymState& S, int32_t i,
                     int32_t K, int32_t n) {
    const FArray<int32_t, 3> H = stored_candidate(S, i).indices();
    IITAB4(D, H, K, clamps);
    const SymbolicRow row = symbolic_row(D, K);
    row.phase() = 0;
    row.weight_code() = 1000;
    append_own_entry(D, B, clamps, K, n);
    aux(symbol_line(H, hundredths(stored_candidate(S, i).e1_code()), n));
}

// Removes the dropped columns among the first `places` of the table: the later columns move down,
// and the place is looked at again after a removal.
void compact_table(RedsymState& S, int32_t places) {
    int32_t i = 1;
    while (i <= places && i <= S.NSYMB) {
        if (!stored_candidate(S, i).dropped()) {
            ++i;
            continue;
        }
        for (int32_t j = i; j < S.NSYMB; ++j) {
            stored_candidate(S, j).copy_from(stored_candidate(std::as_const(S), j + 1), kCandidateWords);
        }
        --S.NSYMB;
    }
}

}  // namespace

void append_own_entry(DiftaRecord& DIFTA, DiftbRecord& B, WordClampCount& clamps, int32_t K, int32_t n) {
    B.ISTO5 += B.INCA5;
    symbolic_row(DIFTA, K).chain_head() = to_word(B.ISTO5 / B.INCA5, clamps);
    const StoreEntry own = store_entry(B, B.ISTO5);
    own.cos_sum() = kSymbolMarker;
    own.link() = 0;
    own.code() = to_word(n, clamps);
}

std::string symbol_line(FSpan<const int32_t> IHKL, float E, int32_t n) {
    return "  " + edit_I(IHKL(1), 4) + edit_I(IHKL(2), 4) + edit_I(IHKL(3), 4) + edit_F(E, 7, 2) + "    " +
           std::string(1, KLADC.CHAR(n));
}

namespace {

// The first offer or reduction after a reset starts the table.
void start_candidate_table(RedsymState& S) {
    if (S.FIRST) return;
    S.ISMAX = 1;
    S.KTEST = 0;
    S.NSYMB = 0;
    S.FIRST = true;
}

}  // namespace

void reset_symbol_candidates(RedsymState& S) { S.FIRST = false; }

void offer_symbol_candidate(FSpan<const int32_t> ISTOR, int32_t K, RedsymState& S) {
    start_candidate_table(S);
    // The primary choice stops at kMaxSymbolCandidates; one more is a fault of the caller.
    if (S.NSYMB >= kMaxSymbolCandidates) KERROR(" Too many candidates for symbols", 0, "REDSYM");
    ++S.NSYMB;
    const SymbolCandidate stored = stored_candidate(S, S.NSYMB);
    stored.copy_from(ConstSymbolCandidate(ISTOR), kCandidateOfferWords);
    stored.record_base() = K;
}

bool reduce_symbols(FSpan<const int32_t> uses, DiftaRecord& DIFTA, DiftbRecord& B, RedsymState& S,
                    WordClampCount& clamps) {
    start_candidate_table(S);
    DiftaRecord& D = DIFTA;
    aux(" Reduced ambiguity choices");
    aux("");
    aux("     H   K   L    E1  Symbol");
    ++S.KTEST;
    int32_t MSYMB = 0;
    const int32_t JSYMB = B.JSYMB;

    // The working list ends before the first symbol again, the store is empty and no reflection
    // has a chain.
    D.ISTO4 = B.ISTA4 - D.INCA4;
    B.ISTO5 = 0;
    if (D.record_words != 0) {
        for (int32_t KR = D.MCT; D.record_words > 0 ? KR <= D.NCT : KR >= D.NCT; KR += D.record_words) symbolic_row(D, KR).chain_head() = 0;
    }

    for (int32_t i = 1; i <= JSYMB; ++i) {
        const SymbolCandidate offered = stored_candidate(S, i);
        const int32_t KR = offered.record_base();
        if (uses(i) <= S.ISMAX) {
            // Dropped: the record as it was before it became a symbol.
            const SymbolicRow row = symbolic_row(D, KR);
            row.weighted_e() = to_word(offered.weighted_e(), clamps);
            row.phase() = to_word(offered.phase(), clamps);
            row.weight_code() = to_word(offered.weight_ratio(), clamps);
            if (!row.has_fixed_phase()) row.weight_code() = 0;
            row.e1_code() = to_word(offered.e1_code(), clamps);
            offered.record_base() = kDroppedCandidate;
        } else {
            register_symbol(D, B, clamps, S, i, KR, ++MSYMB);
        }
    }

    bool complete = true;
    if (S.NSYMB > JSYMB) {
        // Reserves fill the letters freed, in the order they were offered.
        for (int32_t i = JSYMB + 1; i <= S.NSYMB && MSYMB < JSYMB; ++i) {
            const int32_t KR = stored_candidate(S, i).record_base();
            const SymbolicRow row = symbolic_row(D, KR);
            row.e1_code() = to_word(-row.e1_code(), clamps);
            row.weighted_e() = row.e1_code();
            register_symbol(D, B, clamps, S, i, KR, ++MSYMB);
        }
        complete = false;
        compact_table(S, JSYMB);
    }
    B.JSYMB = MSYMB;

    for (int32_t w = D.ISTO4 + D.INCA4 + 1; w <= kItabWords; ++w) D.ITAB(w) = 0;
    for (int32_t w = B.ISTO5 + B.INCA5 + 1; w <= kStoreWords; ++w) B.ITAB5(w) = 0;

    const std::string count = " Number of ambiguity symb. choices (reduced sec." + std::string("set):") + edit_I(B.JSYMB, 5);
    listing(count);
    aux(count);
    return complete || S.KTEST == 2;
}

}  // namespace tormex

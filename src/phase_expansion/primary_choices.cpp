#include "phase_expansion/primary_choices.hpp"

#include <cmath>
#include <string>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/symbol_candidates.hpp"
#include "phase_expansion/symbol_reduction.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/symbolic_triplets.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kParityGroups = 8;

// Word 4 of every record: the weight x 1000 of a reflection of the starting set (word 2 < 0),
// else the ranking figure sqrt(equivalents) (100 E1 - 100 E1 W1).
void rank_reflections(DiftaRecord& DIFTA, WordClampCount& clamps) {
    DiftaRecord& D = DIFTA;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const SymbolChoiceRow row = symbol_choice_row(D, K);
        const int32_t w2 = row.weighted_e();
        const int32_t w7 = row.e1_code();
        float figure = 0.0f;
        if (w2 < 0) {
            if (w7 != 0) figure = static_cast<float>(-w2) * 1000.0f / static_cast<float>(w7);
        } else {
            // Both words are 0..32767 here, so their difference is a 16-bit value as it stands.
            figure = std::sqrt(static_cast<float>(origin_row(D, K).equivalents())) * static_cast<float>(w7 - w2);
        }
        row.rank() = to_word(INT(figure), clamps);
    }
}

// One scan: per parity group the candidate with the largest positive ranking figure (the first in
// table order among equal ones), in KPG (record base, 0 none) with its figure in KPGE.
void best_per_group(const DiftaRecord& DIFTA, int32_t KK, FArray<int32_t, kParityGroups>& KPGE,
                    FArray<int32_t, kParityGroups>& KPG) {
    const DiftaRecord& D = DIFTA;
    for (int32_t g = 1; g <= kParityGroups; ++g) KPGE(g) = KPG(g) = 0;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const auto row = symbol_choice_row(D, K);
        if (!row.marked_unrestricted() && D.IICENT == 1 && D.IPSQ == 1) continue;
        const int32_t g = row.parity_group();
        if (g < 1 || g > kParityGroups) continue;  // rejected earlier (-1)
        if (row.has_fixed_phase()) continue;
        if (KK == 2 && row.weighted_e() > 2 && D.IPSQ == 0) continue;
        if (KK == 1 && D.start_covers_group(g) < 0) continue;  // group represented in the starting set
        if (row.rank() <= KPGE(g)) continue;
        KPGE(g) = row.rank();
        KPG(g) = K;
    }
}

}  // namespace

void DACAS(int32_t K, SymbolChoice parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = parts.DIFTB;
    const SymbolChoiceRow row = symbol_choice_row(D, K);
    FArray<int32_t, 3> IHKL;
    XUNPAK(D, row.packed_index(), IHKL);
    const float E1 = hundredths(row.e1_code());

    if (B.JSYMB >= 2) {
        int32_t ISW = 0;
        GENERB(parts.settings, parts.crystal, D, B, IHKL, K, ISW);
        if (ISW == -1) return;  // its phase follows from the symbols chosen
    }

    if (D.IPSQ != 0) {
        FArray<int32_t, kCandidateOfferWords> ISTOR;
        const SymbolCandidate offer(ISTOR.flat());
        offer.take_record(row);
        const float E1W1 = hundredths(row.weighted_e());
        offer.weight_ratio() = E1 != 0.0f ? INT(E1W1 / E1) : 0;
        for (int32_t m = 1; m <= 3; ++m) offer.index(m) = IHKL(m);
        offer_symbol_candidate(ISTOR, K, parts.reduction);
    }

    ++B.JSYMB;
    if (B.JSYMB > kMaxSymbols) return;  // no letter left: held in reserve when registered

    IITAB4(D, IHKL, K, parts.clamps);
    row.e1_code() = to_word(-row.e1_code(), parts.clamps);
    row.weighted_e() = row.e1_code();
    row.phase() = 0;
    row.weight_code() = 1000;
    append_own_entry(D, B, parts.clamps, K, B.JSYMB);

    std::string line = symbol_line(IHKL, E1, B.JSYMB);
    if (D.IDC == 1) line += edit_I(enantiomorph_row(D, K).discriminator(), 8);
    aux(line);
}

void DAMAIN(SymbolChoice parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    DiftbRecord& B = parts.DIFTB;
    WR24();
    reset_symbol_candidates(parts.reduction);
    B.JSYMB = 0;
    int32_t JOLD = 0;
    // A small partial structure offers more candidates than letters; the ones past the letters
    // are held in reserve for the reduction.
    const int32_t JSMAX = D.IPSQ == 1 ? kMaxSymbolCandidates : kMaxSymbols;

    rank_reflections(DIFTA, parts.clamps);
    B.ISTA4 = D.ISTO4 + D.INCA4;
    B.ISTO5 = 0;
    aux(" Ambiguity choices");
    aux("     H   K   L    E1  Symbol");

    // Candidates that found no letter because the number of symbols is bounded: those past the
    // letters, and those of a scan that the bound ended before they were offered.
    int32_t refused = 0;
    FArray<int32_t, kParityGroups> KPGE, KPG;
    bool done = false;
    for (int32_t KK = 1; KK <= 2 && !done; ++KK) {
        for (;;) {
            best_per_group(D, KK, KPGE, KPG);
            for (int32_t g = 1; g <= kParityGroups && !done; ++g) {
                const int32_t K = KPG(g);
                if (K <= 0) continue;
                const SymbolChoiceRow row = symbol_choice_row(D, K);
                if (row.marked_unrestricted() || D.IICENT == 2) {
                    DACAS(K, parts);
                    if (B.JSYMB > kMaxSymbols) ++refused;
                }
                if (row.e1_code() > 0) row.parity_group() = -1;  // never offered again
                if (B.JSYMB >= JSMAX) {
                    done = true;
                    for (int32_t h = g + 1; h <= kParityGroups; ++h) {
                        const int32_t L = KPG(h);
                        if (L > 0 && (symbol_choice_row(D, L).marked_unrestricted() || D.IICENT == 2)) ++refused;
                    }
                }
            }
            if (done) break;
            if (B.JSYMB != JOLD) {
                JOLD = B.JSYMB;
                continue;
            }
            if (B.JSYMB > 0) done = true;
            break;
        }
    }

    if (B.JSYMB > 0) {
        if (B.JSYMB > kMaxSymbols) B.JSYMB = kMaxSymbols;
        for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
            const SymbolChoiceRow row = symbol_choice_row(D, K);
            if (row.e1_code() > 0) row.chain_head() = 0;
            if (row.weighted_e() > 0) row.rank() = 0;
        }
    }
    if (B.JSYMB == 0) KERROR("No symbols", 0, "DAMAIN");

    // The sign analysis runs over all 2^n sign combinations of the symbols, so their number is bounded.
    if (refused > 0) listing(" Candidates refused (at most 10 symbols):" + edit_I(refused, 6));
    const std::string count =
        " Number of ambiguity symbolic choices (primary" + std::string(" set):") + edit_I(B.JSYMB, 6);
    listing(count);
    aux(count);
}

}  // namespace tormex

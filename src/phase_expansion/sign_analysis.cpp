#include "phase_expansion/sign_analysis.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "phase_expansion/consistency_codes.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/symbol_codes.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Adds the one-symbol evidence (a tenth of it, truncated) to the entries of the one-symbol sets.
void add_symbol_evidence(int32_t JSYMB, FSpan<const int32_t> KB, FSpan<int32_t> KAAA, FSpan<const int32_t> KSY) {
    for (int32_t I = 1; I <= JSYMB; ++I) KAAA(KSY(I) + 2) += KB(I) / 10;
}

// Scales KAAA(2..KX) so that the magnitudes sum to at most 32001, which keeps every score of the
// transform within +-32001. Returns false, changing nothing, when the table holds no weight.
bool normalise_weights(FSpan<int32_t> KAAA, int32_t KX) {
    // The magnitudes are summed in 64 bits: a table of 1024 large sums may exceed 32 bits before
    // it is scaled down.
    int64_t S = 0;
    for (int32_t I = 2; I <= KX; ++I) S += std::llabs(static_cast<int64_t>(KAAA(I)));
    if (S == 0) return false;
    const float Q = static_cast<float>(kScoreNorm) / static_cast<float>(S);
    for (int32_t I = 2; I <= KX; ++I) KAAA(I) = INT(static_cast<float>(KAAA(I)) * Q);
    return true;
}

void report_no_relations() {
    listing("");
    listing(" ***** ERROR: no symbol relations; rerun GELMOR");
    listing(" *****        with lower E-min values   *********");
    listing("");
}

// Counts the letters of the symbolic phases: every entry of every chain counts its one or two
// letters (A + A counts A twice); a reflection with a chain counts once in NSYMB.
void count_letters(const SignAnalysisInputs& in, LetterStatistics& L) {
    const DiftaRecord& DIFTA = in.DIFTA;
    const DiftaRecord& D = DIFTA;
    const DiftbRecord& B = in.DIFTB;
    FArray<int32_t, 4> LET;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const int32_t n = symbolic_row(D, K).chain_head();
        if (n == 0) continue;
        L.NSYMB += 1;
        int32_t I5 = B.INCA5 * n;
        while (true) {
            const auto entry = store_entry(B, I5);
            const int32_t I = std::abs(static_cast<int32_t>(entry.code()));
            if (I > kMaxSymbols) {
                LET(1) = 0;
                LET(2) = 0;
                DECOL2(I, LET);
                for (int32_t t = 1; t <= kLettersPerCode; ++t)
                    if (LET(t) != 0) L.KLET(std::abs(LET(t))) += 1;
            } else if (I != 0) {
                L.KLET(I) += 1;
            }
            const int32_t link = entry.link();
            if (link == 0) break;
            I5 += B.INCA5 * link;
        }
    }
}

// The shares of the letters 1..JSYMB, PMAX, and the frequency table in the auxiliary listing.
void make_letter_statistics(const SignAnalysisInputs& in, LetterStatistics& L) {
    const int32_t JSYMB = in.DIFTB.JSYMB;
    L = LetterStatistics{};
    L.FIRST = true;
    count_letters(in, L);
    int32_t NSUM = 0;
    for (int32_t I = 1; I <= JSYMB; ++I) NSUM += L.KLET(I);
    // Without any letter every share stays 0 (no division by zero) and PMAX 0.
    const float factor = NSUM > 0 ? 100.0f / static_cast<float>(NSUM) : 0.0f;
    L.PMAX = 0.0f;
    for (int32_t I = 1; I <= JSYMB; ++I) {
        L.PLET(I) = factor * static_cast<float>(L.KLET(I));
        L.PMAX = std::max(L.PMAX, L.PLET(I));
    }

    std::string letters = edit_X(10);
    std::string counts = edit_X(11);
    std::string shares = "   (in %) ";
    shares += " ";
    for (int32_t I = 1; I <= JSYMB; ++I) {
        letters += edit_X(4) + std::string(1, KLADC.CHAR(I));
        counts += edit_I(L.KLET(I), 5);
        shares += edit_F(L.PLET(I), 5, 1);
    }
    aux(" Symbol frequency for " + edit_I(L.NSYMB, 5) + " reflections: ");
    aux(letters);
    aux(counts);
    aux(shares);

    L.PMAX = AINT(L.PMAX);
    if (in.settings.extended_print) {
        aux(" Two solutions are equal, if the symbol changes");
        aux("    between them are less than " + edit_F(L.PMAX, 5, 1) + " %");
    }
}

}  // namespace

void PHCOM1(const SignAnalysisInputs& in, FSpan<const int32_t> KB, int32_t& ICOM, LetterStatistics& L) {
    const int32_t JSYMB = in.DIFTB.JSYMB;
    if (!L.FIRST) make_letter_statistics(in, L);

    const int32_t IACOM = std::abs(ICOM);
    if (IACOM == 1) {
        // A new series: the best candidate is its first solution.
        L.KACC = {};
        L.JACC = 1;
        ICOM = 1;
        for (int32_t J = 1; J <= JSYMB; ++J) L.KACC(J, 1) = KB(J);
        L.KACC(11, 1) = 1;
        return;
    }

    for (int32_t I = 1; I <= L.JACC; ++I) {
        float D = 0.0f;
        for (int32_t J = 1; J <= JSYMB; ++J)
            if (std::abs(L.KACC(J, I) - KB(J)) >= 1) D += L.PLET(J);
        if (D < L.PMAX) return;  // equal to accepted solution I: ICOM stays -J
    }

    ICOM = IACOM;
    L.JACC += 1;
    if (L.JACC > kMaxSolutions) KERROR("Too many solutions", 0, "PHCOM1");
    for (int32_t J = 1; J <= JSYMB; ++J) L.KACC(J, L.JACC) = KB(J);
    L.KACC(11, L.JACC) = IACOM;
}

int32_t candidate_threshold(int32_t KMAX) { return (std::min(KMAX, 22400) * 7) / 10; }

int32_t collect_candidates(FSpan<const int32_t> KAAA, int32_t KX, int32_t KMIN, FSpan2<int32_t> K10) {
    int32_t held = 0;
    for (int32_t I = 2; I <= KX; ++I) {
        const int32_t score = KAAA(I);
        if (score <= KMIN) continue;
        // Behind every entry whose score is at least this one's.
        int32_t at = held + 1;
        for (int32_t j = 1; j <= held; ++j) {
            if (K10(1, j) < score) {
                at = j;
                break;
            }
        }
        if (at > kMaxCandidates) continue;  // does not beat the last of a full list
        const int32_t last = std::min(held, kMaxCandidates - 1);
        for (int32_t j = last; j >= at; --j) {
            K10(1, j + 1) = K10(1, j);
            K10(2, j + 1) = K10(2, j);
        }
        K10(1, at) = score;
        K10(2, at) = I;
        held = std::min(held + 1, kMaxCandidates);
    }
    return held;
}

void decode_combination(int32_t x, int32_t KEY, int32_t JSYMB, FSpan<const int32_t> KSY, FSpan<int32_t> KB) {
    for (int32_t I = 1; I <= JSYMB; ++I) {
        if (x / KSY(I) != 0) {
            KB(I) = KEY + 180;
            x -= KSY(I);
        } else {
            KB(I) = KEY;
        }
    }
}

int32_t SYMANA(const SignAnalysisInputs& in, int32_t KEY, FSpan<int32_t> KB, FSpan<int32_t> KAAA,
               FSpan<const int32_t> KSY, FSpan2<int32_t> KB10, LetterStatistics& letters) {
    const DiftaRecord& DIFTA = in.DIFTA;
    const int32_t JSYMB = in.DIFTB.JSYMB;
    const int32_t IPSQ = DIFTA.IPSQ;
    if (JSYMB < 1 || JSYMB > kMaxSignSymbols) {
        throw InternalError("SYMANA: number of symbols " + std::to_string(JSYMB) + " outside 1..10");
    }

    // Set up: no solution yet; one solution wanted, or a series of up to 25.
    FArray<int32_t, 2, kMaxCandidates> K10;
    for (int32_t j = 1; j <= KB10.cols(); ++j)
        for (int32_t i = 1; i <= KB10.rows(); ++i) KB10(i, j) = 0;
    const int32_t K5 = IPSQ == 1 ? kMaxSolutions : 1;
    int32_t KBMAXX = 0;
    const int32_t KX = (1 << JSYMB) + 1;

    add_symbol_evidence(JSYMB, KB, KAAA, KSY);
    if (!normalise_weights(KAAA, KX)) {
        // Every combination would tie at 0: the relations say nothing about the symbols, so no
        // solution is stored and the caller leaves the symbols without a value.
        report_no_relations();
        return KBMAXX;
    }
    SYMAN(KAAA);

    // The best combination; among equal scores the larger bit mask wins.
    int32_t KMAX = kBelowAnyScore;
    int32_t KADR = 0;
    for (int32_t J = 2; J <= KX; ++J) {
        if (KAAA(J) >= KMAX) {
            KMAX = KAAA(J);
            KADR = J;
        }
    }
    int32_t candidates = 1;
    if (IPSQ == 0) {
        K10(1, 1) = KMAX;
        K10(2, 1) = KADR;
    } else {
        candidates = collect_candidates(KAAA, KX, candidate_threshold(KMAX), K10);
    }

    for (int32_t J = 1; J <= candidates; ++J) {
        // CONS1 of the candidate in tenths of a percent: its score over the 32000 that the
        // normalised relation weights sum to.
        const int32_t MAXR = cons1_code(K10(1, J));
        decode_combination(K10(2, J) - 2, KEY, JSYMB, KSY, KB);
        if (IPSQ != 0) {
            int32_t JLINK = -J;
            PHCOM1(in, KB, JLINK, letters);
            if (JLINK != J) continue;  // equal to a solution stored before it
        }
        KBMAXX += 1;
        for (int32_t i = 1; i <= kMaxSymbols; ++i) KB10(i, KBMAXX) = KB(i);
        KB10(11, KBMAXX) = J;
        KB10(kCons1Row, KBMAXX) = MAXR;
        if (KBMAXX == K5) return KBMAXX;
    }
    return KBMAXX;
}

}  // namespace tormex

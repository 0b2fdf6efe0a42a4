#include "phase_expansion/sign_analysis.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/symbolic_store.hpp"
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

}  // namespace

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

void SYMANA(int32_t KEY, FSpan<int32_t> KB, FSpan<int32_t> KAAA, FSpan<const int32_t> KSY, FSpan2<int32_t> KB10,
            int32_t& KBMAXX) {
    const int32_t JSYMB = DIFTB.JSYMB;
    if (DIFTA.IPSQ != 0) {
        // The series of candidate solutions of a small partial structure needs the comparison of
        // solutions by letter shares, which this build does not have.
        throw InternalError("SYMANA: the candidate series of a small partial structure (IPSQ " +
                            std::to_string(DIFTA.IPSQ) + ") is not available");
    }
    if (JSYMB < 1 || JSYMB > kMaxSignSymbols) {
        throw InternalError("SYMANA: number of symbols " + std::to_string(JSYMB) + " outside 1..10");
    }

    // Set up: no solution yet, one solution wanted.
    FArray<int32_t, 2, kMaxCandidates> K10;
    for (int32_t j = 1; j <= KB10.cols(); ++j)
        for (int32_t i = 1; i <= KB10.rows(); ++i) KB10(i, j) = 0;
    const int32_t K5 = 1;
    KBMAXX = 0;
    const int32_t KX = (1 << JSYMB) + 1;

    add_symbol_evidence(JSYMB, KB, KAAA, KSY);
    if (!normalise_weights(KAAA, KX)) {
        // Every combination would tie at 0: the relations say nothing about the symbols, so no
        // solution is stored and the caller leaves the symbols without a value.
        report_no_relations();
        return;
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
    K10(1, 1) = KMAX;
    K10(2, 1) = KADR;
    const int32_t candidates = 1;

    for (int32_t J = 1; J <= candidates; ++J) {
        const int32_t MAXR = K10(1, J) * 100 / 3200;
        decode_combination(K10(2, J) - 2, KEY, JSYMB, KSY, KB);
        KBMAXX += 1;
        for (int32_t i = 1; i <= kMaxSymbols; ++i) KB10(i, KBMAXX) = KB(i);
        KB10(11, KBMAXX) = J;
        KB10(12, KBMAXX) = MAXR;
        if (KBMAXX == K5) return;
    }
}

}  // namespace tormex

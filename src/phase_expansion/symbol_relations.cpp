/*
 * Turns the phase estimates chained to each reflection into one value in degrees per symbol. The
 * scan walks the reflection table, compares estimates with a known phase or with each other, and
 * adds the weighted agreements to one shared SymbolRelationSums. The sign analyses then read those
 * sums: the symmetrical one first, then the antisymmetrical one, which reuses the same relation
 * table after it has been cleared and refilled. Their solution tables give the values directly, or
 * feed trial combinations ranked by figures of merit when IPSQ is not 0. The alpha scale FAK has
 * to be set before the scan, because the ratings depend on it.
 */
#include "phase_expansion/symbol_relations.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/phase_difference.hpp"
#include "phase_expansion/solution_parts.hpp"
#include "phase_expansion/sign_analysis.hpp"
#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/solution_combination.hpp"
#include "phase_expansion/symbol_codes.hpp"
#include "phase_expansion/symbol_value.hpp"
#include "phase_expansion/symbolic_evaluation.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

int32_t sign_of(int32_t v) { return v < 0 ? -1 : 1; }

// The letters of a code: a, b the symbol numbers (b = 0 for one letter) and the bit mask of the set.
struct Letters {
    int32_t a = 0;
    int32_t b = 0;
    int32_t mask = 0;
    int32_t L1 = 0;  // signed letters as the code holds them
    int32_t L2 = 0;
};

// Masks are sums of the KSY bits, so with three symbols (bits 4, 2, 1) the code 43, B + A, gives a
// = 2, b = 1 and mask 6. For a doubled letter the sum is twice one bit and no longer names that
// symbol, which is why the callers test for equal letters before using the mask.
Letters letters_of(int32_t code, const SymbolRelationSums& s) {
    FArray<int32_t, 4> LET = {0, 0, 0, 0};
    DECOL2(code, LET);
    Letters l;
    l.L1 = LET(1);
    l.L2 = LET(2);
    l.a = std::abs(l.L1);
    l.b = std::abs(l.L2);
    l.mask = s.KSY(l.a) + (l.b > 0 ? s.KSY(l.b) : 0);
    return l;
}

// W(m), the relation sum of the symbol set with bit mask m.
int32_t& W(SymbolRelationSums& s, int32_t m) { return s.KAAA(2 + m); }

// The store entry at base e.
StoreEntryOf<const StoreTable> estimate_at(const DiftbRecord& DIFTB, int32_t e) { return store_entry(DIFTB, e); }

// Every estimate of a starting-set reflection against its known phase PHI.
void compare_with_known_phase(const DiftaRecord& DIFTA, const DiftbRecord& DIFTB, int32_t PHI, int32_t head,
                              SymbolRelationSums& s) {
    const int32_t IDC = DIFTA.IDC;
    int32_t e = head;
    while (true) {
        const float r = ALPS(DIFTB, e) * 0.25f;
        // An estimate with a negative rating is passed over, but the walk along the chain still
        // goes on to the next entry.
        if (r >= 0.0f) {
            int32_t dif = 0, adif = 0;
            PHDIF(PHI, estimate_at(DIFTB, e).phase(), dif, adif);
            // Agreement counts positive and disagreement negative, with nothing at 90 degrees: r =
            // 2 and adif = 30 give 120, while adif = 150 gives -120.
            int32_t v = INT(r * static_cast<float>(90 - adif));
            const int32_t c = estimate_at(DIFTB, e).code();
            if (std::abs(c) <= kMaxSymbols) {
                const int32_t a = std::abs(c);
                s.IXI(a) += v;
                int32_t t = std::min(adif, 180 - adif);  // distance from 0 or 180
                // Differences under 5 degrees from 0 or 180 say too little about +90 against -90
                // to be counted. With adif = 150, t is 30.
                if (t >= 5) {
                    t = dif < 0 ? -t : t;
                    const int32_t w = INT(static_cast<float>(t) * r);
                    // A negated letter turns the evidence round: what speaks for -A at +90 speaks
                    // for A at -90.
                    s.IXXI(a) += sign_of(c) * w;
                }
            } else {
                const Letters l = letters_of(c, s);
                // A doubled letter is left out because 2A is the same phase for A = 0 and A = 180,
                // and likewise for +90 and -90, so it cannot decide either question.
                if (l.L1 != l.L2) {
                    W(s, l.mask) += v;
                    if (IDC != 4) {
                        // For symbols at +90 or -90, a sum A + B near 0 means opposite signs,
                        // whereas A - B near 0 means equal ones. KBB is positive for equal
                        // symbols, so like-signed letters need the reversal: B + A with v = 60
                        // takes 60 from KBB(21).
                        if (l.L1 * l.L2 > 0) v = -v;
                        s.KBB(10 * l.a + l.b) += v;
                    }
                }
            }
        }
        int32_t next = 0;
        if (IITAB5(DIFTB, e, next) == 0) break;
        e = next;
    }
}

// Every pair of estimates of one chain (the second after the first in chain order), and the
// own-phase test of a one-letter first estimate. Record words: W2 = 100 E1 W1, W3 the phase the
// partial structure gives the reflection.
void compare_pairs(const DiftaRecord& DIFTA, const DiftbRecord& DIFTB, int32_t W2, int32_t W3, int32_t head,
                   SymbolRelationSums& s) {
    const int32_t IDC = DIFTA.IDC;
    // A symbol's own entry carries a marker where other entries have a cosine sum, so its rating
    // is derived from FAK alone and its phase is taken from W3.
    const int32_t own_rating = INT(DIFTB.FAK * 32767.0f);
    int32_t e1 = head;
    int32_t after_e1 = 0;
    // The last entry of a chain is never the first of a pair.
    while (IITAB5(DIFTB, e1, after_e1) != 0) {
        const auto first = estimate_at(DIFTB, e1);
        const int32_t code1 = first.code();
        const bool own = first.is_symbols_own();
        const int32_t R1 = own ? own_rating : INT(ALPS(DIFTB, e1));
        const int32_t P1 = own ? W3 : first.phase();
        const Letters l1 = letters_of(code1, s);
        // With IDC 1 only the antisymmetrical analysis runs, and it is fed by pairs of one-letter
        // estimates, so a two-letter first estimate could add nothing there.
        const bool usable = (own || R1 > 0) && l1.a != l1.b && !(IDC == 1 && l1.b > 0);
        if (usable) {
            if (l1.b == 0) {
                // Own-phase test: the estimate against the partial structure's phase.
                int32_t dif = 0, adif = 0;
                PHDIF(W3, P1, dif, adif);
                int32_t t = std::min(adif, 180 - adif);
                const float Q = static_cast<float>(W2);
                // The lower limit on Q also keeps zero and negative W2 away from the square root.
                // An own entry compares W3 with itself and so adds nothing here.
                if (t >= 5 && Q >= 2.5f) {
                    t = dif < 0 ? -t : t;
                    const int64_t tr = static_cast<int64_t>(t) * R1;
                    // Example: Q = 225, t = 40 and R1 = 50 give 15 * 2000 / 100 = 300.
                    t = INT(std::sqrt(Q) * static_cast<float>(tr) / 100.0f);
                    s.IXXI(l1.a) += sign_of(code1) * t;
                }
            }
            int32_t e2 = after_e1;
            while (true) {
                // R2 is the rating of the pair, not of the second estimate alone; a pair whose
                // joint rating is not positive is ignored.
                const int32_t R2 = IALP(R1, INT(ALPS(DIFTB, e2)));
                if (R2 > 0) {
                    const auto second = estimate_at(DIFTB, e2);
                    const int32_t code2 = second.code();
                    const int32_t P2 = second.phase();
                    const Letters l2 = letters_of(code2, s);
                    const bool both_two = l1.b > 0 && l2.b > 0;
                    // Two two-letter estimates could involve four symbols and are not used.
                    // Opposite codes such as A and -A would leave only 2A, which says nothing
                    // about the sign of A.
                    if (!both_two && l2.a != l2.b && code1 + code2 != 0) {
                        int32_t dif = 0, adif = 0;
                        PHDIF(P1, P2, dif, adif);
                        int32_t v = (90 - adif) * R2;
                        int32_t m = l1.mask + l2.mask;
                        if (l1.b > 0 || l2.b > 0) {
                            // A relation of three symbols; a letter the two estimates share cancels.
                            s.IC123 += 1;
                            // Bits are added, so a shared letter is counted twice and both have to
                            // come off. With bits 4, 2, 1, the estimates A (4) and B + A (6) sum
                            // to 10, and taking off 8 leaves 2, the mask of B alone.
                            if (l2.b > 0 && (l1.a == l2.a || l1.a == l2.b)) m -= 2 * s.KSY(l1.a);
                            if (l1.b > 0 && (l2.a == l1.a || l2.a == l1.b)) m -= 2 * s.KSY(l2.a);
                        }
                        W(s, m) += v;
                        if (IDC != 4 && l1.b == 0 && l2.b == 0) {
                            // Both estimates describe the same reflection, so matching phases make
                            // the two letters equal if their signs agree and opposite if they
                            // differ. Codes 1 and -2 with adif = 20 and R2 = 3 give v = 210, and
                            // KBB(12) falls by 210.
                            if (code1 * code2 < 0) v = -v;
                            s.KBB(10 * l1.a + l2.a) += v;
                        }
                    }
                }
                int32_t next = 0;
                if (IITAB5(DIFTB, e2, next) == 0) break;
                e2 = next;
            }
        }
        // The loop condition has already fetched the successor, so the outer walk moves on even
        // when this estimate was unusable.
        e1 = after_e1;
    }
}

// Both solution tables cleared (375 words each).
void clear_solution_tables(DiftbRecord& DIFTB) {
    for (int32_t j = 1; j <= kMaxSolutions; ++j) {
        for (int32_t i = 1; i <= 15; ++i) {
            DIFTB.KB10X(i, j) = 0;
            DIFTB.KB10XX(i, j) = 0;
        }
    }
}

void both_listings(const std::string& line) {
    listing(line);
    aux(line);
}

}  // namespace

void scan_symbol_relations(const DiftaRecord& DIFTA, const DiftbRecord& DIFTB, int32_t JSYMB, SymbolRelationSums& s) {
    s.KSY = {};
    s.KAAA = {};
    s.KBB = {};
    s.IXI = {};
    s.IXXI = {};
    s.IC123 = 0;
    s.KAAA(1) = JSYMB;
    // Each symbol gets its own bit, the first symbol the highest: three symbols give KMAX = 8 and
    // bits 4, 2, 1, so masks run from 0 to 7.
    s.KMAX = 1 << JSYMB;
    if (JSYMB >= 1) s.KSY(1) = s.KMAX / 2;
    for (int32_t I = 2; I <= JSYMB; ++I) s.KSY(I) = s.KSY(I - 1) / 2;

    const DiftaRecord& D = DIFTA;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const auto row = symbolic_row(D, K);
        const int32_t n = row.chain_head();
        if (n == 0) continue;
        // The record holds an entry number, not a base; append_own_entry stores it as ISTO5 /
        // INCA5, and the product undoes that division.
        const int32_t head = n * DIFTB.INCA5;
        const int32_t W2 = row.weighted_e();
        // An enantiomorph problem uses restricted reflections outside the basic set only with the
        // restriction codes 4 to 8.
        if (D.IDC == 1 && !row.has_fixed_phase() && row.carries_restriction_code() && !row.restriction_code_in(4, 8)) {
            continue;
        }
        if (row.in_starting_set()) {
            compare_with_known_phase(DIFTA, DIFTB, row.phase(), head, s);
        } else {
            compare_pairs(DIFTA, DIFTB, W2, row.phase(), head, s);
        }
    }
}

// The inputs are raised to 1 before multiplying so that an empty analysis does not wipe out the
// other: 0 and 4 give 4, while 6 and 5 give 30, cut to 25.
int32_t solution_count(int32_t KBMAX1, int32_t KBMAX2) {
    return std::min(std::max(KBMAX1, 1) * std::max(KBMAX2, 1), kMaxSolutions);
}

void symrel_steps(FSpan2<int32_t> ISOL, const SymrelCalls& calls, SolutionTables parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    WR24();
    DiftbRecord& B = parts.DIFTB;
    const int32_t IDC = DIFTA.IDC;
    const int32_t IPSQ = DIFTA.IPSQ;
    const int32_t JSYMB = B.JSYMB;
    // Checked before the sums are built, since JSYMB sizes the shifts and indexes arrays of ten
    // elements.
    if (IDC < 1 || IDC > 4 || JSYMB < 1 || JSYMB > kMaxSymbols) {
        throw InternalError("SYMREL: IDC " + std::to_string(IDC) + " or number of symbols " +
                            std::to_string(JSYMB) + " out of range");
    }

    both_listings("");
    both_listings(" Analysis of the symbolic phases  A, B, ....");
    B.FAK = 2.0f / parts.settings.E000R;
    // Has to come before the analyses: one that is skipped leaves its table at zero, and its first
    // column is still read as a solution below.
    clear_solution_tables(B);
    int32_t KBMAX1 = 0;
    int32_t KBMAX2 = 0;

    SymbolRelationSums s;
    scan_symbol_relations(parts.DIFTA, parts.DIFTB, JSYMB, s);
    LetterStatistics letters;
    const SignAnalysisInputs sign_inputs{parts.settings, parts.DIFTA, parts.DIFTB};

    if (IDC != 1) {
        aux(" " + edit_I(s.IC123, 5) + " 3-letter-relations used");
        KBMAX1 = SYMANA(sign_inputs, 0, s.IXI, s.KAAA, s.KSY, B.KB10X, letters);
        if (IPSQ == 0) both_listings(" ***** Origin fixed *****");
    }
    if (IDC != 4) {
        // The first analysis must be finished by now, as its relation sums are overwritten here.
        // KAAA(1), the symbol count, lies outside the masks and survives.
        for (int32_t m = 0; m <= s.KMAX - 1; ++m) W(s, m) = 0;
        // KBB keeps a pair under either order of its letters, so KBB(12) and KBB(21) are both
        // folded into the one mask of that pair.
        for (int32_t I = 1; I <= JSYMB; ++I)
            for (int32_t J = 1; J <= JSYMB; ++J)
                if (J != I) W(s, s.KSY(I) + s.KSY(J)) += s.KBB(10 * I + J);
        KBMAX2 = SYMANA(sign_inputs, 90, s.IXXI, s.KAAA, s.KSY, B.KB10XX, letters);
    }

    if (IPSQ == 0) {
        // An analysis that found no relation weight leaves the symbols without a value: half of a
        // value would be a guess.
        const bool valued = (IDC == 1 || KBMAX1 > 0) && (IDC == 4 || KBMAX2 > 0);
        for (int32_t J = 1; J <= JSYMB; ++J) {
            ISOL(J, 1) = valued ? symbol_value(IDC, B.KB10X(J, 1), B.KB10XX(J, 1)) : kNoSymbolValue;
        }
        both_listings(" Results of the symbolic addition method for the symbolic phases:");
    } else {
        // The candidates are tried and the figures of merit choose among those accepted.
        B.KBMAX = solution_count(KBMAX1, KBMAX2);
        // SOLCOM gets counts of at least 1, so an analysis without a result takes part through its
        // zero column. The figures are opened before the trials and the choice is made after them.
        KBMAX1 = std::max(KBMAX1, 1);
        KBMAX2 = std::max(KBMAX2, 1);
        calls.open_figures(B.KBMAX, DIFTA.E1100, DIFTA.MR, parts.figures());
        calls.SOLCOM(KBMAX1, KBMAX2, B.KB10X, B.KB10XX, IDC, JSYMB, parts);
        // A choice below 1 falls back to column 1, which keeps the index into KB10X valid.
        const int32_t ILINK = std::max(calls.choose_solution(parts.figures()), 1);
        ISOL(1, 2) = ILINK;
        // KB10X is read only after SOLCOM, which has by then put the accepted combinations into
        // its columns.
        for (int32_t J = 1; J <= JSYMB; ++J) ISOL(J, 1) = B.KB10X(J, ILINK);
        both_listings(" Results of the PSI0 and negative quartet FOMs for the symbolic phases:");
    }

    std::string line = edit_X(3);
    for (int32_t J = 1; J <= JSYMB; ++J) {
        const std::string value = ISOL(J, 1) == kNoSymbolValue ? std::string("  ?") : edit_I(ISOL(J, 1), 3);
        line += std::string(1, KLADC.CHAR(J)) + "=" + value + edit_X(2);
    }
    both_listings(line);
}

// Passing the calls as a table lets symrel_steps run with substitutes for the figures of merit and
// the trials.
SymrelCalls symrel_calls() { return SymrelCalls{&open_figures_of_merit, &SOLCOM, &choose_solution}; }

void SYMREL(FSpan2<int32_t> ISOL, SolutionTables parts) { symrel_steps(ISOL, symrel_calls(), parts); }

}  // namespace tormex

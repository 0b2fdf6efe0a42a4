// The two evaluation stages of the figures of merit: PSI0 (triplets E(K) E(H-K) summed over the
// strongest K of the table for each weakest reflection H, which should nearly cancel for right
// phases) and the negative quartets (quartets whose three cross terms are weakest reflections,
// whose invariant should lie near 180 degrees).
//
// Every solution occupies one slot of DAFOPC.ITAB25 with its rows in the order of slot 1, and ITAD
// maps a reflection number to its row. A row of a later slot that holds another reflection than
// the same row of slot 1 (IREFN differs) does not belong to the relation: such a slot leaves out
// every relation that uses that row, and psi0_stage counts the rows in one listing line.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/partner_lookup.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/solution_ranking.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

using Triple = FArray<int32_t, 3>;

// Floor of the normalised negative-quartet figures: a perfect solution keeps a positive figure, so
// the ratios to the minimum give it 1 and the others a positive share.
constexpr float kQuartetFloor = 0.0001f;

// The shift in degrees of a phase-shift code; code 0 (an odd multiple of 30 degrees) adds none.
int32_t shift_degrees(int32_t code) { return code >= 1 ? SINCOS.phase_shift(code) : 0; }

// E value of row r in slot j, without the mark of a strongest reflection.
float e_value(const DafopcRecord& T, int32_t r, int32_t j) {
    return fom_value(std::abs(T.ITAB25(kFomE, r, j)));
}

// Row r of slot j holds the reflection that row r of slot 1 holds.
bool aligned(const DafopcRecord& T, int32_t r, int32_t j) { return T.IREFN(r, j) == T.IREFN(r, 1); }

// The row of slot 1 holding the reflection at a look-up address (-1 when absent): 0 when none.
int32_t row_of_address(const DafopcRecord& T, int32_t address) {
    if (address > kFomReflections) return 0;
    return T.itad(address);
}

// Signed phase shift of a look-up result: the sign of the shift code and IDEG of its class.
struct PartnerPhase {
    int32_t sign = 1;
    int32_t shift = 0;
};
PartnerPhase partner_phase(int32_t code) {
    return {code < 0 ? -1 : 1, shift_degrees(std::abs(code))};
}

std::string triple_edit(const Triple& H, int w) { return edit_I(H(1), w) + edit_I(H(2), w) + edit_I(H(3), w); }

// Rows 1..IREF of slots 2..IBEST that hold another reflection than slot 1's row.
int32_t unaligned_rows(const DafopcRecord& T, const DafomsState& S) {
    int32_t n = 0;
    for (int32_t j = 2; j <= S.IBEST; ++j) {
        for (int32_t r = 1; r <= S.IREF; ++r) {
            if (!aligned(T, r, j)) ++n;
        }
    }
    return n;
}

// The symmetry equivalents of one strongest reflection: NEQ of them and their Friedel opposites
// in KLAD (columns 1..2 NEQ), with the phase shift in degrees of each in s (the opposites' negated).
struct RowEquivalents {
    KladRecord klad;
    int32_t NEQ = 0;
    FArray<int32_t, kMaxEquivalents> s;
};

// PSI0 generation for one strongest row IJ of slot 1 with its equivalents: adds the triplets of
// every weakest reflection into WEAKR and gives the number of relations found.
int32_t psi0_row(const DiftaRecord& DIFTA, DafopcRecord& T, const DafomsState& S, int32_t IJ, const RowEquivalents& eq) {
    const KladRecord& klad = eq.klad;
    const int32_t NEQ = eq.NEQ;
    const FArray<int32_t, kMaxEquivalents>& s = eq.s;
    int32_t NREL = 0;
    for (int32_t i = 1; i <= S.N100; ++i) {
        const Triple H = {T.IWEAK(1, i), T.IWEAK(2, i), T.IWEAK(3, i)};
        int32_t hits = 0;
        for (int32_t j = 1; j <= S.IBEST; ++j) {
            for (int32_t k = 1; k <= 4; ++k) T.DIF(k, j) = 0.0f;
        }
        for (int32_t m = 1; m <= 2 * NEQ; ++m) {
            const int32_t sigma = m <= NEQ ? 1 : -1;
            int32_t a = -1;
            int32_t c = 0;
            GENERP(DIFTA, H, klad.ICODE.col(m), a, c);
            const int32_t r = row_of_address(T, a);
            // A missing partner ends only this equivalent: the others of K may still close a triplet.
            if (r == 0) continue;
            ++hits;
            const PartnerPhase tau = partner_phase(c);
            for (int32_t j = 1; j <= S.IBEST; ++j) {
                if (!aligned(T, IJ, j) || !aligned(T, r, j)) continue;
                // s(m) already carries the sign of the opposites: the phase of -K' is -(phi + s).
                const int32_t phi1 = sigma * T.ITAB25(kFomPhase, IJ, j) + s(m);
                const int32_t phi2 = tau.sign * (T.ITAB25(kFomPhase, r, j) + tau.shift);
                const int32_t phi = phase_in_table_range(phi1 + phi2);
                const float e = e_value(T, IJ, j) * e_value(T, r, j);
                const float ec = e * SINCOS.cosine(phi);
                T.DIF(1, j) += ec;
                if (S.IICENT == 1) {
                    const float es = e * SINCOS.sine(phi);
                    T.DIF(2, j) += es;
                    T.DIF(3, j) += std::sqrt(es * es + ec * ec);
                    T.DIF(4, j) += es * es + ec * ec;
                } else {
                    T.DIF(3, j) += std::fabs(ec);
                    T.DIF(4, j) += ec * ec;
                }
            }
        }
        if (hits > 0) {
            T.KARR(i) += hits;
            NREL += hits;
            for (int32_t j = 1; j <= S.IBEST; ++j) {
                for (int32_t k = 1; k <= 3; ++k) T.WEAKR(k, i, j) += T.DIF(k, j);
                T.WEAKR(4, i, j) += std::sqrt(T.DIF(4, j));
            }
        }
    }
    return NREL;
}

// One quartet term: the row of slot 1 and the signed shift of the looked-up triple, or row 0.
struct QuartetTerm {
    int32_t row = 0;
    PartnerPhase phase;
};
QuartetTerm quartet_term(const DiftaRecord& DIFTA, const DafopcRecord& T, const Triple& H) {
    int32_t code = 0;
    int32_t a = -1;
    GENERQ(DIFTA, H, code, a);
    QuartetTerm q;
    q.row = row_of_address(T, a);
    if (q.row != 0) q.phase = partner_phase(code);
    return q;
}

// Adds the quartet of the four terms (H, K, L, -(H+K+L)) into QEST of every slot.
void add_quartet(DafopcRecord& T, const DafomsState& S, const QuartetTerm (&term)[4]) {
    for (int32_t j = 1; j <= S.IBEST; ++j) {
        bool usable = true;
        for (const QuartetTerm& q : term) usable = usable && aligned(T, q.row, j);
        if (!usable) continue;
        float E4 = 1.0f;
        int32_t sum = 0;
        for (const QuartetTerm& q : term) {
            E4 *= fom_value(T.ITAB25(kFomE, q.row, j));
            sum += q.phase.sign * (T.ITAB25(kFomPhase, q.row, j) + q.phase.shift);
        }
        const int32_t phi4 = phase_in_table_range(sum);
        const float c = SINCOS.cosine(phi4);
        const float sn = SINCOS.sine(phi4);
        E4 = std::sqrt((E4 * sn) * (E4 * sn) + (E4 * c) * (E4 * c));
        T.QEST(1, j) += E4 * c;
        T.QEST(2, j) += E4;
        T.QEST(3, j) += E4 * static_cast<float>(std::abs(180 - phi4));
    }
}

// Parity code the third weakest reflection (K+L) must have: the cross terms H+K and H+L differ
// from K+L by 2H, so its parity bits are those of H+K and H+L combined by exclusive or.
int32_t expected_parity(int32_t g1, int32_t g2) { return g1 ^ g2; }

// PSI0 generation over the strongest rows of slot 1 (the marked ones, each unmarked as it is
// taken): the triplets of every weakest reflection in WEAKR and its hits in KARR; gives NREL.
int32_t generate_psi0_triplets(const DiftaRecord& DIFTA, const CrysaRecord& crystal, DafopcRecord& T, const DafomsState& S) {
    int32_t NREL = 0;
    for (int32_t i = 1; i <= kWeakest; ++i) {
        T.KARR(i) = 0;
        for (int32_t j = 1; j <= kFomSlots; ++j) {
            for (int32_t k = 1; k <= 4; ++k) T.WEAKR(k, i, j) = 0.0f;
        }
    }

    RowEquivalents eq;
    KladRecord& klad = eq.klad;
    FArray<int32_t, kMaxEquivalents>& s = eq.s;
    Triple last_tried = {0, 0, 0};
    for (int32_t IJ = 1; IJ <= S.IREF; ++IJ) {
        if (T.ITAB25(kFomE, IJ, 1) > 0) continue;
        T.ITAB25(kFomE, IJ, 1) = std::abs(T.ITAB25(kFomE, IJ, 1));
        if (NREL > kPsi0HitLimit) {
            aux(" PSI0 generation is stopped at refl. No." + edit_I(IJ, 3) + "  " + triple_edit(last_tried, 4));
            for (int32_t r = IJ; r <= S.IREF; ++r) T.ITAB25(kFomE, r, 1) = std::abs(T.ITAB25(kFomE, r, 1));
            break;
        }
        Triple K;
        XUNPAK(DIFTA, T.ITAB25(kFomPackedIndex, IJ, 1), K);
        int32_t NEQ = 2;  // with the Friedel opposites
        SYMEQ(DIFTA, SymmetryOperators{crystal, S.NNSYMM}, K, NEQ, klad);
        if (NEQ != S.NNSYMM) continue;
        eq.NEQ = NEQ;
        for (int32_t n = 1; n <= NEQ; ++n) {
            s(n) = shift_degrees(klad.ISHIFT(n));
            s(NEQ + n) = -s(n);
        }
        NREL += psi0_row(DIFTA, T, S, IJ, eq);
        const int32_t last = 2 * NEQ;
        last_tried = {klad.ICODE(1, last), klad.ICODE(2, last), klad.ICODE(3, last)};
    }
    return NREL;
}

// The listing line of the relations, then the sums of the weakest reflections with enough hits
// into DIF of every slot: `total` hits over `used` reflections.
void psi0_sums(DafopcRecord& T, const DafomsState& S, int32_t NREL, int32_t& total, int32_t& used) {
    const std::string took_part =
        " The " + edit_I(S.N100, 3) + " weakest reflections take part in" + edit_I(NREL, 5) + " triplet relationships.";
    listing(took_part);
    aux(took_part);

    total = 0;
    used = 0;
    for (int32_t j = 1; j <= kFomSlots; ++j) {
        for (int32_t k = 1; k <= 4; ++k) T.DIF(k, j) = 0.0001f;
    }
    for (int32_t i = 1; i <= S.N100; ++i) {
        if (T.KARR(i) < kPsi0MinHits) continue;
        ++used;
        total += T.KARR(i);
        for (int32_t j = 1; j <= S.IBEST; ++j) {
            T.WEAKR(1, i, j) = std::sqrt(T.WEAKR(1, i, j) * T.WEAKR(1, i, j) + T.WEAKR(2, i, j) * T.WEAKR(2, i, j));
            T.DIF(1, j) += T.WEAKR(1, i, j);
            T.DIF(2, j) += T.WEAKR(3, i, j);
            T.DIF(3, j) += T.WEAKR(4, i, j);
        }
    }
}

// The PSI0 figures of every slot from the sums, listed in ranked order, and the relative figure
// P1SOL of each.
void psi0_figures(DafopcRecord& T, const DafomsState& S, int32_t total, int32_t used) {
    const float mean = static_cast<float>(total) / static_cast<float>(used);
    aux("");
    aux(" PSIzero FOM for the " + edit_I(S.IBEST, 2) + " best solutions (with old solution numbers)");
    aux("    (for " + edit_I(used, 3) + " weak reflections and number of hits per reflection is " +
        edit_F(mean, 5, 1) + "):");
    aux("    PSIzero(1) = sum |sum(E(K) * E(H-K))| / sum(sum|E(K) * E(H-K)|)");
    aux("    PSIzero(2) = sum |sum(E(K) * E(H-K))| / sum(sum|E(K) * E(H-K)|**2)**1/2");
    aux(edit_X(20) + "PSI(1)" + edit_X(11) + "PSI(2)");

    // Over the weakest reflections H with enough hits, e(K) = E(K) E(H-K), phi = phi(K) + phi(H-K):
    //   PSI0(1) = sum_H |sum_K e(K) exp(i phi)| / sum_H sum_K |e(K)|
    //   PSI0(2) = sum_H |sum_K e(K) exp(i phi)| / sum_H sum_K (sum_eq |e(K)|^2)^(1/2)
    // the inner sum over the equivalents of each strongest K (a centrosymmetric treatment keeps the
    // cosine part only). Right phases make the weakest reflections nearly cancel: small is good.
    // The relative figure is P1SOL(j) = min PSI0(2) / PSI0(2)(j), 1 for the best solution.
    for (int32_t j = 1; j <= S.IBEST; ++j) {
        const float psi1 = T.DIF(1, j) / T.DIF(2, j);
        const float psi2 = T.DIF(1, j) / T.DIF(3, j);
        T.DIF(1, j) = psi1;
        T.DIF(2, j) = psi2;
        T.P1SOL(j) = psi1;
        T.P2SOL(j) = psi2;
    }
    int32_t n = S.IBEST;
    ORDTAB(T.P1SOL, T.IP1SOL, n);
    n = S.IBEST;
    ORDTAB(T.P2SOL, T.IP2SOL, n);
    const float P2MIN = T.P2SOL(1);
    for (int32_t j = 1; j <= S.IBEST; ++j) {
        aux(" " + edit_I(j, 2) + ". solution: " + edit_F(T.P1SOL(j), 9, 4) + " - " + edit_I(T.IP1SOL(j), 2) + "   " +
            edit_F(T.P2SOL(j), 9, 4) + " - " + edit_I(T.IP2SOL(j), 2) + "   ");
        T.P1SOL(j) = P2MIN / T.DIF(2, j);
    }
}

// Negative-quartet generation over the triples of weakest reflections whose cross terms close a
// quartet of table rows: the sums of every slot in QEST; gives the quartets found.
int32_t generate_negative_quartets(const DiftaRecord& DIFTA, const CrysaRecord& crystal, DafopcRecord& T, const DafomsState& S) {
    int32_t NEGQ = 0;
    for (int32_t j = 1; j <= kFomSlots; ++j) {
        for (int32_t k = 1; k <= 3; ++k) T.QEST(k, j) = 0.0f;
    }

    KladRecord first;
    KladRecord second;
    for (int32_t i1 = 1; i1 <= S.N100 - 2; ++i1) {
        if (NEGQ > kQuartetLimit) {
            aux("");
            aux(" Negative quartet generation is stopped at weak refl. No." + edit_I(i1, 3) + "  " +
                edit_I(T.IWEAK(1, i1), 4) + edit_I(T.IWEAK(2, i1), 4) + edit_I(T.IWEAK(3, i1), 4));
            break;
        }
        int32_t NEQ1 = 1;  // without the Friedel opposites
        SYMEQ(DIFTA, SymmetryOperators{crystal, S.NNSYMM}, T.IWEAK.col(i1).sub(1, 3), NEQ1, first);
        if (NEQ1 != S.NNSYMM) continue;
        for (int32_t n = 1; n <= NEQ1; ++n) {
            for (int32_t c = 1; c <= 3; ++c) T.ICODEH(c, n) = first.ICODE(c, n);
        }
        for (int32_t i2 = i1 + 1; i2 <= S.N100 - 1; ++i2) {
            int32_t NEQ2 = 1;
            SYMEQ(DIFTA, SymmetryOperators{crystal, S.NNSYMM}, T.IWEAK.col(i2).sub(1, 3), NEQ2, second);
            if (NEQ2 != S.NNSYMM) continue;
            const int32_t p = expected_parity(T.IWEAK(4, i1), T.IWEAK(4, i2));
            for (int32_t n2 = 1; n2 <= NEQ2; ++n2) {
                for (int32_t c = 1; c <= 3; ++c) T.IHPL(c) = second.ICODE(c, n2);
                for (int32_t i3 = i2 + 1; i3 <= S.N100; ++i3) {
                    if (!S.LAUEP && T.IWEAK(4, i3) != p) continue;
                    for (int32_t c = 1; c <= 3; ++c) T.IKPL(c) = T.IWEAK(c, i3);
                    for (int32_t n1 = 1; n1 <= NEQ1; ++n1) {
                        bool odd = false;
                        for (int32_t c = 1; c <= 3; ++c) {
                            T.IHPK(c) = T.ICODEH(c, n1);
                            T.IHML(c) = T.IHPK(c) - T.IKPL(c);
                            const int32_t twoL = T.IHPL(c) - T.IHML(c);
                            if (S.LAUEP && twoL % 2 != 0) odd = true;
                            T.IL(c) = twoL / 2;
                        }
                        if (odd) continue;
                        QuartetTerm term[4];  // H, K, L, -(H+K+L)
                        term[2] = quartet_term(DIFTA, T, T.IL);
                        if (term[2].row == 0) continue;
                        for (int32_t c = 1; c <= 3; ++c) T.IK(c) = T.IKPL(c) - T.IL(c);
                        term[1] = quartet_term(DIFTA, T, T.IK);
                        if (term[1].row == 0) continue;
                        for (int32_t c = 1; c <= 3; ++c) T.IH(c) = T.IHPL(c) - T.IL(c);
                        term[0] = quartet_term(DIFTA, T, T.IH);
                        if (term[0].row == 0) continue;
                        for (int32_t c = 1; c <= 3; ++c) T.IHKL(c) = -T.IHPL(c) - T.IK(c);
                        term[3] = quartet_term(DIFTA, T, T.IHKL);
                        if (term[3].row == 0) continue;
                        ++NEGQ;
                        add_quartet(T, S, term);
                    }
                }
            }
        }
    }
    return NEGQ;
}

// The negative-quartet figures of every slot from QEST, listed in ranked order, and the relative
// figure Q1SOL of each.
void negative_quartet_figures(DafopcRecord& T, const DafomsState& S, int32_t NEGQ) {
    const std::string took_part = " The " + edit_I(S.N100, 3) + " weakest reflections take part in";
    listing(took_part + edit_I(NEGQ, 5) + " negative quartets.");
    aux("");
    aux(took_part + edit_I(NEGQ, 4) + " negative quartets.");
    aux(" Negative quartet FOMs (with old solution numbers):");
    aux("  Hauptman: NQEST = sum (E4 * cos(PH4)) / sum E4    (here: NQEST + 1)");
    aux("  Schenk:   NQC   = sum (E4 * |180-PH4|)            (here: NQC / sum E4 * 180)");
    aux(edit_X(20) + "NQEST" + edit_X(11) + "NQC");

    // Over the negative quartets of a slot, E4 = |E(H) E(K) E(L) E(-(H+K+L))| and phi4 their phase
    // sum (0..360):
    //   NQEST = sum E4 cos(phi4) / sum E4 + 1        NQC = sum E4 |180 - phi4| / (180 sum E4)
    // both small when phi4 lies near 180, floored at kQuartetFloor. The relative figure is
    // Q1SOL(j) = (min NQC / NQC(j) + min NQEST / NQEST(j)) / 2.
    // A slot without any quartet weight (every term left out, or E values of 0) has no figure: it
    // is listed with the worst values, so that it sets neither minimum, and gets the fixed share.
    FArray<int32_t, kFomSlots> no_weight;
    for (int32_t j = 1; j <= S.IBEST; ++j) {
        no_weight(j) = T.QEST(2, j) > 0.0f ? 0 : 1;
        if (no_weight(j) != 0) {
            T.QEST(1, j) = 2.0f;
            T.QEST(2, j) = 1.0f;
        } else {
            T.QEST(1, j) = T.QEST(1, j) / T.QEST(2, j) + 1.0f;
            T.QEST(2, j) = T.QEST(3, j) / (T.QEST(2, j) * 180.0f);
            if (T.QEST(1, j) < kQuartetFloor) T.QEST(1, j) = kQuartetFloor;
            if (T.QEST(2, j) < kQuartetFloor) T.QEST(2, j) = kQuartetFloor;
        }
        T.Q1SOL(j) = T.QEST(1, j);
        T.Q2SOL(j) = T.QEST(2, j);
    }
    int32_t n = S.IBEST;
    ORDTAB(T.Q1SOL, T.IQ1SOL, n);
    n = S.IBEST;
    ORDTAB(T.Q2SOL, T.IQ2SOL, n);
    const float Q1MIN = T.Q1SOL(1);
    const float Q2MIN = T.Q2SOL(1);
    for (int32_t j = 1; j <= S.IBEST; ++j) {
        aux(edit_I(j, 3) + ". solution: " + edit_F(T.Q1SOL(j), 9, 4) + " - " + edit_I(T.IQ1SOL(j), 2) + "   " +
            edit_F(T.Q2SOL(j), 9, 4) + " - " + edit_I(T.IQ2SOL(j), 2) + "   ");
        if (no_weight(j) != 0) {
            aux(" negative quartets: zero QUEST error");
            T.Q1SOL(j) = 0.1111f;
        } else {
            T.Q1SOL(j) = (Q2MIN / T.QEST(2, j) + Q1MIN / T.QEST(1, j)) / 2.0f;
        }
    }
}

}  // namespace

int32_t psi0_stage(const DiftaRecord& DIFTA, const CrysaRecord& crystal, DafopcRecord& T, DafomsState& S) {

    const int32_t unaligned = unaligned_rows(T, S);
    if (unaligned > 0) {
        listing(" Rows holding another reflection than solution 1 (not used):" + edit_I(unaligned, 5));
    }

    const int32_t NREL = generate_psi0_triplets(DIFTA, crystal, T, S);
    int32_t total = 0;
    int32_t used = 0;
    psi0_sums(T, S, NREL, total, used);

    if (total == 0) {
        aux("");
        aux(" Sory, PSIzero FOM not possible, there are not enough hits (10) per weak refl.");
        S.PSIZ = false;
        return 0;
    }

    psi0_figures(T, S, total, used);
    return NREL;
}

int32_t negative_quartet_stage(const DiftaRecord& DIFTA, const CrysaRecord& crystal, DafopcRecord& T, const DafomsState& S) {

    const int32_t NEGQ = generate_negative_quartets(DIFTA, crystal, T, S);

    if (NEGQ < kFewestQuartets) {
        aux("");
        aux(" Sorry, Negative Quartet FOM not possible, there are only " + edit_I(NEGQ, 1) + " hits ");
        return NEGQ;
    }

    negative_quartet_figures(T, S, NEGQ);
    return NEGQ;
}

}  // namespace tormex

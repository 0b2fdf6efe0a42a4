#include "utilities/ridorer_statistics.hpp"

#include <cmath>
#include <string>

#include "kernel/reflection_codes.hpp"
#include "kernel/statistics.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "utilities/invert_structure.hpp"
#include "utilities/ridorer.hpp"

namespace tormex {

namespace {

constexpr int32_t kGroups = 15;
constexpr int32_t kStatisticsBins = 100;
constexpr int32_t kBatch = 25;

std::string F(float v, int w, int d) { return edit_F(v, w, d); }
std::string I(int32_t v, int w) { return edit_I(v, w); }

// The batch plan of Table 517.4: relative sizes, their running sums, and the most pairs that 1..5
// batches serve.
constexpr FArray<int32_t, 5> MODA = {3, 5, 8, 12, 18};
constexpr FArray<int32_t, 5> MODB = {3, 8, 16, 28, 46};
constexpr FArray<int32_t, 5> MODC = {30, 50, 90, 150, 230};

const char* const kRowLabels[9] = {" 1: nr of pairs ", " 2: < |dFc| >   ", " 3: < S dFo >   ",
                                   " 4: sd(dFo) true", " 5: sd -inverted", " 6: < dFc.dFo > ",
                                   " 7: <|dFc.dFo|> ", " 8: B unweighted", " 9: B unweighted"};

// The rows of TABDFC (1..9) by group of |dFc| (1..15).
using GroupTable = FArray<float, 9, kGroups>;

// The two lines of one row of TABDFC: groups 15..8, then 7..1.
void tabdfc_row(const GroupTable& T, int32_t row, int d) {
    std::string a = kRowLabels[row - 1];
    for (int32_t g = 15; g >= 8; --g) a += F(T(row, g), 7, d);
    std::string b = edit_X(23);
    for (int32_t g = 7; g >= 1; --g) b += F(T(row, g), 7, d);
    aux(a);
    aux(b);
}

// The strongest-pairs result, with SRSEL, the sum of w dFc^2 over its pairs.
struct Strongest {
    int32_t MSEL = 0;
    float BSEL = 0.0f, SIGSEL = 0.0f, SRSEL = 0.0f;
};

// The pairs in 15 groups of increasing |dFc| of about MPAIR/15 pairs each, found through a
// histogram of |dFc| in 100 bins; T holds the rows of TABDFC per group.
struct DfcGroups {
    float scale = 0.0f;            // bins per unit of |dFc|
    FArray<int32_t, kStatisticsBins> IIDFC;  // pairs per bin while grouping, then the group of each bin
    GroupTable T;

    int32_t bin_of(float dfc) const {
        int32_t k = INT(scale * std::fabs(dfc)) + 1;
        return k > kStatisticsBins ? kStatisticsBins : k;
    }
};

// The histogram of |dFc| and its bins joined into groups: rows 1 (pairs) and 2 (<|dFc|>).
void group_pairs_by_dfc(const RidorrRecord& rr, DfcGroups& G) {
    G.scale = 99.999f / rr.DFCMAX;
    FArray<float, kStatisticsBins> XXDFC;
    for (int32_t i = 1; i <= rr.MPAIR; ++i) {
        const int32_t k = G.bin_of(rr.PAIRS(3, i));
        G.IIDFC(k) += 1;
        XXDFC(k) += std::fabs(rr.PAIRS(3, i));
    }
    int32_t NXTOT = rr.MPAIR / kGroups;
    int32_t g = 1, n = 0, NXSUM = 0;
    float s = 0.0f;
    for (int32_t k = 1; k <= kStatisticsBins; ++k) {
        n += G.IIDFC(k);
        s += XXDFC(k);
        G.IIDFC(k) = g;
        if (k == kStatisticsBins || n >= NXTOT) {
            G.T(1, g) = static_cast<float>(n);
            G.T(2, g) = n > 0 ? s / static_cast<float>(n) : 0.0f;
            NXSUM += n;
            ++g;
            NXTOT = g < kGroups ? (rr.MPAIR - NXSUM) / (16 - g) : rr.MPAIR + 1;
            n = 0;
            s = 0.0f;
        }
    }
}

// The |Bt| cut-off: twice the mean |Bt| of the strongest 25 pairs, each first cut to twice their
// plain mean, so that one outlier cannot set it.
float bt_cutoff(const RidorrRecord& rr) {
    const int32_t m = rr.MPAIR < 25 ? rr.MPAIR : 25;
    float sum = 0.0f;
    for (int32_t i = 1; i <= m; ++i) sum += std::fabs(rr.PAIRS(1, i));
    const float BTMIN1 = 2.0f * sum / static_cast<float>(m);
    sum = 0.0f;
    for (int32_t i = 1; i <= m; ++i) sum += std::fabs(rr.PAIRS(1, i)) < BTMIN1 ? std::fabs(rr.PAIRS(1, i)) : BTMIN1;
    return 2.0f * sum / static_cast<float>(m);
}

// The notation of the listing, the cut-offs and the heading of Table 517.1.
void list_notation(float BTMIN) {
    listing("");
    listing(" Notation:");
    listing("   dFc = Fc(h) - Fc(-h) is the calulated Ridorer difference");
    listing("   dFo = Fo(h) - Fo(-h) is the observed value");
    listing("   w = 1/sig(dFo)**2 with sig from counting statistics");
    listing("   Bt  = w * |dFc*dFo| is the sorting key");
    listing("");
    listing("   B   = sum (w * dFc*dFo) / sum (Bt) ");
    listing("       is the weighted Ridorer coefficient,  where sum(-)");
    listing("       is the summation over the participating Ridorer pairs.");
    listing("");
    WR24();
    aux(" Values of abs(dFo) if > abs(dFc) + 3 sig(dFo) are cut off to this value ");
    aux(" Values of |BT|=|dFc*dFo|/sig(dFo)**2 >" + F(BTMIN, 7, 2) + " are cut off to this value");
    aux("");
    aux(" Table 517.1    Statistics of the first 50  Ridorer pairs");
    aux(edit_X(44) + "cut off values are marked x");
    aux("    H  K  L       <Fc>      dFc      dFo   sig(dFo)   dd/sig     BT");
}

// One row of Table 517.1; a cut dFo or a clipped Bt is marked x.
void list_pair_row(float code, float mean_fc2, float dFc, float dFo, char mark_o, float sig, float Bt, char mark_b) {
    FArray<float, 3> hkl;
    FArray<int32_t, 3> ihkl;
    HKLC1U(code, hkl);
    KERF2I(hkl, ihkl, 3);
    aux(" " + I(ihkl(1), 4) + I(ihkl(2), 3) + I(ihkl(3), 3) + edit_X(3) + F(std::sqrt(mean_fc2), 9, 4) +
        F(dFc, 9, 4) + F(dFo, 9, 4) + mark_o + F(sig, 8, 4) + F(dFo * dFc / sig, 10, 4) + F(Bt, 10, 4) + mark_b);
}

// The sums of the slope of dFo on dFc: of Bt and of w dFc^2.
struct SlopeSums {
    float SLOBT = 0.0f, SLOBN = 0.0f;
};

// The pass over the pair table: cuts |dFo| to |dFc| + 3 sig and clips |Bt| to BTMIN in the table,
// adds each pair to the sums of its group and of the slope and lists the first 50. A pair whose Bt
// vanishes ends the table there.
SlopeSums cut_and_sum_pairs(RidorrRecord& rr, DfcGroups& G, float BTMIN) {
    FSpan2<float> P = rr.PAIRS;
    GroupTable& T = G.T;
    const int32_t II = rr.MPAIR < 50 ? rr.MPAIR : 50;
    SlopeSums s;
    const int32_t mpair_in = rr.MPAIR;
    for (int32_t i = 1; i <= mpair_in; ++i) {
        float Bt = P(1, i);
        const float dFc = P(3, i);
        float dFo = P(4, i);
        const float sig2 = P(5, i);
        const float sig = std::sqrt(sig2);
        char mark_o = ' ', mark_b = ' ';
        const float top = std::fabs(dFc) + 3.0f * sig;
        if (std::fabs(dFo) > top) {
            dFo = dFo * top / std::fabs(dFo);
            P(4, i) = dFo;
            Bt = dFo * dFc / sig2;
            P(1, i) = Bt;
            mark_o = 'x';
        }
        if (std::fabs(Bt) < 1.0E-5f) {
            rr.MPAIR = i - 1;
            aux("");
            aux(" Number of pairs limited to" + I(rr.MPAIR, 5));
            break;
        }
        if (std::fabs(Bt) > BTMIN) {
            Bt = Bt * std::fabs(BTMIN / Bt);
            P(1, i) = Bt;
            mark_b = 'x';
        }
        const int32_t g = G.IIDFC(G.bin_of(dFc));
        if (dFc >= 0.0f) {
            T(3, g) += dFo;
            T(4, g) += (T(2, g) - dFo) * (T(2, g) - dFo);
            T(5, g) += (T(2, g) + dFo) * (T(2, g) + dFo);
        } else {
            T(3, g) -= dFo;
            T(4, g) += (T(2, g) + dFo) * (T(2, g) + dFo);
            T(5, g) += (T(2, g) - dFo) * (T(2, g) - dFo);
        }
        T(6, g) += dFo * dFc;
        T(7, g) += std::fabs(dFo) * std::fabs(dFc);
        s.SLOBT += Bt;
        s.SLOBN += dFc * dFc / sig2;
        if (i <= II) list_pair_row(P(2, i), P(6, i), dFc, dFo, mark_o, sig, Bt, mark_b);
    }
    return s;
}

// The slope B^ of dFo = B dFc over the pairs left and its standard uncertainty.
void list_slope(const RidorrRecord& rr, const SlopeSums& s) {
    const float SLOB = s.SLOBT / s.SLOBN;
    float SLOBST = 0.0f, SLOBSW = 0.0f, SLOBSN = 0.0f;
    for (int32_t i = 1; i <= rr.MPAIR; ++i) {
        const float w = 1.0f / rr.PAIRS(5, i);
        const float r = rr.PAIRS(4, i) - SLOB * rr.PAIRS(3, i);
        SLOBST += (w * r) * (w * r);
        SLOBSW += w;
        SLOBSN += w * rr.PAIRS(3, i);
    }
    // Pairs whose dFc are all equal leave the uncertainty without a divisor: it reads 0.
    const float den = s.SLOBN * SLOBSW - SLOBSN * SLOBSN;
    const float SLOBSD = den > 0.0f ? std::sqrt(SLOBST / den) : 0.0f;
    screen("");
    screen(" The slope of the function dFo = B * dFc is B^ =" + F(SLOB, 6, 3) + "(" + F(SLOBSD, 5, 3) + ")");
    screen("    [ For error free data, B^ = +1 or -1 ]");
    put_line(unit::kLis3, " Slope (dFo=B*dFc) B=" + F(SLOB, 6, 3) + "(" + F(SLOBSD, 5, 3) + ")");
    WR24();
}

// The group sums into means (rows 3, 6, 7), r.m.s. deviations (4, 5) and the unweighted B (8).
void group_means(GroupTable& T) {
    for (int32_t g = 1; g <= kGroups; ++g) {
        const float n = T(1, g);
        if (n < 0.1f) continue;
        T(3, g) /= n;
        T(6, g) /= n;
        T(7, g) /= n;
        T(4, g) = std::sqrt(T(4, g) / n);
        T(5, g) = std::sqrt(T(5, g) / n);
        if (T(7, g) > 1.0E-5f) T(8, g) = T(6, g) / T(7, g);
    }
}

// Row 9, cumulative over the groups of largest |dFc| (15 down to 9): the pairs so far in columns
// 8..2 and the unweighted B so far in columns 15..9.
void cumulative_groups(GroupTable& T) {
    float M = 0.0f, TT = 0.0f, N = 0.0f;
    for (int32_t g = 15; g >= 9; --g) {
        if (T(1, g) < 0.1f) continue;
        M += T(1, g);
        T(9, g - 7) = M;
        TT += T(6, g);
        N += T(7, g);
        if (N >= 1.0E-5f) {
            T(9, g) = TT / N;
        } else if (g != 15) {
            T(9, g) = T(9, g + 1);
        }
    }
}

// Table TABDFC, rows 1 to 8, and the cumulative row 9.
void list_tabdfc(const GroupTable& T) {
    constexpr int kDecimals[8] = {0, 3, 3, 3, 3, 4, 4, 3};
    aux("");
    aux(" Table TABDFC  =  Statistics sorted on decreasing |dFc|");
    for (int32_t row = 1; row <= 8; ++row) {
        aux("");
        tabdfc_row(T, row, kDecimals[row - 1]);
    }
    listing("");
    listing(" cumulative results for decreasing |dFc| ");
    std::string a = " 9: nr of pairs ";
    for (int32_t c = 8; c >= 2; --c) a += F(T(9, c), 7, 0);
    std::string b = " 9: B unweighted";
    for (int32_t g = 15; g >= 9; --g) b += F(T(9, g), 7, 3);
    listing(a);
    listing(b);
}

// The unweighted B of the strongest groups: as many as give the largest cumulative B, and at least
// 100 pairs. Gives the weakest group of the set.
int32_t list_unweighted_b(const GroupTable& T) {
    float c = 0.0f, b = 0.0f;
    int32_t III = 15;
    for (int32_t g = 15; g >= 9; --g) {
        if (T(9, g) > b || c < 100.0f) {
            c = T(9, g - 7);
            b = T(9, g);
            III = g;
        }
    }
    const int32_t NBIJ9 = NINT(c);
    const float BIJ9 = b;
    listing(" For" + I(NBIJ9, 5) + " Ridorer pairs, the unweighted B =" + F(BIJ9, 6, 3));
    put_line(unit::kLis3, I(NBIJ9, 6) + " pairs,  unweighted B =" + F(BIJ9, 6, 3));
    WR24();
    return III;
}

// The <|dFc|>-weighted B of groups III..15; empty groups weigh nothing (and all empty give 0).
void list_dfc_weighted_b(const GroupTable& T, int32_t III) {
    float SW = 0.0f, SWB = 0.0f, count = 0.0f;
    for (int32_t g = III; g <= 15; ++g) {
        const float w = T(2, g) * T(1, g);
        SW += w;
        SWB += w * T(8, g);
        count += T(1, g);
    }
    const float BIJAV = SW > 0.0f ? SWB / SW : 0.0f;
    float SWD = 0.0f;
    for (int32_t g = III; g <= 15; ++g) {
        const float w = T(2, g) * T(1, g);
        SWD += w * (T(8, g) - BIJAV) * (T(8, g) - BIJAV);
    }
    const float BIJSD = SW > 0.0f ? std::sqrt(SWD / SW / 6.0f) : 0.0f;
    const int32_t ncount = NINT(count);
    listing("");
    listing(" For" + I(ncount, 5) + " pairs, the <|dFc|>-weighted B =" + F(BIJAV, 6, 3) + "(" + F(BIJSD, 5, 3) +
            ")");
    listing("");
    put_line(unit::kLis3, I(ncount, 6) + " pairs, the <|dFc|>-weighted B =" + F(BIJAV, 6, 3) + "(" + F(BIJSD, 5, 3) + ")");
    WR24();
}

// First stage: statistics of the pairs (Table 517.1, slope, TABDFC, unweighted coefficients).
// False when no pair with a calculated difference is left, so that there is no coefficient.
bool pair_statistics() {
    RidorrRecord& rr = RIDORR;
    aux("");
    aux(" SUBROUTINE RIDORX");
    aux("");
    aux(" Ridorer calculations");
    aux("");
    if (rr.MPAIR < 1 || !(rr.DFCMAX > 0.0f)) return false;

    DfcGroups G;
    group_pairs_by_dfc(rr, G);
    const float BTMIN = bt_cutoff(rr);
    list_notation(BTMIN);
    const SlopeSums s = cut_and_sum_pairs(rr, G, BTMIN);
    if (rr.MPAIR < 1) return false;
    list_slope(rr, s);
    group_means(G.T);
    cumulative_groups(G.T);
    list_tabdfc(G.T);
    const int32_t III = list_unweighted_b(G.T);
    list_dfc_weighted_b(G.T, III);
    return true;
}

// Table 517.2: statistics in batches of 25 (auxiliary listing).
void batch_statistics() {
    const RidorrRecord& rr = RIDORR;
    const int32_t MPAIR = rr.MPAIR;
    aux("");
    aux(" Table 517.2    Statistics for" + I(MPAIR, 5) + " pairs in batches of 25 ");
    aux("");
    aux("    dFc    average |Fc(h) - Fc(-h)|");
    aux("    dFo    average |Fo(h) - Fo(-h)|");
    aux("    dF0/s  average |Fo(h) - Fo(-h)| /sig(dFo)");
    aux("    dFc/F  average |dFc| / SQRT (sum dFc**2 / sum Fc**2) ");
    aux("    |Bt|   average |dFc * dFo| /sig(dFo)**2 ");
    aux("    %B+    percentage of positive values of Bt");
    aux("    Bt/s   average |Bt| /sig(dFo) ");
    aux("");
    aux("     ----------individual badges--------------------   ---cumulative--- ");
    aux("      dFc dFo  dFo/s dFc/F  |Bt|    %B+  Bt    Bt/s     %B+  Bt    Bt/s  ");
    float b_dfc = 0, b_dfo = 0, b_dfos = 0, b_dfc2 = 0, b_c6 = 0, b_abt = 0, b_pos = 0, b_bt = 0, b_bts = 0;
    float c_pos = 0, c_bt = 0, c_bts = 0;
    int32_t first = 1;
    for (int32_t i = 1; i <= MPAIR; ++i) {
        const float dFc = rr.PAIRS(3, i), dFo = rr.PAIRS(4, i), sig2 = rr.PAIRS(5, i);
        const float sig = std::sqrt(sig2);
        const float Bt = dFc * dFo / sig2;
        b_dfc += std::fabs(dFc);
        b_dfo += std::fabs(dFo);
        b_dfos += std::fabs(dFo) / sig;
        b_dfc2 += dFc * dFc;
        b_c6 += rr.PAIRS(6, i);
        b_abt += std::fabs(Bt);
        if (Bt > 0.0f) {
            b_pos += 1.0f;
            c_pos += 1.0f;
        }
        b_bt += Bt;
        b_bts += Bt / sig;
        c_bt += Bt;
        c_bts += Bt / sig;
        if (i % kBatch == 0 || i == MPAIR) {
            const float m = static_cast<float>(i - first + 1);
            const float ci = static_cast<float>(i);
            const float ratio = b_c6 > 0.0f ? std::sqrt(b_dfc2 / b_c6) : 0.0f;
            aux(I(i, 4) + F(b_dfc / m, 5, 2) + F(b_dfo / m, 5, 2) + F(b_dfos / m, 6, 2) + " " + F(ratio, 4, 3) +
                F(b_abt / m, 8, 3) + F(100.0f * b_pos / m, 7, 1) + F(b_bt / m, 6, 2) + F(b_bts / m, 6, 2) +
                F(100.0f * c_pos / ci, 7, 1) + F(c_bt / ci, 6, 2) + F(c_bts / ci, 6, 2));
            b_dfc = b_dfo = b_dfos = b_dfc2 = b_c6 = b_abt = b_pos = b_bt = b_bts = 0.0f;
            first = i + 1;
        }
    }
}

float limited(float ratio, float edge) {
    if (ratio > edge) return 999.99f;
    if (ratio < -edge) return -999.99f;
    return ratio;
}

// Table 517.3: coefficients in batches of 25 (listing; rows after 200 pairs in lis2 only).
void coefficients_in_batches(Strongest& best) {
    const RidorrRecord& rr = RIDORR;
    const int32_t MPAIR = rr.MPAIR;
    listing("");
    listing(" Calculation of RIDORER coefficients (B) and their probabilities (Prob)");
    listing("");
    listing(" Table 517.3    Ridorer results in batches of 25 pairs");
    listing("        -----cumulative-------------     ---individual-batches---");
    listing(" pairs     B   sig(B)  B/sig(B) Prob        B   sig(B)  B/sig(B)");
    listing("");
    float cSP = 0, cSQ = 0, cSR = 0, bSP = 0, bSQ = 0, bSR = 0;
    for (int32_t i = 1; i <= MPAIR; ++i) {
        const float Bt = rr.PAIRS(1, i);
        const float sr = rr.PAIRS(3, i) * rr.PAIRS(3, i) / rr.PAIRS(5, i);
        cSP += Bt;
        cSQ += std::fabs(Bt);
        cSR += sr;
        bSP += Bt;
        bSQ += std::fabs(Bt);
        bSR += sr;
        if (!(i % kBatch == 0 || i == MPAIR)) continue;
        RidorerCoefficient c = ridorer_coefficient(cSP, cSQ, cSR);
        if (c.SIG < 0.0001f) c.SIG = 0.0001f;
        const float cratio = c.B / c.SIG;
        const float P = ridorer_probability(cratio);
        RidorerCoefficient b = ridorer_coefficient(bSP, bSQ, bSR);
        if (b.SIG < 0.0001f) b.SIG = 0.0001f;
        const float bratio = b.B / b.SIG;
        bSP = bSQ = bSR = 0.0f;
        const std::string row = I(i, 5) + F(c.B, 8, 3) + F(c.SIG, 7, 3) + F(limited(cratio, 999.9f), 9, 2) +
                                F(P, 6, 3) + edit_X(3) + F(b.B, 8, 3) + F(b.SIG, 7, 3) +
                                F(limited(bratio, 999.9f), 9, 2);
        if (i <= 200) {
            listing(row);
        } else {
            aux(row);
        }
        if (i == 200) WR24();
        if (i == 100) best = Strongest{100, c.B, c.SIG, cSR};
    }
}

// Table 517.4: the batches of the plan (listing).
void coefficients_in_plan(Strongest& best) {
    const RidorrRecord& rr = RIDORR;
    FArray<int32_t, 5> SIZE, END;
    const int32_t k = ridorer_batch_plan(rr.MPAIR, SIZE, END);
    listing("");
    listing(" Table 517.4  Another choice of batches:");
    listing("");
    listing(" ----------cumulative--------------    --------" + I(k, 2) + " individual batches----");
    listing(" pairs    B   sig(B)  B/sig(B) Prob   pairs    B   sig(B)  B/sig(B) Prob ");
    listing("");
    float cSP = 0, cSQ = 0, cSR = 0;
    Strongest last;
    int32_t start = 1;
    for (int32_t j = 1; j <= k; ++j) {
        float bSP = 0, bSQ = 0, bSR = 0;
        for (int32_t i = start; i <= END(j); ++i) {
            const float Bt = rr.PAIRS(1, i);
            bSP += Bt;
            bSQ += std::fabs(Bt);
            bSR += rr.PAIRS(3, i) * rr.PAIRS(3, i) / rr.PAIRS(5, i);
        }
        start = END(j) + 1;
        cSP += bSP;
        cSQ += bSQ;
        cSR += bSR;
        std::string row;
        auto part = [&](float SP, float SQ, float SR, int32_t count, Strongest* keep) {
            const RidorerCoefficient c = ridorer_coefficient(SP, SQ, SR);
            const float s = c.SIG > 0.002f * std::fabs(c.B) ? c.SIG : 0.002f * std::fabs(c.B);
            const float ratio = limited(s > 0.0f ? c.B / s : 0.0f, 999.99f);
            const float shown = c.SIG < 0.0001f ? 0.0001f : c.SIG;
            const float P = ridorer_probability(ratio);
            row += I(count, 5) + F(c.B, 8, 3) + F(shown, 7, 3) + F(ratio, 8, 2) + F(P, 7, 3) + edit_X(2);
            if (keep) *keep = Strongest{count, c.B, shown, SR};
        };
        part(cSP, cSQ, cSR, END(j), &last);
        part(bSP, bSQ, bSR, SIZE(j), nullptr);
        listing(row);
    }
    if (END(k) < 100) best = last;
    listing("");
    WR24();
}

}  // namespace

RidorerCoefficient ridorer_coefficient(float SP, float SQ, float SR) {
    RidorerCoefficient c;
    if (!(SQ > 0.0f)) return c;
    c.B = SP / SQ;
    c.SIG = (1.0f - std::fabs(c.B)) * std::sqrt(SR) / SQ;
    return c;
}

float ridorer_probability(float ratio) { return 0.5f + 0.5f * ERFU(0.707107f * std::fabs(ratio)); }

int32_t ridorer_batch_plan(int32_t N, FSpan<int32_t> SIZE, FSpan<int32_t> END) {
    int32_t k = 5;
    int32_t n = N;
    for (int32_t j = 1; j <= 5; ++j) {
        if (MODC(j) >= n) {
            k = j;
            break;
        }
    }
    if (n > MODC(5)) n = MODC(5);
    int32_t used = 0;
    for (int32_t j = 1; j < k; ++j) {
        SIZE(j) = NINT(static_cast<float>(n) * static_cast<float>(MODA(j)) / static_cast<float>(MODB(k)));
        used += SIZE(j);
        END(j) = used;
    }
    SIZE(k) = n - used;
    END(k) = n;
    return k;
}

RidorerFlack ridorer_flack(float B, float SIG, float SFSIG) {
    return RidorerFlack{(1.0f - B) / 2.0f, std::fmax(SIG / 2.0f, SFSIG)};
}

float ridorer_signal_su(float SR) { return SR > 0.0f ? 0.5f / std::sqrt(SR) : 1.0f; }

// P only says that B differs from 0, that is F from 0.5; a verdict on the hand needs more:
// - F clearly near the hand that the sign of B points to: within 3 s.u. of it, or with the whole
//   3 s.u. interval in the quarter of the scale next to it. The second way is there because noise
//   in dFo flips some signs and so draws B towards 0 even for a crystal of one hand: published
//   light-atom structures with Cu data give F near 0.1 with an s.u. of a few thousandths. And the
//   other hand must lie more than 3 s.u. away, with an s.u. below 0.3, above which the two hands
//   cannot be told apart even when the crystal is known to be of one hand.
// - A Friedel signal that can tell the hands: fitting dFo = (1 - 2F) dFc to the pairs gives F an
//   s.u. of 1/(2 sqrt(sum w dFc^2)) at best, whatever dFo turn out to be. Light atoms with Mo
//   radiation give calculated differences far below their errors; the s.u. of B assumes that the
//   observed differences carry signal and so cannot show this.
// The sure verdicts (P >= 0.999) also want both s.u. below 0.1, the usual bound for a claim
// without prior knowledge of the hand; short of that they fall back to the texts that ask for
// inspection, and the rows of P decide between those as before.
RidorerVerdict ridorer_verdict(float B, float SIG, float P, float SFSIG) {
    constexpr float kStrongSu = 0.1f, kWeakSu = 0.3f, kQuarter = 0.25f;
    if (!(SFSIG < kWeakSu)) return RidorerVerdict::UndeterminedSignal;
    const RidorerFlack f = ridorer_flack(B, SIG, SFSIG);
    const float d = B > 0.0f ? f.F : 1.0f - f.F;  // distance of F from the hand B points to
    const float m = 3.0f * f.SF;
    const bool near = (d <= m || d + m <= kQuarter) && 1.0f - d > m && f.SF < kWeakSu;
    if (!near) return RidorerVerdict::UndeterminedMixed;
    if (P >= 0.999f && f.SF < kStrongSu && SFSIG < kStrongSu)
        return B > 0.0f ? RidorerVerdict::AgreesSure : RidorerVerdict::InvertSure;
    if (B > 0.0f) return RidorerVerdict::AgreesInspect;
    return P > 0.95f ? RidorerVerdict::InvertAnyhow : RidorerVerdict::InvertAdvised;
}

std::vector<std::string> ridorer_verdict_text(RidorerVerdict v, float SFSIG) {
    switch (v) {
        case RidorerVerdict::AgreesSure:
            return {" The atomic parameters of the structure are in agreement with", " its absolute configuration."};
        case RidorerVerdict::InvertSure:
            return {"", " The atomic parameters of the structure have to be inverted",
                    " to be in agreement with its absolute configuration:", " this will be done now!!"};
        case RidorerVerdict::AgreesInspect:
            return {"", " The atomic parameters of the structure are in agreement with",
                    " its absolute configuration, but inspect", " the Ridorer coefficients (lis1) to judge the validity.",
                    ""};
        case RidorerVerdict::InvertAnyhow:
        case RidorerVerdict::InvertAdvised: {
            std::vector<std::string> t = {"", " The atomic parameters of the structure have to be inverted to be",
                                          " in agreement with its absolute configuration, but inspect",
                                          " the Ridorer coefficients (lis1) to judge the validity.", ""};
            if (v == RidorerVerdict::InvertAnyhow) t.push_back(" Inversion will be done now anyhow!");
            return t;
        }
        case RidorerVerdict::UndeterminedSignal:
            // An s.u. of F above 9.999 is no less hopeless than 9.999: the edit keeps its width.
            return {"", " The data do not determine the absolute structure: the Friedel",
                    " signal is too weak, it cannot give F an s.u. below" + F(std::fmin(SFSIG, 9.999f), 6, 3) + ".",
                    ""};
        case RidorerVerdict::UndeterminedMixed:
            return {"", " The data do not determine the absolute structure: F is not",
                    " clearly near 0 or 1 (a twin of both hands, or too little signal).", ""};
    }
    return {};
}

bool ridorer_verdict_inverts(RidorerVerdict v) {
    return v == RidorerVerdict::InvertSure || v == RidorerVerdict::InvertAnyhow;
}

void RIDORX() {
    if (!pair_statistics()) {
        // Every calculated difference vanished (no anomalous scatterer, or none left after the
        // cuts): there is no coefficient, hence no decision.
        screen("");
        screen(" No Ridorer pair with a calculated difference dFc:");
        screen(" no Ridorer coefficient, no decision on the absolute structure.");
        put_line(unit::kLis3, "     0 pairs,  no Ridorer coefficient");
        WR24();
        return;
    }
    Strongest best;
    batch_statistics();
    coefficients_in_batches(best);
    coefficients_in_plan(best);

    const float SFSIG = ridorer_signal_su(best.SRSEL);
    const RidorerFlack flack = ridorer_flack(best.BSEL, best.SIGSEL, SFSIG);
    const float BFLACK = flack.F;
    const float SFLACK = flack.SF;
    // B, its probability and F are shown with one s.u.: that of B from the batches, never below
    // what the Friedel signal of the pairs allows (once B stood with s.u. 0.000 and probability
    // 1.000 beside F with 0.025). The probability is that of B differing from 0 at that s.u.
    const float SIGB = 2.0f * SFLACK;
    const float PB = ridorer_probability(SIGB > 0.0f ? best.BSEL / SIGB : 0.0f);
    const RidorerVerdict v = ridorer_verdict(best.BSEL, best.SIGSEL, PB, SFSIG);
    const bool decided = v != RidorerVerdict::UndeterminedSignal && v != RidorerVerdict::UndeterminedMixed;
    const std::string B_with_su = "    B = " + F(best.BSEL, 6, 3) + "(" + F(std::fmin(SIGB, 9.999f), 5, 3) + ")";
    put_line(unit::kLis3, I(best.MSEL, 6) + " pairs,  B = " + F(best.BSEL, 6, 3) + "(" +
                              F(std::fmin(SIGB, 9.999f), 5, 3) + ")  P = " + F(PB, 6, 3));
    screen("");
    screen(" The Ridorer coefficient for the strongest" + I(best.MSEL, 4) + " Ridorer pairs is");
    // a probability beside a verdict that the data decide nothing would read as one on the hand
    screen(decided ? B_with_su + "   and its probability is " + F(PB, 6, 3) : B_with_su);
    screen("");
    screen("    For more statistics, see file lis1");
    screen("");
    screen("    Conversion of B  to Flack parameter F   (0=OK, 1=wrong):");
    screen(B_with_su + " corresponds to F = " + F(BFLACK, 6, 3) + "(" + F(std::fmin(SFLACK, 9.999f), 5, 3) + ")");
    if (SFLACK > best.SIGSEL / 2.0f) {
        screen("    (the s.u. is the least that the Friedel signal of the pairs");
        screen("    allows, whatever the signs of their observed differences)");
    }
    screen("");

    for (const std::string& line : ridorer_verdict_text(v, SFSIG)) screen(line);
    if (ridorer_verdict_inverts(v)) INVERT();
    if (v == RidorerVerdict::AgreesSure || v == RidorerVerdict::InvertSure) {
        WR24();
        return;
    }
    if (PB <= 0.98f) {
        screen(" Be careful !");
        screen("");
        if (SYSTA.kstat(StatusWord::step_queued_by_program) == 1) screen(" After refinement of the structure,you are welcome to recall RIDORER !");
    }
    WR24();
}

}  // namespace tormex

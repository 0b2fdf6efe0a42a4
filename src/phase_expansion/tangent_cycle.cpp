#include "phase_expansion/tangent_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "phase_expansion/bindop_file.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/line_printer.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/phase_difference.hpp"
#include "phase_expansion/reference_phase.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Shift-table entries listed per cycle, and the shift from which a reflection is listed.
constexpr int32_t kMaxShiftEntries = 100;
constexpr int32_t kListedShift = 45;
// Cycles that have a lower E limit for their basic set.
constexpr int32_t kCyclesWithLimit = 5;

// What one cycle counts over the table.
struct CycleCounts {
    int32_t NGEN = 0;    // general reflections
    int32_t NSHIFT = 0;  // sum of their phase shifts, at the end the mean
    int32_t NSPEC = 0;   // special reflections
    int32_t NFLIP = 0;   // special reflections moved by more than 90 degrees
    float XNUM = 0.0f;   // sum of alpha over the reflections with contributions
    float XDEN = 0.0f;   // sum of the largest alpha those could have
    AxisDeviationSums axis;
    int32_t NLINPR = 0;  // entries of the shift table
};

// The shift table of extended print: its heading and the line collector.
void start_shift_table(ItemTable& table, int32_t JCYC) {
    aux("");
    aux(" In cycle " + edit_I(JCYC, 2) + " the following reflections had" + " shifts of more than 45 degress" +
        " (max. 100 refl. printed):");
    aux("");
    start_item_table(table, "", "  H  K  L Eold Enew Pold Pnew  Wnew   ", 3, 38);
}

std::string shift_entry(const FArray<int32_t, 3>& h, float EOLD, float EL, int32_t IPHO, int32_t IPHS, float WS) {
    return " " + edit_I(h(1), 3) + edit_I(h(2), 3) + edit_I(h(3), 3) + edit_F(EOLD, 5, 2) + edit_F(EL, 5, 2) +
           edit_I(IPHO, 4) + "." + edit_I(IPHS, 4) + "." + edit_F(WS, 6, 3) + "  ";
}

void report_cycle(const DiftaRecord& DIFTA, int32_t ICYC, int32_t JCYC, const CycleCounts& c) {
    if (DIFTA.IICENT == 1) {
        aux(" Statistics for cycle " + edit_I(JCYC, 3) + ":");
        aux(edit_I(c.NGEN, 5) + " general reflections gave average phase shift of " + edit_I(c.NSHIFT, 4) +
            " degrees");
        aux(edit_I(c.NFLIP, 5) + " special reflections out of" + " a total of" + edit_I(c.NSPEC, 5) +
            "  shifted by 180 degrees");
    } else {
        aux(" Statistics for cycle " + edit_I(JCYC, 3) + ":");
        aux(edit_I(c.NFLIP, 5) + " reflections out of a total of" + edit_I(c.NSPEC, 5) +
            "  gave a phase shift of 180 degrees");
    }
    // Sigma2 consistency = sum_H alpha(H) / sum_H alpha_max(H) over the reflections that triplets
    // reached: alpha = |sum_K w E(K) E(H-K) exp(i (phi(K) + phi(H-K)))| of the tangent estimate, and
    // alpha_max the same sum with every phase term 1. Near 1 for phases the triplets agree on.
    if (c.XDEN >= 0.00001f) {
        const float S = c.XNUM / c.XDEN;
        listing(" Cycle" + edit_I(JCYC, 3) + ": Sigma2 - consistency  " + edit_F(S, 6, 3));
        aux(" Sigma2 - consistency: " + edit_F(S, 6, 3));
    }
    if (DIFTA.IDC3 != 1) {
        const int32_t n = std::max(c.axis.IIASN, 1);
        aux("");
        aux(" Average deviation from 0 degrees (or 180 degrees)");
        aux(" for phases used in the last cycle: " + edit_I(c.axis.IIASUM / n, 3) + " degrees ");
        aux(" for new phases (before resetting): " + edit_I(c.axis.IISSUM / n, 3) + " degrees ");
    }
    if (ICYC < DIFTA.NC) {
        aux("");
        aux(" There are" + edit_I(DIFTA.basic_set_size, 5) + " reflections in the basic set" + " for cycle" + edit_I(ICYC, 3));
    }
}

}  // namespace

float old_weight(int32_t word2, int32_t word7) {
    // A record whose E went to 0 in an earlier cycle carries no weight.
    if (word7 == 0) return 0.0f;
    const float EOLD = hundredths(word7);
    return hundredths(word2) / EOLD;
}

TangentEstimate tangent_estimate(int32_t A, int32_t B, int32_t F, float EOLD, float E000R) {
    TangentEstimate t;
    t.AEE = static_cast<float>(A) * EOLD / 10.0f;
    t.BEE = static_cast<float>(B) * EOLD / 10.0f;
    t.FEE = static_cast<float>(F) * EOLD / 10.0f;
    t.EEE = std::sqrt(t.AEE * t.AEE + t.BEE * t.BEE);
    const float th = std::tanh(t.EEE / E000R);
    t.WS = th * th;
    return t;
}

int32_t tangent_phase(float AEE, float BEE) {
    float PHS = std::atan2(BEE, AEE) * kTangentDegreesPerRadian;
    if (PHS < 0.0f) PHS += 360.0f;
    return INT(PHS + 0.5f);
}

int32_t correct_general_phase(int32_t IPHS, int32_t IPHO, float WOLD, float PSQ, int32_t IDC3,
                              AxisDeviationSums& sums) {
    // A phase that crossed the real axis is put onto the axis when it lies near it; one that
    // crossed far from it is left for EPW as it is.
    if (IDC3 != 1 && (180 - IPHS) * (180 - IPHO) <= 0) {
        const int32_t d = std::min({IPHS, 360 - IPHS, std::abs(180 - IPHS)});
        if (d > 30) return IPHS;
        IPHS = (((IPHS + 90) / 180) % 2) * 180;
        if (IPHS == 0 && IPHO > 180) IPHS = 358;
    }
    int32_t II = 0, IIA = 0;
    PHDIF(IPHS, IPHO, II, IIA);
    // A small partial structure: no shift larger than m in one cycle.
    if (PSQ < 0.2f) {
        const int32_t m = INT(std::max(47.0f, 80.0f - 10.0f * WOLD));
        const int32_t s = IIA <= m ? II : (II < 0 ? -m : m);
        IPHS = (IPHO + s + 360) % 360;
    }
    // Against the drift towards the axis of a pseudo-centre: a new phase nearer the axis than
    // the old one is moved back into its quadrant.
    if (IDC3 != 1) {
        int32_t IIS = std::min(IPHS, 360 - IPHS);
        IIA = std::min(IPHO, 360 - IPHO);
        if (IDC3 == 2) {
            IIS = std::min(IIS, std::abs(180 - IPHS));
            IIA = std::min(IIA, std::abs(180 - IPHO));
        }
        sums.IIASUM += IIA;
        sums.IISSUM += IIS;
        sums.IIASN += 1;
        if (IIS < 45 && IIS < IIA) {
            if (sums.IISSUM / sums.IIASN < 35) IPHS = ((IPHO + IPHS) / 180) * 90 + 45;
            if (IIA <= 45) {
                if (IIA >= 20) {
                    IPHS = (IPHS + IPHO) / 2;
                } else {
                    IPHS = 90 - (IPHO % 180) >= 0 ? IPHO + 15 : IPHO - 15;
                }
            }
        }
    }
    return IPHS;
}

namespace {

// The reference values of one reflection from its BINDOP item: E1 (also the starting EL), E2, the
// phase IP1 (also the starting estimate), W1, IT and the restriction IREST.
void take_cycle_reference(const BindopItem& item, EpwcoRecord& R) {
    R.E1 = item.E1();
    R.EL = R.E1;
    R.E2 = item.E2();
    R.IP1 = NINT(item.P1());
    R.IPHS = R.IP1;
    R.W1 = item.W1();
    R.IT = NINT(item.IT());
    R.IREST = NINT(item.PHREST());
}

// The tangent step of the record at base N (old E EOLD, old weight WOLD): the new phase, weight
// and E in R from the triplet sums of words 4..6, the consistency sums and the axis deviations of
// the cycle in c. Gives the absolute phase shift, 0 when no triplet reached the reflection or its
// old weight was below 0.1.
int32_t tangent_step(const DiftaRecord& D, const GelmorSettings& s, int32_t N, float EOLD, float WOLD, EpwcoRecord& R,
                     CycleCounts& c) {
    const auto row = triplet_row(D, N);
    const int32_t IPHO = row.phase();
    const int32_t A = row.cos_sum(), Bs = row.sin_sum(), F = row.weight_sum();
    int32_t IDABS = 0;
    if (A == 0 && Bs == 0 && F == 0) {
        // No triplet reached the reflection: it keeps its old state.
        R.EL = EOLD;
        R.WS = WOLD;
        R.IPHS = IPHO;
        return IDABS;
    }
    const TangentEstimate t = tangent_estimate(A, Bs, F, EOLD, s.E000R);
    c.XNUM += t.EEE;
    c.XDEN += t.FEE;
    R.WS = t.WS;
    R.EEE = t.EEE;
    if (t.WS >= 0.01f && t.EEE >= 0.01f) {
        R.IPHS = tangent_phase(t.AEE, t.BEE);
        if (WOLD >= 0.1f && R.IT <= 1) R.IPHS = correct_general_phase(R.IPHS, IPHO, WOLD, s.PSQ, D.IDC3, c.axis);
        reconcile_phase(R, s.E000R);
    } else {
        // Too weak an estimate: back to the reference values.
        R.IPHS = R.IP1;
        R.EL = R.E1;
    }
    int32_t IDIF = 0;
    PHDIF(R.IPHS, IPHO, IDIF, IDABS);
    if (WOLD < 0.1f) IDABS = 0;
    return IDABS;
}

}  // namespace

void STARTS(const GelmorSettings& settings, DiftaRecord& DIFTA, WordClampCount& clamps, int32_t ICYC) {
    WR24();
    ItemFileReader bindop = open_bindop(settings.units.bindop);

    DiftaRecord& D = DIFTA;
    D.ISTO4 = D.MARKA4;
    const int32_t LLMAX = D.MAXA4 - D.INCA4;
    const int32_t JCYC = ICYC - 1;
    const bool print = settings.extended_print;
    const bool closing = ICYC >= D.NC;
    CycleCounts c;
    ItemTable table;
    if (print) start_shift_table(table, JCYC);

    EpwcoRecord R;
    for (int32_t N = D.MCT; N <= D.NCT; N += D.record_words) {
        BindopItem item;
        if (!bindop.next(item.values)) break;
        FArray<int32_t, 3> h = {NINT(item.index(1)), NINT(item.index(2)), NINT(item.index(3))};
        take_cycle_reference(item, R);

        const WorkingRow row = working_row(D, N);
        const float EOLD = hundredths(row.e1_code());
        const float WOLD = old_weight(row.weighted_e(), row.e1_code());
        const int32_t IPHO = row.phase();
        const int32_t IDABS = tangent_step(D, settings, N, EOLD, WOLD, R, c);

        if (R.IT <= 1) {
            ++c.NGEN;
            c.NSHIFT += IDABS;
            D.E2AG_sum(ICYC) += R.EL * R.EL;
        } else {
            ++c.NSPEC;
            if (IDABS > 90) ++c.NFLIP;
            D.E2CG_sum(ICYC) += R.EL * R.EL;
        }
        if (print && IDABS >= kListedShift && c.NLINPR < kMaxShiftEntries) {
            ++c.NLINPR;
            LINPRX_add(table, shift_entry(h, EOLD, R.EL, IPHO, R.IPHS, R.WS));
        }

        // After the last cycle words 4 and 5 keep the reference phase and its restriction limit;
        // after the others they start the next cycle's triplet sums from 0.
        row.weighted_e() = to_word(hundredths_half_up(std::max(R.WS, R.W1) * R.EL), clamps);
        row.phase() = to_word(R.IPHS, clamps);
        const FinalRow closed = final_row(D, N);
        closed.reference_phase() = to_word(closing ? R.IP1 : 0, clamps);
        closed.restriction_limit() = to_word(closing ? R.IREST : 0, clamps);
        triplet_row(D, N).weight_sum() = 0;
        row.e1_code() = to_word(hundredths_half_up(R.EL), clamps);

        if (ICYC <= kCyclesWithLimit && R.EL >= D.ESTART(ICYC) && D.ISTO4 <= LLMAX) IITAB4(D, h, N, clamps);
    }

    if (print) LINPRX_finish(table);
    if (D.ISTO4 > LLMAX) {
        // One warning in two spooled lines, which carry 72 characters each.
        listing(" **** WARNING: the basic set for cycle" + edit_I(ICYC, 2) + " is not complete;");
        listing("      table ITAB is too small");
    }
    D.basic_set_size = (D.ISTO4 - D.MARKA4) / D.INCA4;
    if (c.NGEN > 0) c.NSHIFT = INT(static_cast<float>(c.NSHIFT) / static_cast<float>(c.NGEN) + 0.5f);
    report_cycle(D, ICYC, JCYC, c);
    report_clamped_words(clamps, "STARTS");
}

}  // namespace tormex

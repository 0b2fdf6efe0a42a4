/*
 * Turns the reflections of a pass into Fourier amplitudes and phases and appends those that are
 * strong enough to the coefficient file. DIFFT is called with KEY -1, 0 and 1 in that order, and
 * the counters, weights and end-of-file flags live in difft_state between the calls. Option 2
 * first tries to merge a refined phase from BINDUA and BINDIF; a reflection it cannot pair goes
 * back to DICALC, which runs DIDUAL and calls again. All other coefficients come from the scaled
 * amplitudes X and Y through reliability weights and a formula chosen by the option.
 */
#include "calculation/fourier_coefficients.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/calculation_records.hpp"
#include "calculation/coefficient_file.hpp"
#include "calculation/pass_key.hpp"
#include "kernel/item_files.hpp"
#include "kernel/keyword_values.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/statistics.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/angles.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex {

namespace {

constexpr float EFMIN = 0.4f;
constexpr float WMIN = 0.9f;

float clamp(float v, float a, float b) { return std::min(b, std::max(a, v)); }

// Packed codes are whole numbers held as reals: equal codes differ by less than a half.
bool same_code(float a, float b) { return std::abs(a - b) < 0.5f; }

void fourier_start_pass() {
    DifftState& s = difft_state;
    s.NNNN = FArray<int32_t, 3>{};
    s.LOGDUA = s.LOGDIF = false;
    s.SHARP = 0.0f;
    const auto sharp_line = [&] {
        return " STLMAX=" + edit_F(XDATX.STLMAX, 6, 4) + " BR=" + edit_F(XDATX.BR, 6, 3) +
               " Sharpening: SHARP =" + edit_F(s.SHARP, 6, 3);
    };
    aux(sharp_line());
    // The first printed line shows SHARP as 0; only data ending below 0.5 get a second line with
    // the value in use.
    if (XDATX.STLMAX < 0.5f) {
        s.SHARP = fourier_sharpening(XDATX.STLMAX, XDATX.BR);
        aux(sharp_line());
    }
    aux("");
    aux("");
    const float p = XDATX.PSQ;
    s.w = MixingWeights{};
    // Mixing weights are worked out only for the option and sub-option pairs that lead to the
    // Mixed kind; other passes keep the defaults.
    if (SYSTA.kstat(StatusWord::KEYD) == 2 || (SYSTA.kstat(StatusWord::KEYD) == 3 && SYSTA.kstat(StatusWord::KEYDS) == 0)) s.w = mixing_weights(p);
    // These set the ramp of WXY in reliability: it starts at Y/X = D123 and is X123 wide. With p =
    // 0.8 they are 0.15 and 0.35, so the weight rises from 0 at Y/X = 0.15 to 1 at 0.5.
    s.D123 = std::min(0.2f, 0.1f + (1.0f - p) / 4.0f);
    s.X123 = std::min(0.4f, 0.1f + (1.0f - p) / 0.8f);
    if (SYSTA.kstat(StatusWord::KEYD) == 2 && SYSTC.on(RunSwitch::SWPRI)) {
        SYSTB.CHOUT = "(5(F6.0, 2F4.0, F6.0, F5.0))";
        LINPRI(unit::kLis2, FSpan<const float>{}, 25, coefficient_table_layout());
        // Aims at some 200 printed reflections: 30000 give every 150th. The lower bound of 1 keeps
        // the modulo in fourier_one_reflection from dividing by zero for small stores.
        s.NPP = std::max(1, XDATX.NREFL / 200);
        aux("");
        aux(" QMMAIN listing for " + edit_A(SYSTB.CCODE.view(), 6) + ", OPTION: Prepare input for PROGRAM VOZO");
        aux("");
        aux(" Print every " + edit_I(s.NPP, 3) + "th- reflection" + " (accepted for VOZO)");
        aux("     H   K   L  AMPL PHASE");
        aux("");
    }
}

// The refined-phase merge of option 2. Returns true when the reflection is finished here (KEYDX
// set to 3 and nothing written, or a refined coefficient in c).
enum class MergeResult { HandBack, Refined, Unrefined };
// HandBack leaves c untouched and sets KEYDX to 3, on which DICALC calls DIDUAL and then DIFFT
// again for the same reflection. Unrefined means E1 and E2 were taken from BINDUA but c must still
// be computed by the caller.
MergeResult merge_refined(Coefficient& c) {
    DifftState& s = difft_state;
    if (s.LOGDUA) {
        DIFDIF.KEYDX = 3;
        return MergeResult::HandBack;
    }
    BINIFF(0, SYSTA.IFILE(unit::kBindua), "BINDUA", BUFBUF.FITDUA, BUFBUF.NITDUA, BUFBUF.BUFDUA, BUFBUF.KENDUA);
    if (BUFBUF.KENDUA < 0) {
        s.LOGDUA = true;
        DIFDIF.KEYDX = 3;
        return MergeResult::HandBack;
    }
    // Only an item of this very reflection is taken; any other waits for a later one, so that
    // items of expanded data (codes not ascending) never pair with the wrong reflection.
    if (!same_code(BUFBUF.HCODE(), FCALCA.HCODE)) {
        DIFDIF.KEYDX = 3;
        // Moves the buffer position back by one item, so the next reflection is compared with this
        // same item.
        BUFBUF.KENDUA -= BUFBUF.NITDUA;
        return MergeResult::HandBack;
    }
    DIFDIF.E1 = BUFBUF.E1();
    DIFDIF.E2 = BUFBUF.E2();
    // Tested after the BINDUA item is consumed, so that file stays in step with the reflections
    // even when BINDIF has run out.
    if (s.LOGDIF) return MergeResult::Unrefined;
    BINIFF(0, SYSTA.IFILE(unit::kBindif), "BINDIF", BUFBUF.FITDIF, BUFBUF.NITDIF, BUFBUF.BUFDIF, BUFBUF.KENDIF);
    if (BUFBUF.KENDIF < 0) {
        s.LOGDIF = true;
        return MergeResult::Unrefined;
    }
    if (!same_code(BUFBUF.FITDIF(1), FCALCA.HCODE)) {
        BUFBUF.KENDIF -= BUFBUF.NITDIF;
        ++s.NNNN(2);
        return MergeResult::Unrefined;
    }
    const float WL = BUFBUF.FITDIF(4);
    // A refined phase is dropped only when both tests hold. With W1 = 0.1, a WL of 0.45 is dropped
    // and 0.55 is kept; from WMIN upwards WL passes whatever W1 is.
    if (WL <= 5.0f * BUFBUF.W1() && WL < WMIN) {
        ++s.NNNN(1);
        return MergeResult::Unrefined;
    }
    c = refined_coefficient(DIFDIF.Y, FCALCA.PHIP, BUFBUF.ZSCATT(), BUFBUF.FITDIF(2), WL, BUFBUF.FITDIF(3));
    return MergeResult::Refined;
}

void fourier_one_reflection() {
    DifftState& s = difft_state;
    Coefficient c;
    CoefficientTerms t;
    t.X = DIFDIF.X;
    t.Y = DIFDIF.Y;
    t.s = DIFDIF.XSIG;
    t.p = XDATX.PSQ;
    t.ITP = DIFDIF.ITP;
    t.PHIP = FCALCA.PHIP;
    t.w = s.w;
    t.D123 = s.D123;
    t.X123 = s.X123;
    t.late_cycle = late_cycle_rule(t.p, RECYXX.NRECYR, XDATX.NAT, XDATX.NATL);
    bool refined = false;
    // KEYDX 3 marks the second call for a reflection that was handed back; skipping the merge here
    // prevents it from being handed back again.
    if (SYSTA.kstat(StatusWord::KEYD) == 2 && DIFDIF.KEYDX != 3) {
        const MergeResult r = merge_refined(c);
        if (r == MergeResult::HandBack) return;
        refined = r == MergeResult::Refined;
    }
    if (!refined) {
        // Read only now because merge_refined may have replaced E1 and E2 in DIFDIF.
        t.E1 = DIFDIF.E1;
        t.E2 = DIFDIF.E2;
        c = unrefined_coefficient(coefficient_kind(SYSTA.kstat(StatusWord::KEYD), SYSTA.kstat(StatusWord::KEYDS)), t);
    }
    // The limit applies before sharpening, so SHARP does not change which reflections are
    // accepted.
    if (c.EF < EFMIN) return;
    ++s.NNNN(3);
    const float amplitude = c.EF * std::exp(s.SHARP * FCALCA.STL2);
    if (SYSTA.kstat(StatusWord::KEYD) == 2 && SYSTC.on(RunSwitch::SWPRI) && s.NNNN(3) % s.NPP == 0) {
        const FArray<float, 5> item = {FCALCA.HKLX(1, 1), FCALCA.HKLX(2, 1), FCALCA.HKLX(3, 1), amplitude, c.PHAMP};
        LINPRI(0, item, 5);
    }
    append_coefficient(FCALCA.HKLX(1, 1), FCALCA.HKLX(2, 1), FCALCA.HKLX(3, 1), amplitude, c.PHAMP);
}

void fourier_end_pass() {
    DifftState& s = difft_state;
    WR24();
    if (SYSTA.kstat(StatusWord::KEYD) == 2) {
        if (SYSTC.on(RunSwitch::SWPRI)) LINPRI(-1, FSpan<const float>{}, 25);
        aux("");
        aux(edit_I(s.NNNN(2), 6) + " reflections skipped by GELMOR");
        aux(edit_I(s.NNNN(1), 6) + " refined reflections with weight < " + edit_F(WMIN, 6, 4) + " considered unrefined");
    }
    close_coefficient_file();
    // NR is raised once per reflection in DICALC, so one handed back and passed to DIFFT twice
    // still counts once here.
    const int32_t NNNN2 = DIFDIF.NR - s.NNNN(3);
    const std::string skipped = edit_I(NNNN2, 6) + " reflections with ampl. < " + edit_F(EFMIN, 4, 2) + ", skipped";
    const std::string accepted = edit_I(s.NNNN(3), 6) + " reflections accepted (written to binfft file)";
    aux(skipped);
    aux(accepted);
    if (s.NNNN(3) < 97) {
        listing(skipped);
        listing(accepted);
    }
    if (s.NNNN(3) <= 37) {
        screen(" Structure expansion failed. Wrong scale ?");
        // a set of the chain is closed as it stands (at the final expansion: the road gives up); the
        // one set of a road: the road ends unsolved
        if (road().expands_chain_set()) throw ClosedSet(XDATX.R2X);
        if (at_end_of_road()) throw RoadGivenUp("the expansion of its one set failed");
        KERNER(445, "DIFFT");
    }
}

}  // namespace

// The three weights add up to 1. With p = 0.75, WFIND is 0.5, WF3 about 0.083 and WF2 about 0.417;
// with p = 0.85, WFIND would be 0.17, is cut to 0, and the other two become 0.5 each.
MixingWeights mixing_weights(float p) {
    MixingWeights w;
    if (p > 0.6f) w.WFIND = std::max(0.0f, (0.9f - p) / 0.3f);
    if (w.WFIND < 0.3f) w.WFIND = 0.0f;
    w.WF3 = (1.0f - w.WFIND) * std::max(0.0f, (p - 0.7f) / 0.3f);
    w.WF2 = 1.0f - w.WFIND - w.WF3;
    return w;
}

// STLMAX 0.45 with BR 3 gives 3. The value does not fade to zero at the limit: just below 0.5 it
// is still half of BR.
float fourier_sharpening(float STLMAX, float BR) {
    if (STLMAX >= 0.5f) return 0.0f;
    return std::min(20.0f, 10.0f * BR * (0.55f - STLMAX));
}

Reliability reliability(float X, float Y, float s, float p, float D123, float X123) {
    Reliability r;
    const float Xg = std::max(X, 0.01f);
    r.WXY = clamp((Y / Xg - D123) / X123, 0.0f, 1.0f);
    // The error weight is 0 up to s/X = 0.2, 1 at 0.35 and 2 from 0.5 on; p above 0.5 scales it
    // down, to half at p = 1.
    r.WX = clamp((s / Xg - 0.2f) / 0.15f, 0.0f, 2.0f) * std::min(1.0f, 1.5f - p);
    r.WXDX = std::min(X, r.WX * s);
    // Capped by the difference itself and given its sign, so subtracting WXDY shrinks X - Y
    // towards zero without reversing it.
    r.WXDY = std::min(std::abs(X - Y), r.WX * s);
    if (X < Y) r.WXDY = -r.WXDY;
    return r;
}

CoefficientKind coefficient_kind(int32_t KEYD, int32_t KEYDS) {
    if (KEYD == 2) return CoefficientKind::Mixed;
    if (KEYDS == 0) return CoefficientKind::Mixed;
    if (KEYDS < 4) return CoefficientKind::Sim;
    switch (KEYDS) {
        case 5: return CoefficientKind::Difference;
        case 6: return CoefficientKind::TwoFoFc;
        case 9: return CoefficientKind::Calculated;
        default: return CoefficientKind::Observed;
    }
}

// The fewer atoms NAT has beyond NATL, the earlier the rule starts: cycle 4 when equal, 5 with at
// most one more, 6 regardless.
bool late_cycle_rule(float p, int32_t NRECYR, int32_t NAT, int32_t NATL) {
    if (p <= 0.95f) return false;
    return NRECYR >= 6 || (NRECYR >= 5 && NAT <= NATL + 1) || (NRECYR >= 4 && NAT == NATL);
}

Coefficient unrefined_coefficient(CoefficientKind kind, const CoefficientTerms& t) {
    const Reliability r = reliability(t.X, t.Y, t.s, t.p, t.D123, t.X123);
    const float X = t.X, Y = t.Y;
    const float two_fo_fc = r.WXY * (2.0f * X - r.WXDX - Y - r.WXDY);
    float EF = 0.0f;
    switch (kind) {
        case CoefficientKind::Observed: EF = r.WXY * (X - r.WXDX); break;
        case CoefficientKind::Difference: EF = r.WXY * (X - Y - r.WXDY); break;
        case CoefficientKind::TwoFoFc: EF = two_fo_fc; break;
        case CoefficientKind::Calculated: EF = Y; break;
        case CoefficientKind::Mixed:
        case CoefficientKind::Sim: {
            const float EX1 = -t.E1 * t.E1 / 2.0f;
            const float EX2 = -t.E2 * t.E2 / 2.0f;
            float S = 0.0f;
            if (t.ITP == 0) {
                S = X * SIMW(EX1 - EX2);
            } else {
                // Equals X times (2P - 1), P being the share of the E1 term. E1 = 0.5 and E2 = 1.5
                // give P = 0.73 and a factor of 0.46; an E1 larger in size than E2 makes S
                // negative.
                S = X * (2.0f * std::exp(EX1) / (std::exp(EX1) + std::exp(EX2)) - 1.0f);
            }
            const MixingWeights w = kind == CoefficientKind::Mixed ? t.w : MixingWeights{};
            EF = w.WFIND * S + w.WF2 * two_fo_fc + w.WF3 * r.WXY * (X - r.WXDX);
            if (t.late_cycle) {
                // Replaces the mixture above. Each amplitude is limited to four times the other: X
                // = 100 and Y = 10 give 80 - 10 = 70 instead of 190.
                const float XX4 = std::min(X, 4.0f * Y);
                const float YY4 = std::min(Y, 4.0f * X);
                EF = 2.0f * XX4 - YY4;
                if (2.0f * X < t.s) EF = 0.0f;
            }
            break;
        }
    }
    Coefficient c{EF, t.PHIP};
    // A negative amplitude is stored as positive with the phase turned by half a circle: phase 30
    // becomes -150, then 210. The -0.5 margin leaves tiny rounding residues below zero alone.
    if (c.EF <= 0.0f) {
        c.EF = -c.EF;
        c.PHAMP -= 180.0f;
        if (c.PHAMP < -0.5f) c.PHAMP += 360.0f;
    }
    return c;
}

// Adds two vectors: Y at PHIP and Z x EL x WL at PL, both phases in degrees. Lengths 30 at 0 and
// 40 at 90 degrees give amplitude 50 and phase 53.1.
Coefficient refined_coefficient(float Y, float PHIP, float Z, float EL, float WL, float PL) {
    const float FL = Z * EL;
    const float EF = FL * WL;
    const float PHIRAD = PHIP / kDegreesPerRadian;
    const float PLRAD = PL / kDegreesPerRadian;
    const float FA = Y * std::cos(PHIRAD) + EF * std::cos(PLRAD);
    const float FB = Y * std::sin(PHIRAD) + EF * std::sin(PLRAD);
    Coefficient c;
    c.EF = std::sqrt(FA * FA + FB * FB);
    c.PHAMP = std::atan2(FB, FA) * kDegreesPerRadian;
    if (c.PHAMP < -0.5f) c.PHAMP += 360.0f;
    return c;
}

void DIFFT(int32_t KEY) {
    WR24();
    pass_step(KEY, &fourier_start_pass, &fourier_one_reflection, &fourier_end_pass);
}

}  // namespace tormex

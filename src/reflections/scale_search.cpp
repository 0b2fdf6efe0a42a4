#include "reflections/scale_search.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/statistics.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/phase_weight.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/angles.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// Seeded normal sample (mean -0.025, mean square 0.496); the first five values of each half are
// those the method was published with.
constexpr FArray<float, 200> kNormalSample = {
    0.05607f, 0.05316f, 0.10737f, 0.43949f, 0.38354f, 0.83040f, 0.17036f, -0.97860f,
    -0.91850f, 0.31282f, 0.47937f, -1.26903f, 0.07172f, 0.38232f, -0.43475f, 0.19100f,
    -0.53173f, 0.02029f, 0.65089f, 0.55793f, 0.26801f, 0.56404f, 0.18665f, -0.57714f,
    -0.82240f, -0.45555f, 1.68727f, 0.72861f, 0.15999f, 0.00096f, 0.53979f, -1.40878f,
    -0.12549f, 0.45802f, 0.63254f, -0.50620f, 0.85898f, -0.03963f, 0.23798f, -0.31731f,
    -0.50468f, 0.33104f, 0.13156f, 0.42265f, 1.50753f, -0.10889f, 0.81841f, 0.42978f,
    -0.25425f, -1.53590f, 0.04853f, -0.48529f, -1.36044f, -0.40373f, -0.18882f, -0.21169f,
    -0.07434f, -0.40057f, 0.03733f, -0.54773f, -0.54533f, 0.41501f, 0.26746f, -0.28906f,
    -0.04849f, 0.13803f, -0.86143f, -1.06440f, -0.61098f, 0.97548f, -0.14984f, -0.69330f,
    0.48330f, -0.74158f, 0.93466f, -1.24591f, 1.13622f, -0.03422f, 0.05976f, 0.28289f,
    0.47523f, -0.85147f, 1.30870f, -0.40472f, 0.97538f, 0.90308f, 0.23612f, -0.22935f,
    0.57144f, 0.94221f, -0.74208f, -0.86394f, 1.10398f, 1.09174f, 0.17121f, -0.56838f,
    0.58908f, 0.28884f, -0.47416f, 1.28214f, -0.03907f, -1.75002f, -0.06408f, 1.12202f,
    -0.24004f, -0.56433f, -0.73502f, 0.52427f, -0.61905f, -1.70854f, -0.06616f, -0.45250f,
    -0.20721f, -0.16461f, 1.64441f, 0.27984f, 0.22261f, -0.43192f, 0.20948f, 0.10363f,
    -1.12321f, -0.95380f, -0.10276f, -0.27509f, 0.58523f, 1.23413f, -0.51452f, 0.75509f,
    -0.09865f, -1.03871f, -0.41363f, 1.00875f, 0.37298f, -1.19784f, -1.34059f, -0.10818f,
    -0.11984f, -0.79345f, -0.92534f, 0.30690f, -0.03153f, -0.14814f, -0.33485f, 0.27146f,
    -0.81499f, 0.11003f, 1.44812f, -1.29229f, 0.06901f, -0.27426f, -1.51069f, 0.77856f,
    -1.00759f, 0.86156f, -1.06065f, -0.26959f, -0.18699f, 1.14974f, -0.41351f, -0.46245f,
    0.54706f, -0.03583f, 0.12187f, 0.18381f, -0.77961f, 0.40840f, -0.46440f, 0.06279f,
    0.28954f, 0.42854f, 1.00882f, -1.32189f, -0.33580f, 0.29374f, 1.62800f, 0.03582f,
    -0.00073f, -0.15459f, -0.52696f, 1.30599f, -0.18851f, -0.45471f, -0.50472f, 0.43993f,
    0.31407f, -0.64311f, -0.90592f, -0.91325f, -0.69639f, -0.12810f, 0.46475f, 1.53294f,
    0.10378f, -0.21111f, -0.06453f, 0.33815f, -0.64577f, 0.70695f, -0.58525f, 0.71716f,
};

namespace {

constexpr float PSQCRT = 0.3f;
constexpr float FCRIT = 0.23f;
constexpr float BOVVAR = 0.2f;
constexpr float DELTAB = 0.05f;
constexpr float DELTAS = 0.02f;

// AVAL(1..100) and BVAL(1..100): the two halves of the sample; CVAL(1..200) all of it.
float AVAL(int32_t i) { return kNormalSample(i); }
float BVAL(int32_t i) { return kNormalSample(100 + i); }
float CVAL(int32_t i) { return kNormalSample(i); }

// One stored reflection with what both passes need of it.
struct Prepared {
    float F = 0.0f;
    float FP = 0.0f;
    float PHIP = 0.0f;
    float S = 0.0f;       // sum f^2 of the cell contents
    float s2 = 0.0f;      // (sin(theta)/lambda)^2
    float ZTMP = 0.0f;    // expected amplitudes at the merge's B: whole cell, known part, rest
    float ZPTMP = 0.0f;
    float ZRTMP = 0.0f;
    float SR = 0.0f;
    float eps = 1.0f;
    float YBOV = 0.0f;    // known amplitude carried to the merge's B
};

// Takes stored reflection n and its calculated value. 0: the end of the store; -1: the pass left
// the reflection out and it is skipped; 1: prepared. A column that ends first ends the run.
int32_t prepare(const CalculatedColumn& fc_column, int32_t n, float B0, Prepared& p) {
    if (n > stored_reflection_count()) return 0;
    const StoredReflection r = stored_reflection(n);
    r.load_values(FCALCA);
    if (n > fc_column.count()) KERROR("BINFC cut-off ?", 0, "SCASTA");
    const CalculatedValue c = fc_column.value(n);
    p.FP = c.FP;
    p.PHIP = c.PHIP;
    if (p.FP < -990.0f) return -1;
    p.F = FCALCA.FOBS;
    DIFDIF.JCODE = FCALCA.FOBS < 5.0f * FCALCA.SIG ? 2 : 1;
    r.load_index(FCALCA);
    const FSpan<float> hkl = FCALCA.HKLX.col(1);
    FCALCA.ISS = INT(400.0f * FCALCA.STL + 1.5f);
    HKLEX1(hkl, FCALCA.HKLX);
    int32_t IEPS = 0;
    int32_t IEPS2 = 0;
    HKLEX2(FCALCA.HKLX, FCALCA.IDHKL, IEPS, IEPS2);
    FCALCA.EPSIL = static_cast<float>(IEPS);
    p.eps = FCALCA.EPSIL;
    p.s2 = FCALCA.STL2;
    p.S = FCALX.SUMF2(FCALCA.ISS);
    const float SP = FCALX.SUMF2P(FCALCA.ISS);
    p.SR = std::fmax(p.S - SP, 0.001f);
    DIFDIF.SUMF2R = p.SR;
    const float L = CRYSA.ALATT;
    const float e0 = std::exp(-B0 * p.s2);
    p.ZTMP = e0 * std::sqrt(L * p.eps * p.S);
    p.ZPTMP = e0 * std::sqrt(L * p.eps * SP);
    p.ZRTMP = e0 * std::sqrt(L * p.eps * p.SR);
    p.YBOV = p.FP * std::exp((DIFDIF.BPINP - B0) * p.s2);
    DIFDIF.Y = p.FP * std::exp((DIFDIF.BPINP - XDATX.BP) * p.s2);
    return 1;
}

// The first trial scale at which a statistic falls to 0 or below, by linear interpolation
// between the trial scales.
float zero_crossing(const ScastaWork& w, FSpan<const float> v) {
    if (v(1) <= 0.0f) return w.SCERR(1);
    for (int32_t ISC = 2; ISC <= 21; ++ISC) {
        if (v(ISC) <= 0.0f) {
            return w.SCERR(ISC) + (w.SCERR(ISC) - w.SCERR(ISC - 1)) * v(ISC) / std::fabs(v(ISC) - v(ISC - 1));
        }
    }
    return w.SCERR(21);
}

std::string candidate_row(float bp, float br, float scale, float ra, float p1, float rb, float p2, float fom) {
    return edit_F(bp, 7, 4) + edit_F(br, 7, 4) + edit_F(scale, 9, 4) + edit_F(ra, 9, 4) + edit_F(p1, 9, 4) +
           edit_F(rb, 9, 4) + edit_F(p2, 9, 4) + edit_F(fom, 9, 4);
}


// The known part is large enough for the search: p^2 and p^2 / sqrt(N) above their limits.
bool known_part_large_enough(ScastaWork& w) {
    const float p2 = XDATX.PSQ;
    const float FKEYP2 = XDATX.NAT > 0 ? p2 / std::sqrt(static_cast<float>(XDATX.NAT)) : 0.0f;
    w.FKEYP2 = FKEYP2;
    if (p2 < PSQCRT || FKEYP2 < FCRIT) {
        aux(" Known fragment too small: the new refinement of SCALE, Bp and Br is not executed");
        aux(" TEMP: p**2 and FPKEY2 are " + edit_F(p2, 5, 2) + " and " + edit_F(FKEYP2, 5, 2));
        return false;
    }
    return true;
}

// Set-up: the threshold on E, the overall B of the merge and the trial scales around its scale.
void set_up_search(ScastaWork& w) {
    const float p2 = XDATX.PSQ;
    w = ScastaWork{};
    w.FKEYP2 = p2 / std::sqrt(static_cast<float>(XDATX.NAT));
    w.EGRENS = std::fmax(p2, 0.5f);
    XDATX.BOV = XDATX.BOVMER;
    for (int32_t ISC = 1; ISC <= 21; ++ISC) {
        w.SCERR(ISC) = XDATX.SCAMER * (1.0f + DELTAS * static_cast<float>(ISC - 11));
    }
    DIFDIF.BPINP = XDATX.BP;
}

// Trial grid: three overall B values around B0, each split nine ways into Bp and Br with the
// mean weighted by p^2 kept.
void set_trial_grid(ScastaWork& w, float B0) {
    const float p2 = XDATX.PSQ;
    w.FBEX(1) = -BOVVAR;
    w.FBEX(2) = 0.0f;
    w.FBEX(3) = BOVVAR;
    w.IEXS = 1;
    if (B0 < 0.4f) {
        w.FBEX(1) = std::fmin(B0, 0.2f) - B0;
        if (std::fabs(w.FBEX(1)) < 0.00001f) w.IEXS = 2;
    }
    if (B0 > 2.0f) {
        w.FBEX(1) = -0.1f * B0;
        w.FBEX(3) = 0.1f * B0;
    }
    for (int32_t IB = 1; IB <= 9; ++IB) {
        for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
            const float Bt = B0 + w.FBEX(IEX);
            const float d = DELTAB * static_cast<float>(IB - 5) * Bt;
            if (p2 > 0.5f) {
                w.BRVAR(IB, IEX) = d;
                w.BPVAR(IB, IEX) = (p2 - 1.0f) * d / p2;
            } else {
                w.BPVAR(IB, IEX) = d;
                w.BRVAR(IB, IEX) = p2 * d / (p2 - 1.0f);
            }
        }
    }
}

// The random rest of one reflection drawn from the fixed sample: amplitude and phase when
// acentric; a centric reflection only moves its index into the sample.
struct RandomRest {
    float ER = 0.0f;
    float PHIR = 0.0f;
};

RandomRest draw_random_rest(ScastaWork& w, bool acentric) {
    RandomRest r;
    if (!acentric) {
        w.ITAB3 = w.ITAB3 % 200 + 1;
        return r;
    }
    if (w.ITAB1 == 100) w.ITAB2 += 1;
    w.ITAB1 = w.ITAB1 % 100 + 1;
    w.ITAB2 = w.ITAB2 % 100 + 1;
    const float a = AVAL(w.ITAB1);
    const float b = BVAL(w.ITAB2);
    r.ER = std::sqrt(a * a + b * b);
    r.PHIR = std::atan2(b, a);
    return r;
}

// One reflection of the first pass under trial (IB, IEX): the simulated statistics of both
// thresholds and, for a selected observed reflection, the observed statistics at every trial
// scale.
void add_trial_statistics(ScastaWork& w, const Prepared& p, const RandomRest& r, bool acentric, bool selected,
                          int32_t IB, int32_t IEX) {
    const float rootS = std::sqrt(p.S);
    const float c = std::exp(-w.FBEX(IEX) * p.s2);
    const float ZRTMPX = p.ZRTMP * std::exp(-w.BRVAR(IB, IEX) * p.s2) * c;
    const float ZPTMPX = p.ZPTMP * std::exp(-w.BPVAR(IB, IEX) * p.s2) * c;
    const float YX = p.YBOV * std::exp(-w.BPVAR(IB, IEX) * p.s2) * c;
    float FO = 0.0f;
    if (acentric) {
        const float X = YX * std::cos(p.PHIP / kDegreesPerRadian) + r.ER * ZRTMPX * std::cos(r.PHIR);
        const float Y = r.ER * ZRTMPX * std::sin(r.PHIR) + YX * std::sin(p.PHIP / kDegreesPerRadian);
        FO = std::sqrt(X * X + Y * Y);
    } else {
        FO = std::fabs(YX + std::sqrt(2.0f) * ZRTMPX * CVAL(w.ITAB3));
    }
    const float EO = FO / std::sqrt(ZRTMPX * ZRTMPX + ZPTMPX * ZPTMPX);
    const float ayx = std::fabs(YX);
    for (int32_t j = 1; j <= 2; ++j) {
        if (!(EO > w.EGRENS + 0.1f * static_cast<float>(j - 1))) continue;
        w.IREFST(j, IB, IEX) += 1;
        if (ayx > FO) w.FPGOS(j, IB, IEX) += 1.0f;
        w.PGOS1(j, IB, IEX) += (ayx - FO) / rootS;
        w.PGOS2(j, IB, IEX) += ayx / rootS;
    }
    if (!selected) return;
    for (int32_t ISC = 1; ISC <= 21; ++ISC) {
        const float FSC = w.SCERR(ISC) * p.F;
        if (ayx > FSC) w.IPGO(IB, ISC, IEX) += 1;
        w.PGO1(IB, ISC, IEX) += (ayx - FSC) / rootS;
        w.PGO2(IB, ISC, IEX) += ayx / rootS;
    }
}

// First pass: the observed statistics against a simulation of every trial.
void first_pass(const CalculatedColumn& fc_column, ScastaWork& w, float B0) {
    const bool acentric = CRYSA.ICENT == 1;
    Prepared p;
    for (int32_t n = 1;; ++n) {
        const int32_t got = prepare(fc_column, n, B0, p);
        if (got == 0) break;
        if (got < 0) continue;
        if (std::fabs(DIFDIF.Y) < 0.0001f) continue;
        const RandomRest r = draw_random_rest(w, acentric);
        const float EOB = p.F * XDATX.SCALE / p.ZTMP;
        const bool selected = EOB > w.EGRENS;
        if (selected) w.IREF += 1;
        for (int32_t IB = 1; IB <= 9; ++IB) {
            for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) add_trial_statistics(w, p, r, acentric, selected, IB, IEX);
        }
    }
}

// The simulated statistics carried to the point where the simulated count is the observed one.
void match_simulated_count(ScastaWork& w) {
    for (int32_t IB = 1; IB <= 9; ++IB) {
        for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
            const float D = std::fabs(static_cast<float>(w.IREFST(1, IB, IEX) - w.IREFST(2, IB, IEX)));
            const float t = D > 0.001f ? static_cast<float>(w.IREFST(2, IB, IEX) - w.IREF) / D : 0.0f;
            w.FPGOS(1, IB, IEX) = w.FPGOS(2, IB, IEX) + t * (w.FPGOS(2, IB, IEX) - w.FPGOS(1, IB, IEX));
            w.PGOS1(1, IB, IEX) = w.PGOS1(2, IB, IEX) + t * (w.PGOS1(2, IB, IEX) - w.PGOS1(1, IB, IEX));
            w.PGOS2(1, IB, IEX) = w.PGOS2(2, IB, IEX) + t * (w.PGOS2(2, IB, IEX) - w.PGOS2(1, IB, IEX));
        }
    }
}

// Without observed reflections above the threshold, or without a simulated sum, the statistics
// have no value.
bool statistics_defined(const ScastaWork& w) {
    bool defined = w.IREF > 0;
    for (int32_t IB = 1; IB <= 9 && defined; ++IB) {
        for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) defined = defined && w.PGOS2(1, IB, IEX) != 0.0f;
    }
    return defined;
}

// Scale estimates of every trial: the trial scale at which each observed statistic meets the
// simulated one.
void estimate_trial_scales(ScastaWork& w) {
    const float iref = static_cast<float>(w.IREF);
    for (int32_t IB = 1; IB <= 9; ++IB) {
        for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
            const float FOM1ST = w.FPGOS(1, IB, IEX) / iref;
            const float FOM2S = w.PGOS1(1, IB, IEX) / w.PGOS2(1, IB, IEX);
            FArray<float, 21> FOM1;
            FArray<float, 21> FOM2;
            for (int32_t ISC = 1; ISC <= 21; ++ISC) {
                FOM1(ISC) = static_cast<float>(w.IPGO(IB, ISC, IEX)) / iref - FOM1ST;
                FOM2(ISC) = w.PGO1(IB, ISC, IEX) / w.PGO2(IB, ISC, IEX) - FOM2S;
            }
            w.SCTAB(1, IB, IEX) = zero_crossing(w, FOM1);
            w.SCTAB(2, IB, IEX) = zero_crossing(w, FOM2);
        }
    }
}

// The sums of one candidate for its figures: expected E^2 of the difference data, and the
// misfit and size of the normalised intensities.
struct CandidateSums {
    float& E2SUM;
    float& RSCTL;
    float& RSCNM;
};

// Adds one reflection (known amplitude YX, rest ZRTMPX, observed amplitude FSC on the
// candidate's scale) to the sums of a candidate.
void rate_reflection(const Prepared& p, int32_t ITPX, bool weak, float ZRTMPX, float YX, float FSC,
                     CandidateSums sums) {
    const float FONRM = FSC * FSC / p.S;
    const float FPNRM = YX * YX / p.S;
    const float FRNRM = ZRTMPX * ZRTMPX / p.S;
    const float misfit = FONRM - FPNRM - FRNRM;
    sums.RSCTL += misfit * misfit;
    sums.RSCNM += FONRM * FONRM;
    float E1T = (FSC - YX) / ZRTMPX;
    const float E1ST = std::fmin(std::fabs(E1T), 4.0f);
    if (weak) {
        if (E1T <= 0.0f) {
            E1T = (1.4f * FSC - YX) / ZRTMPX;
            if (E1T > 0.0f) E1T = 0.0f;
        } else {
            E1T = (0.7f * FSC - YX) / ZRTMPX;
            if (E1T < 0.0f) E1T = 0.0f;
        }
    }
    float E2T = (FSC + YX) / ZRTMPX;
    if (weak) E2T = std::fmax(E1T, YX / ZRTMPX);
    float prob = 0.0f;
    W1PROB(ITPX, E1T, E2T, prob);
    sums.E2SUM += E2EXP(ITPX, E1ST, E2T);
}

// Second pass: every trial with each of its two scale estimates, and the current model.
void second_pass(const CalculatedColumn& fc_column, ScastaWork& w, float B0) {
    const float L = CRYSA.ALATT;
    Prepared p;
    for (int32_t n = 1;; ++n) {
        const int32_t got = prepare(fc_column, n, B0, p);
        if (got == 0) break;
        if (got < 0) continue;
        const int32_t ITPX = IPHFIX(FCALCA.HKLX.col(1)) - 1;
        const bool weak = DIFDIF.JCODE == 2;
        for (int32_t k = 1; k <= 2; ++k) {
            for (int32_t IB = 1; IB <= 9; ++IB) {
                for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
                    const float c = std::exp(-w.FBEX(IEX) * p.s2);
                    const float ZRTMPX = p.ZRTMP * std::exp(-w.BRVAR(IB, IEX) * p.s2) * c;
                    const float YX = p.YBOV * std::exp(-w.BPVAR(IB, IEX) * p.s2) * c;
                    const float FSC = w.SCTAB(k, IB, IEX) * p.F;
                    rate_reflection(p, ITPX, weak, ZRTMPX, YX, FSC,
                                    {w.E2SUMT(k, IB, IEX), w.RSCTL(k, IB, IEX), w.RSCNM(k, IB, IEX)});
                }
            }
        }
        const float ZRTMPX = std::exp(-XDATX.BR * p.s2) * std::sqrt(L * p.eps * p.SR);
        rate_reflection(p, ITPX, weak, ZRTMPX, DIFDIF.Y, XDATX.SCALE * p.F, {w.E2SMT2, w.RSCTL2, w.RSCNM2});
    }
}

// The figures Ra and Rb of every candidate, their means and their mean spreads.
void figures_of_merit(ScastaWork& w) {
    const float nrefl = static_cast<float>(XDATX.NREFL);
    float sumRa = 0.0f, sumRb = 0.0f;
    w.IAVE = 0;
    for (int32_t k = 1; k <= 2; ++k) {
        for (int32_t IB = 1; IB <= 9; ++IB) {
            for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
                w.E2SUMT(k, IB, IEX) = w.E2SUMT(k, IB, IEX) / nrefl;
                w.E2FOM(k, IB, IEX) = expected_e2_rating(w.E2SUMT(k, IB, IEX));
                w.RSC(k, IB, IEX) = w.RSCTL(k, IB, IEX) / w.RSCNM(k, IB, IEX);
                sumRa += w.E2FOM(k, IB, IEX);
                sumRb += w.RSC(k, IB, IEX);
                w.IAVE += 1;
            }
        }
    }
    w.E2SMT2 = w.E2SMT2 / nrefl;
    w.E2FOM2 = expected_e2_rating(w.E2SMT2);
    w.RSC2 = w.RSCTL2 / w.RSCNM2;
    sumRa += w.E2FOM2;
    sumRb += w.RSC2;
    w.IAVE += 1;
    const float cand = static_cast<float>(w.IAVE);
    w.E2AVE = sumRa / cand;
    w.RSCAVE = sumRb / cand;
    float spreadA = std::fabs(w.E2FOM2 - w.E2AVE);
    float spreadB = std::fabs(w.RSC2 - w.RSCAVE);
    for (int32_t k = 1; k <= 2; ++k) {
        for (int32_t IB = 1; IB <= 9; ++IB) {
            for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
                spreadA += std::fabs(w.E2FOM(k, IB, IEX) - w.E2AVE);
                spreadB += std::fabs(w.RSC(k, IB, IEX) - w.RSCAVE);
            }
        }
    }
    w.E2SDIF = std::fmax(0.1f, spreadA / cand);
    w.RSCDIF = std::fmax(0.01f, spreadB / cand);
}

// One of the three best candidates: its figure and values, held in the work storage.
struct Slot {
    float& fom;
    float& scale;
    float& bp;
    float& br;
    void take(float f, float sc, float p, float r) {
        fom = f;
        scale = sc;
        bp = p;
        br = r;
    }
    void take(const Slot& o) { take(o.fom, o.scale, o.bp, o.br); }
};

// The three best candidates so far, best first; an equal figure keeps the earlier candidate.
struct BestCandidates {
    Slot first;
    Slot second;
    Slot third;
    void rank(float f, float scale, float bp, float br) {
        if (f < first.fom) {
            third.take(second);
            second.take(first);
            first.take(f, scale, bp, br);
        } else if (first.fom < f && f < second.fom) {
            third.take(second);
            second.take(f, scale, bp, br);
        } else if (second.fom < f && f < third.fom) {
            third.take(f, scale, bp, br);
        }
    }
};

// The table of all candidates, the current model first, and the three best kept.
void choose_best_candidates(ScastaWork& w, float B0) {
    // The best three start as the current model, so that nothing unset is ever handed over.
    w.FOMMN1 = w.FOMMN2 = w.FOMMN3 = 999.0f;
    w.SCMIN1 = w.SCMIN2 = w.SCMIN3 = XDATX.SCALE;
    w.BPMIN1 = w.BPMIN2 = w.BPMIN3 = XDATX.BP;
    w.BRMIN1 = w.BRMIN2 = w.BRMIN3 = XDATX.BR;
    BestCandidates best{{w.FOMMN1, w.SCMIN1, w.BPMIN1, w.BRMIN1},
                        {w.FOMMN2, w.SCMIN2, w.BPMIN2, w.BRMIN2},
                        {w.FOMMN3, w.SCMIN3, w.BPMIN3, w.BRMIN3}};
    {
        const float P1 = w.E2FOM2 * w.RSCDIF;
        const float P2 = w.RSC2 * w.E2SDIF;
        aux(candidate_row(XDATX.BP, XDATX.BR, XDATX.SCALE, w.E2FOM2, P1, w.RSC2, P2, P1 + P2));
        best.rank(P1 + P2, XDATX.SCALE, XDATX.BP, XDATX.BR);
    }
    for (int32_t k = 1; k <= 2; ++k) {
        aux(" FOM" + edit_I(k, 1) + "-------------------");
        for (int32_t IB = 1; IB <= 9; ++IB) {
            for (int32_t IEX = w.IEXS; IEX <= 3; ++IEX) {
                const float Bt = B0 + w.FBEX(IEX);
                const float bp = Bt + w.BPVAR(IB, IEX);
                const float br = Bt + w.BRVAR(IB, IEX);
                const float P1 = w.E2FOM(k, IB, IEX) * w.RSCDIF;
                const float P2 = w.RSC(k, IB, IEX) * w.E2SDIF;
                aux(candidate_row(bp, br, w.SCTAB(k, IB, IEX), w.E2FOM(k, IB, IEX), P1, w.RSC(k, IB, IEX), P2, P1 + P2));
                best.rank(P1 + P2, w.SCTAB(k, IB, IEX), bp, br);
            }
        }
    }
    aux(" Best solutions: ");
    for (const Slot* s : {&best.first, &best.second, &best.third}) {
        if (!(s->fom < 999.0f)) continue;  // a place that no candidate filled
        aux(" Bp " + edit_F(s->bp, 7, 3) + " Br " + edit_F(s->br, 7, 3) + " Sc " + edit_F(s->scale, 7, 3) + " FOM3 " +
            edit_F(s->fom, 7, 5));
    }
}

// The best candidate becomes the scale and temperature factors of the run, with its run-log entry.
void hand_over_best(const ScastaWork& w) {
    aux(std::string(" We selected the first solution for further") + " calculations!");
    listing(" New values are:");
    XDATX.SCALE = w.SCMIN1;
    XDATX.BP = w.BPMIN1;
    XDATX.BR = w.BRMIN1;
    listing(" Bp =" + edit_F(XDATX.BP, 6, 3) + "  Br = " + edit_F(XDATX.BR, 6, 3) + "  Scale = " +
            edit_F(XDATX.SCALE, 9, 5));
    SYSTB.CHOUT = "SCALE " + edit_F(XDATX.SCALE, 14, 7) + " BP " + edit_F(XDATX.BP, 11, 5) + " BR " +
                  edit_F(XDATX.BR, 10, 5);
    LOGWR(SYSTA.IFILE(unit::kRunLog));
}

}  // namespace

float expected_e2_rating(float mean_e2) {
    if (mean_e2 < 1.0f) return 2.0f * (1.0f - mean_e2);
    if (mean_e2 > 1.1f) return mean_e2 - 1.1f;
    return 0.0f;
}

void SCASTA(const CalculatedColumn& fc_column) {
    ScastaWork w;
    scale_search(fc_column, w);
}

void scale_search(const CalculatedColumn& fc_column, ScastaWork& w) {
    w = ScastaWork{};
    WR24();
    if (SYSTA.kstat(StatusWord::KEYWIL) == 4) return;
    if (!known_part_large_enough(w)) return;

    set_up_search(w);
    const float B0 = XDATX.BOV;
    set_trial_grid(w, B0);
    first_pass(fc_column, w, B0);
    match_simulated_count(w);
    if (!statistics_defined(w)) {
        listing(" Scale search: no reflection with a large E; old scale and B values kept");
        WR24();
        return;
    }
    estimate_trial_scales(w);

    aux(" ");
    const std::string heading = std::string(" New refinement of SCALE, Bp and Br:") + " [Srinivasan & Parthasarathy 1976]";
    aux(heading);
    listing(heading);
    aux(std::string("  Bp     Br      scale     Ra  ") + "     DaRa     Rb       DbRb     FOM3");
    second_pass(fc_column, w, B0);
    figures_of_merit(w);
    choose_best_candidates(w, B0);
    if (!(w.FOMMN1 < 999.0f)) {
        listing(" Scale search: no candidate could be rated; old scale and B values kept");
        WR24();
        return;
    }
    hand_over_best(w);
    WR24();
}

}  // namespace tormex

#include "reflections/wilson_statistics.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/statistics.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/conversions.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"

namespace tormex {

namespace {

// Shell of a reflection: 1..9, shell 9 also beyond STLMAX.
int32_t shell_of(float FNRS3, float STL2, float STLM2) {
    int32_t K = INT(FNRS3 * STL2 / STLM2 + 1.0f);
    if (K > 9) K = 9;
    if (K < 1) K = 1;
    return K;
}

void clear_shells() {
    KERNZI(0, WILS.NOW, 9);
    KERNZI(0, WILS.NUW, 9);
    KERNZA(0.0f, WILS.AW, 9);
    KERNZA(0.0f, WILS.AAW, 9);
    KERNZA(0.0f, WILS.BW, 9);
}

// Arms the accumulators of a pass: the first adding call after a reset clears them.
void start_pass(WilsinState& st) {
    st.SWIL = true;
    WILS.EPMIN = 9999.0f;
    WILS.EPMAX = -9999.0f;
    clear_shells();
    KERNZI(0, WILS.NOV, 49);
    KERNZI(0, WILS.NUV, 49);
    KERNZA(0.0f, WILS.VA, 49);
    KERNZA(0.0f, WILS.VB, 49);
    KERNZA(0.0f, WILS.VC, 49);
    KERNZA(0.0f, WILS.VS, 49);
    WILS.FHMN = 0.0f;
    WILS.BPINP = XDATX.BP;
    WILS.BRINP = XDATX.BR;
    st.FNRF1 = 8.0f;
    st.FNRS3 = 10.0f;
    st.STLM2 = XDATX.STLMAX * XDATX.STLMAX;
}

// The expected intensities of the reflection in FCALCA: whole cell, known part and the rest
// damped by Br.
struct ExpectedIntensities {
    float TUMF2 = 0.0f;
    float TUMF2P = 0.0f;
    float TUMF2R = 0.0f;
};

ExpectedIntensities expected_intensities(float EPSIL, int32_t ISS) {
    ExpectedIntensities e;
    e.TUMF2 = CRYSA.ALATT * EPSIL * FCALX.SUMF2(ISS);
    e.TUMF2P = CRYSA.ALATT * EPSIL * FCALX.SUMF2P(ISS);
    e.TUMF2R = (e.TUMF2 - e.TUMF2P) * FCALX.EXPBR(ISS) * FCALX.EXPBR(ISS);
    return e;
}

void add_to_shell(const WilsinState& st, const ExpectedIntensities& e) {
    const float FOBS = FCALCA.FOBS;
    const float FP = FCALCA.FP;
    const float STL2 = FCALCA.STL2;
    const int32_t K = shell_of(st.FNRS3, STL2, st.STLM2);
    WILS.NOW(K) += 1;
    if (FOBS < 5.0f * FCALCA.SIG) WILS.NUW(K) += 1;
    WILS.AW(K) += FOBS * FOBS / e.TUMF2;
    WILS.AAW(K) += (FP * FP + e.TUMF2R) / e.TUMF2;
    WILS.BW(K) += STL2;
}

// The normalised amplitude Ep of the known part (its range kept, then limited to 6) and the
// two overlapping bins of each axis of the 7 x 7 table that the reflection falls into.
void add_to_ep_table(const WilsinState& st, const ExpectedIntensities& e) {
    const float FOBS = FCALCA.FOBS;
    const float FP = FCALCA.FP;
    const float STL2 = FCALCA.STL2;
    const float FPW = FP / FCALX.EXPBP(FCALCA.ISS);
    WILS.FHMN += FPW * FPW / e.TUMF2;
    float EP = FPW / std::sqrt(e.TUMF2P);
    WILS.EPMIN = std::fmin(WILS.EPMIN, EP);
    WILS.EPMAX = std::fmax(WILS.EPMAX, EP);
    if (std::fabs(EP) > 6.0f) EP = 6.0f;

    // truncated from their unrounded values, so that Ep <= 6 never reaches L = 8 when acentric
    const double ratio = static_cast<double>(STL2) / static_cast<double>(st.STLM2);
    const int32_t KB = INT(static_cast<double>(st.FNRF1) * std::pow(ratio, 1.5));
    int32_t LB = 0;
    if (CRYSA.ICENT == 2) {
        LB = INT(static_cast<double>(st.FNRF1) * static_cast<double>(ERFU(EP / 1.414f)));
    } else {
        const double ep = EP;
        LB = INT(static_cast<double>(st.FNRF1) * (1.0 - std::exp(-ep * ep)));
    }
    const bool unobserved = FOBS < 5.0f * FCALCA.SIG;
    for (int32_t I = KB; I <= KB + 1; ++I) {
        if (I < 1 || I > 7) continue;
        for (int32_t J = LB; J <= LB + 1; ++J) {
            if (J < 1 || J > 7) continue;
            WILS.VA(I, J) += FOBS * FOBS / e.TUMF2;
            WILS.VB(I, J) += FP * FP / e.TUMF2;
            WILS.VC(I, J) += e.TUMF2R / e.TUMF2;
            WILS.VS(I, J) += STL2;
            WILS.NOV(I, J) += 1;
            if (unobserved) WILS.NUV(I, J) += 1;
        }
    }
}

}  // namespace

void WILSIN(int32_t KEY) {
    WilsinState& st = wilsin_state;
    if (KEY == 999) {
        st.SWIL = false;
        return;
    }
    if (!st.SWIL) start_pass(st);
    if (SYSTA.kstat(StatusWord::KEYWIL) == 4) return;

    int32_t IEPS = 0;
    int32_t IEPS2 = 0;
    HKLEX2(FCALCA.HKLX, FCALCA.IDHKL, IEPS, IEPS2);
    const float EPSIL = static_cast<float>(IEPS);
    FCALCA.EPSIL = EPSIL;
    const ExpectedIntensities e = expected_intensities(EPSIL, FCALCA.ISS);
    add_to_shell(st, e);

    if (SYSTA.kstat(StatusWord::KEYWIL) == -2) return;
    // Where the known part scatters nothing its normalised amplitude is undefined: such a
    // reflection counts in the shells only.
    if (!(e.TUMF2P > 0.0f)) return;
    add_to_ep_table(st, e);
}

void WILSIM() {
    WilsimState& st = wilsim_state;
    if (!st.SWIL) {
        st.SWIL = true;
        SYSTA.kstat(StatusWord::KEYWIL) = -1;
        WILS.EPMIN = 9999.0f;
        WILS.EPMAX = -9999.0f;
        clear_shells();
        WILS.FHMN = 0.0f;
        st.FNRS3 = 10.0f;
        st.STLM2 = XDATX.STLMAX * XDATX.STLMAX;
        WILS.BPINP = std::fabs(XDATX.BOV - 2.0f) <= 0.00005f ? 2.0f : XDATX.BOV;
        WILS.BRINP = WILS.BPINP;
        WILS.BPMAX = 10.0f;
        WILS.BPMIN = 0.0f;
        WILS.BRMAX = 10.0f;
        WILS.BRMIN = 0.0f;
    }
    const int32_t ISS = INT(FCALCA.STL * 400.0f + 1.5f);
    FCALCA.ISS = ISS;
    FCALCA.FOBS = FCALCA.FOBS / FCALX.EXPBR(ISS);

    HKLEX1(FCALCA.HKLX.col(1), FCALCA.HKLX);
    int32_t IEPS = 0;
    int32_t IEPS2 = 0;
    HKLEX2(FCALCA.HKLX, FCALCA.IDHKL, IEPS, IEPS2);
    const float EPSIL = static_cast<float>(IEPS);
    FCALCA.EPSIL = EPSIL;
    const float TUMF2 = EPSIL * FCALX.SUMF2(ISS);

    const int32_t K = shell_of(st.FNRS3, FCALCA.STL2, st.STLM2);
    WILS.NOW(K) += 1;
    if (FCALCA.FOBS < 5.0f * FCALCA.SIG) WILS.NUW(K) += 1;
    FCALCA.FOBS = FCALCA.FOBS * FCALCA.FOBS / TUMF2 / CRYSA.ALATT;
    WILS.AW(K) += FCALCA.FOBS;
    WILS.BW(K) += FCALCA.STL2;
}

}  // namespace tormex

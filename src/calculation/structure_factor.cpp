#include "calculation/structure_factor.hpp"

#include <cmath>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

GridPosition grid_position(float STL) {
    GridPosition g;
    const float s = 400.0f * STL + 1.0f;
    g.IS = INT(s);
    g.STLDEL = s - static_cast<float>(g.IS);
    g.ISS = NINT(s);
    return g;
}

void interpolate_form_factors(const GridPosition& g, FSpan2<const float> FF, FSpan<const float> CELPAR,
                              int32_t NTYPE, FSpan<float> FFF) {
    for (int32_t j = 1; j <= NTYPE; ++j) {
        if (CELPAR(j) > 0.0f) FFF(j) = FF(g.IS, j) + g.STLDEL * (FF(g.IS + 1, j) - FF(g.IS, j));
    }
}

void translation_phases(FSpan<const float> HKL, FSpan2<const float> TSYMM, FSpan<const int32_t> ITRS,
                        int32_t NSYMM, FSpan<float> ADTRIG) {
    for (int32_t j = 2; j <= NSYMM; ++j) {
        if (ITRS(j) != 0) ADTRIG(j) = HKL(1) * TSYMM(1, j) + HKL(2) * TSYMM(2, j) + HKL(3) * TSYMM(3, j);
    }
}

namespace {

// The phase of atom (x, y, z) under operator j, in turns.
inline float phase_turns(const ReflectionTerms& r, int32_t j, float x, float y, float z) {
    return r.ADTRIG(j) + r.HKLX(1, j) * x + r.HKLX(2, j) * y + r.HKLX(3, j) * z;
}

}  // namespace

void sum_individual(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                    float& FAP, float& FBP) {
    FAP = 0.0f;
    FBP = 0.0f;
    for (int32_t i = 1; i <= NAT; ++i) {
        const int32_t ij = ITAT(i);
        if (ij < 1) continue;  // an element outside the cell contents scatters nothing here
        const float x = sites.x(i), y = sites.y(i), z = sites.z(i);
        // B22 zero or negative is an isotropic atom, so that no atom is left without a
        // temperature factor.
        const bool aniso = sites.anisotropic(i);
        float a1 = 0.0f, a2 = 0.0f, b2 = 0.0f;
        for (int32_t j = 1; j <= r.NSYMM; ++j) {
            const int32_t it = phase_step(phase_turns(r, j, x, y, z));
            const float c = r.SICO(it + 2500);
            const float s = r.SICO(it);
            float tf = 1.0f;
            if (aniso) {
                const float h1 = r.HKLX(1, j), h2 = r.HKLX(2, j), h3 = r.HKLX(3, j);
                // By index, not by slot: B11 h1 + B12 h2 + B13 h3, B22 h2 + B23 h3, B33 h3.
                const float x1 =
                    sites.bij(Bij::b11, i) * h1 + sites.bij(Bij::b12, i) * h2 + sites.bij(Bij::b13, i) * h3;
                const float x2 = sites.bij(Bij::b22, i) * h2 + sites.bij(Bij::b23, i) * h3;
                const float x3 = sites.bij(Bij::b33, i) * h3;
                tf = std::exp(-0.25f * (h1 * x1 + h2 * x2 + h3 * x3));
            }
            a1 += tf * c;
            if (!r.centric) {
                a2 -= tf * s;
                b2 += tf * s;
            }
        }
        const float b1 = a1;
        const float w = aniso ? sites.occupancy(i) : sites.occupancy(i) * std::exp(-sites.b(i) * r.STL2);
        const float f = r.FFF(ij);
        const float fpp = r.SFAC(11, ij);
        FAP += w * f * a1;
        FBP += w * fpp * b1;
        if (!r.centric) {
            FAP += w * fpp * a2;
            FBP += w * f * b2;
        }
    }
}

void sum_overall(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                 float& FAP, float& FBP) {
    FAP = 0.0f;
    FBP = 0.0f;
    for (int32_t i = 1; i <= NAT; ++i) {
        const int32_t ij = ITAT(i);
        if (ij < 1) continue;
        const float x = sites.x(i), y = sites.y(i), z = sites.z(i);
        float a1 = 0.0f, b2 = 0.0f;
        for (int32_t j = 1; j <= r.NSYMM; ++j) {
            const int32_t it = phase_step(phase_turns(r, j, x, y, z));
            a1 += r.SICO(it + 2500);
            if (!r.centric) b2 += r.SICO(it);
        }
        FAP += sites.occupancy(i) * r.FFF(ij) * a1;
        if (!r.centric) FBP += sites.occupancy(i) * r.FFF(ij) * b2;
    }
}

void sum_with_atom_parts(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, const ReflectionTerms& r,
                         int32_t KEYT, float TBPOV, AtomContributions& parts, float& FAP, float& FBP) {
    FAP = 0.0f;
    FBP = 0.0f;
    for (int32_t i = 1; i <= NAT; ++i) {
        const int32_t ij = ITAT(i);
        if (ij < 1) {
            parts.share_re(i) = 0.0f;
            if (!r.centric) parts.share_im(i) = 0.0f;
            continue;
        }
        const float x = sites.x(i), y = sites.y(i), z = sites.z(i);
        float a1 = 0.0f, b2 = 0.0f;
        for (int32_t j = 1; j <= r.NSYMM; ++j) {
            const int32_t it = phase_step(phase_turns(r, j, x, y, z));
            a1 += r.SICO(it + 2500);
            if (!r.centric) b2 += r.SICO(it);
        }
        // b() is B11 for an anisotropic atom, read as B; the mode never runs on such a model.
        const float tf = KEYT == 1 ? TBPOV * sites.occupancy(i) : sites.occupancy(i) * std::exp(-sites.b(i) * r.STL2);
        const float re = tf * (r.FFF(ij) * a1);
        parts.share_re(i) = re;
        FAP += re;
        if (!r.centric) {
            const float im = tf * (r.FFF(ij) * b2);
            parts.share_im(i) = im;
            FBP += im;
        }
    }
}

void sum_p1(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT, FSpan<const float> HKL,
            FSpan<const float> FFF, FSpan<const float> SICO, float& FAP, float& FBP) {
    FAP = 0.0f;
    FBP = 0.0f;
    for (int32_t i = 1; i <= NAT; ++i) {
        const int32_t ij = ITAT(i);
        if (ij < 1) continue;
        const float trig = HKL(1) * sites.x(i) + HKL(2) * sites.y(i) + HKL(3) * sites.z(i);
        const int32_t it = phase_step(trig);
        FAP += FFF(ij) * SICO(it + 2500);
        FBP += FFF(ij) * SICO(it);
    }
}

float phase_degrees(float FAP, float FBP, float FP, float degree) {
    if (!(FP > 0.001f)) return 0.0f;
    float phi = std::atan2(FBP, FAP) / degree;
    if (phi < 0.0f) phi = phi + 360.0f;
    // A tiny negative angle plus 360 can round to 360 itself in single precision.
    if (phi >= 360.0f) phi = phi - 360.0f;
    return phi;
}

// ---- FCALII ----------------------------------------------------------------------------------

void FCALII() {
    const int32_t nat = XDATX.NAT;
    const int32_t ntype = CRYSA.NTYPE < 10 ? CRYSA.NTYPE : 10;
    // Each atom counts AMULT x its stored occupancy, the count the first set-up makes for the
    // same list (the occupancy is already per image), so both give one p^2 for one list.
    count_model_types(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, nat, CRYSA.AMULT);
    float sp = 0.0f, sa = 0.0f;
    for (int32_t j = 1; j <= ntype; ++j) {
        const float f = FCALX.FF(2, j);
        sp += FCALCA.CELPAR(j) * f * f;
        sa += CRYSA.CELALL(j) * f * f;
    }
    if (!(sa > 0.0f)) KERROR(" FCALII: cell contents scatter nothing (no types or counts)", 0, "FCALII");
    XDATX.PSQ = sp / sa;
    XDATX.P1SQ = XDATX.PSQ / static_cast<float>(CRYSA.NSYMM * CRYSA.ICENT);
    XDATX.BPAV = 0.0f;
    if (XDATX.KEYT > 1) {
        const ConstAtomSites sites(ATOMX.ATXYZ);
        float sum = 0.0f;
        float weight = 0.0f;
        for (int32_t i = 1; i <= nat; ++i) {
            const int32_t z2 = ATOMX.IZAT(i) * ATOMX.IZAT(i);
            // b() is B11 of an anisotropic atom (after ATBETA its reciprocal form), read as B.
            sum += sites.b(i) * static_cast<float>(z2);
            weight += static_cast<float>(z2);
        }
        // Without a weighted atom there is no mean: Bp keeps its value.
        if (weight > 0.0f) {
            XDATX.BPAV = sum / weight;
            WR24();
            aux(" ");
            aux(" FCALII: Averaged value of Bp for known atoms: Bp = " + edit_F(XDATX.BPAV, 8, 3));
            aux(" ");
            XDATX.BP = XDATX.BPAV;
        }
    }
    if (XDATX.PSQ > 1.1f) listing(" Warning: P**2:" + edit_F(XDATX.PSQ, 7, 3));
    WR24();
    const int32_t ismax = INT(400.0f * XDATX.STLMAX + 0.04f) + 2;
    if (ismax > kTableSteps) KERROR("STLMAX reset?", 270, "FCALII");
    for (int32_t is = 1; is <= ismax; ++is) {
        const float s = static_cast<float>(is - 1) * 0.0025f;
        const float s2 = s * s;
        float sum = 0.0f;
        for (int32_t j = 1; j <= ntype; ++j) sum += FCALCA.CELPAR(j) * FCALX.FF(is, j) * FCALX.FF(is, j);
        FCALX.SUMF2P(is) = sum;
        FCALX.EXPBR(is) = std::exp(-XDATX.BR * s2);
        FCALX.EXPBP(is) = std::exp(-XDATX.BP * s2);
    }
}

// ---- The per-reflection routines -------------------------------------------------------------

namespace {

ReflectionTerms terms_for(const StructureFactorState& st) {
    ReflectionTerms r;
    r.HKLX = FCALCA.HKLX;
    r.ADTRIG = st.ADTRIG;
    r.NSYMM = CRYSA.NSYMM;
    r.centric = CRYSA.ICENT == 2;
    r.FFF = st.FFF;
    r.SFAC = FCALX.SFAC;
    r.STL2 = FCALCA.STL2;
    r.SICO = FCALX.SICO;
    return r;
}

// Steps common to FCALC1 and FCALC7: grid position, form factors, equivalents, translations.
GridPosition prepare_reflection(StructureFactorState& st) {
    const GridPosition g = grid_position(FCALCA.STL);
    FCALCA.ISS = g.ISS;
    interpolate_form_factors(g, FCALX.FF, FCALCA.CELPAR, CRYSA.NTYPE, st.FFF);
    HKLEX1(FCALCA.HKLX.col(1), FCALCA.HKLX);
    if (CRYSA.NSYMM > 1) translation_phases(FCALCA.HKLX.col(1), CRYSA.TSYMM, FCALCA.ITRS, CRYSA.NSYMM, st.ADTRIG);
    return g;
}

}  // namespace

void FCALC1(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7) {
    StructureFactorState& st = fcalc1_state;
    prepare_reflection(st);
    const ReflectionTerms r = terms_for(st);
    const int32_t nat = XDATX.NAT < NAT7 ? XDATX.NAT : NAT7;
    if (XDATX.KEYT != 1) {
        sum_individual(ATXYZ, ITAT, nat, r, FCALCA.FAP, FCALCA.FBP);
        FCALCA.FP = CRYSA.ASYMCL * std::sqrt(FCALCA.FAP * FCALCA.FAP + FCALCA.FBP * FCALCA.FBP);
    } else {
        sum_overall(ATXYZ, ITAT, nat, r, FCALCA.FAP, FCALCA.FBP);
        FCALCA.FP = FCALX.EXPBP(FCALCA.ISS) * CRYSA.ASYMCL *
                    std::sqrt(FCALCA.FAP * FCALCA.FAP + FCALCA.FBP * FCALCA.FBP);
    }
    FCALCA.PHIP = phase_degrees(FCALCA.FAP, FCALCA.FBP, FCALCA.FP);
}

void FCALC2(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7) {
    StructureFactorState& st = fcalc2_state;
    const GridPosition g = grid_position(FCALCA.STL);
    FCALCA.ISS = g.ISS;
    interpolate_form_factors(g, FCALX.FF, FCALCA.CELPAR, CRYSA.NTYPE, st.FFF);
    HKLEX1(FCALCA.HKLX.col(1), FCALCA.HKLX);
    int32_t ieps = 1, ieps2 = 1;
    HKLEX2(FCALCA.HKLX, FCALCA.IDHKL, ieps, ieps2);
    FCALCA.EPSIL = static_cast<float>(ieps);
    FCALCA.EPSIL2 = static_cast<float>(ieps2);
    const int32_t nat = XDATX.NAT < NAT7 ? XDATX.NAT : NAT7;
    for (int32_t j = 1; j <= CRYSA.NSYMM; ++j) {
        if (FCALCA.IDHKL(j) != 0) {
            const int32_t k = std::abs(FCALCA.IDHKL(j));
            FCALCA.FPEXP(1, j) = static_cast<float>(-k);
            float phi = FCALCA.FPEXP(2, k);
            if (phi < 0.0001f) phi = 0.0001f;
            FCALCA.FPEXP(2, j) = FCALCA.IDHKL(j) < 0 ? -phi : phi;
            continue;
        }
        sum_p1(ATXYZ, ITAT, nat, FCALCA.HKLX.col(j), st.FFF, FCALX.SICO, FCALCA.FAP, FCALCA.FBP);
        FCALCA.FP = FCALX.EXPBP(FCALCA.ISS) * CRYSA.ALATT *
                    std::sqrt(FCALCA.FAP * FCALCA.FAP + FCALCA.FBP * FCALCA.FBP);
        FCALCA.PHIP = phase_degrees(FCALCA.FAP, FCALCA.FBP, FCALCA.FP);
        FCALCA.FPEXP(1, j) = FCALCA.FP;
        FCALCA.FPEXP(2, j) = FCALCA.PHIP;
    }
}

void FCALC7(ConstAtomSites ATXYZ, FSpan<const int32_t> ITAT, int32_t NAT7, float& ETAO2, AtomContributions& parts) {
    StructureFactorState& st = fcalc7_state;
    prepare_reflection(st);
    const int32_t iss = FCALCA.ISS;
    const float tbpov = FCALX.EXPBP(iss);
    const ReflectionTerms r = terms_for(st);
    const int32_t nat = XDATX.NAT < NAT7 ? XDATX.NAT : NAT7;
    sum_with_atom_parts(ATXYZ, ITAT, nat, r, XDATX.KEYT, tbpov, parts, FCALCA.FAP, FCALCA.FBP);
    ETAO2 = (FCALX.SUMF2(iss) - FCALX.SUMF2P(iss)) * FCALX.EXPBR(iss) * FCALX.EXPBR(iss) +
            FCALX.SUMF2P(iss) * FCALX.EXPBP(iss) * FCALX.EXPBP(iss);
    FCALCA.FP = CRYSA.ASYMCL * std::sqrt(FCALCA.FBP * FCALCA.FBP + FCALCA.FAP * FCALCA.FAP);
    FCALCA.PHIP = phase_degrees(FCALCA.FAP, FCALCA.FBP, FCALCA.FP, kRadiansPerDegree);
}

}  // namespace tormex

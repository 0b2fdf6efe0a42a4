// The comparison in a space group with one polar axis (COMPOL) and the shift search along that
// axis (SHIFTP, SHIFT1): heavy-atom hits in the projection across the axis give the candidate
// shifts along it, and every atom is paired under each accepted shift.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "utilities/compat.hpp"

namespace tormex {

namespace {

constexpr int32_t kPolarBins = 500;

// The axis flagged polar (1..3); 0 when none is.
int32_t polar_axis(const Blank7Record& B) {
    for (int32_t i = 1; i <= 3; ++i)
        if (B.IP(i) != 0) return i;
    return 0;
}

// Acceptance of a window against 0.3 of the greatest weight, equality included; the products of
// small whole numbers stay exact where 0.3 times a weight would not.
bool reaches_three_tenths(float weight, float best) { return 10.0f * weight >= 3.0f * best; }

}  // namespace

int32_t polar_bins(float CELLP) {
    const float T = 0.2f / CELLP;
    const float q = 1.0f / T;
    return std::clamp(NINT(q), 1, kPolarBins - 2);
}

void polar_shift_windows(FSpan<const float> DELTA, FSpan<const int32_t> W, int32_t NHIT, float CELLP, int32_t ROOM,
                         float& WENDO, std::vector<PolarShift>& accepted) {
    if (ROOM <= 0) return;
    FArray<float, kPolarBins> S, WK, TK, VK;
    const int32_t KM = polar_bins(CELLP);
    const float XYZINC = 1.0f / static_cast<float>(KM);
    for (int32_t n = 1; n <= NHIT; ++n) {
        const int32_t K = std::clamp(static_cast<int32_t>(DELTA(n) / XYZINC) + 1, 1, KM + 1);
        S(K) += DELTA(n) * static_cast<float>(W(n));
        WK(K) += static_cast<float>(W(n));
    }
    // Differences that round onto the end of the axis belong to its last bin; the two bins past
    // the end repeat the first two, so windows run on round the axis.
    S(KM) += S(KM + 1);
    WK(KM) += WK(KM + 1);
    auto wrap = [&] {
        S(KM + 1) = S(1);
        S(KM + 2) = S(2);
        WK(KM + 1) = WK(1);
        WK(KM + 2) = WK(2);
    };
    wrap();
    int32_t held = 0;
    bool first = true;
    for (;;) {
        int32_t KSHIF = 0;
        float WSHIF = 0.0f;
        for (int32_t K = 1; K <= KM; ++K) {
            TK(K) = S(K) + S(K + 1) + S(K + 2);
            VK(K) = WK(K) + WK(K + 1) + WK(K + 2);
            if (VK(K) > 1.0f) TK(K) = TK(K) / VK(K);
            if (VK(K) > WSHIF) {
                WSHIF = VK(K);
                KSHIF = K;
            }
        }
        if (KSHIF == 0) return;
        const float WEND = WSHIF;
        if (!reaches_three_tenths(WEND, WENDO)) return;
        accepted.push_back(PolarShift{TK(KSHIF), WEND});
        ++held;
        if (first && WEND > WENDO) WENDO = WEND;
        first = false;
        if (held >= ROOM) return;
        const int32_t K1 = (KSHIF % KM) + 1;
        const int32_t K2 = (K1 % KM) + 1;
        for (const int32_t K : {KSHIF, K1, K2}) {
            S(K) = 0.0f;
            WK(K) = 0.0f;
        }
        wrap();
    }
}

void SHIFTP(int32_t JOR, int32_t& JORP, float& WENDO) { SHIFT1(JOR, JORP, WENDO); }

void SHIFT1(int32_t JOR, int32_t& JORP, float& WENDO) {
    Blank7Record& B = BLANK7;
    if (JORP >= kCompareCandidates) {
        aux(" More then 32 shift vectors! reduce..");
        return;
    }
    const int32_t P = polar_axis(B);
    if (P == 0) return;
    const int32_t n = std::min(B.NSUM(JOR), kCompareAtoms);
    FArray<float, kCompareAtoms> delta;
    FArray<int32_t, kCompareAtoms> weight;
    for (int32_t IX = 1; IX <= n; ++IX) {
        delta(IX) = B.DELXYZ(P, JOR, IX);
        weight(IX) = B.IZXYZ(JOR, IX);
    }
    std::vector<PolarShift> shifts;
    polar_shift_windows(delta, weight, n, CRYSA.CELL(P), kCompareCandidates - JORP, WENDO, shifts);
    for (const PolarShift& s : shifts) {
        ++JORP;
        B.PSHIF(P, JORP) = s.shift;
        B.ZSHIF(JORP) = s.weight;
        B.ISHIF(JORP) = JOR;
    }
}

namespace {

// The least atomic number of the heavy atoms that find the candidate shifts: halfway between the
// heaviest element of the cell contents and their mean over the non-hydrogen atoms, 4 when that
// falls below 20.
int32_t heavy_atom_threshold() {
    FArray<FStr<2>, 10> ACELTY;
    FArray<int32_t, 10> NCELTY, NCELLZ;
    CELZAT(ACELTY, NCELTY, NCELLZ);
    int32_t TATOMS = 0, zsum = 0;
    for (int32_t N = 1; N <= std::clamp(CRYSA.NTYPE, 0, 10); ++N) {
        if (NCELLZ(N) < 2) continue;
        TATOMS += NCELTY(N);
        zsum += NCELTY(N) * NCELLZ(N);
    }
    // Cell contents of hydrogen alone leave every non-hydrogen atom in the search.
    const float AVZ = TATOMS > 0 ? static_cast<float>(zsum) / static_cast<float>(TATOMS) : 0.0f;
    const float ZMAX = static_cast<float>(NCELLZ(1));
    int32_t IZMAX = static_cast<int32_t>((ZMAX + AVZ) / 2.0f);
    if (IZMAX < 20) IZMAX = 4;
    put_line(unit::kLis6, " Threshold: Z(min) =" + edit_I(IZMAX, 3));
    return IZMAX;
}

// Stage 1: the hits of the heavy atoms in the projection across the polar axis, for every origin
// candidate and hand: each hit's weight (IZXYZ) and its difference along the axis (DELXYZ).
void collect_projection_hits(const PairingGeometry& g, Blank7Record& B, const CompareAtomsRecord& L, int32_t NOT,
                             int32_t NAT, int32_t IZMAX) {
    const float DMAXP = 0.3f;
    const float DMAXP2 = DMAXP * DMAXP;
    bool overflow = false;
    const ConstAtomSites model = L.OTXYZ, reference = L.ATXYZ;
    Vec3f x1, x2, x3, x4, x5;
    for (int32_t IOR = 1; IOR <= B.NORIG; ++IOR) {
        for (int32_t IO = 1; IO <= NOT; ++IO) {
            if (L.IZOT(IO) < IZMAX) continue;
            for (int i = 1; i <= 3; ++i) x1(i) = model.coord(i, IO) + B.ORGVEC(i, IOR);
            for (int32_t IS = 1; IS <= g.NSYMM; ++IS) {
                for (int i = 1; i <= 3; ++i)
                    x2(i) = IS == 1 ? x1(i)
                                    : g.R(i, 1, IS) * x1(1) + g.R(i, 2, IS) * x1(2) + g.R(i, 3, IS) * x1(3) + g.T(i, IS);
                for (int32_t IC = 1; IC <= 2; ++IC) {
                    const int32_t JOR = IC == 1 ? IOR : B.NORIG + IOR;
                    for (int32_t IL = 1; IL <= g.NLATT; ++IL) {
                        for (int i = 1; i <= 3; ++i) x3(i) = IC == 1 ? x2(i) + g.TLATT(i, IL) : g.TLATT(i, IL) - x2(i);
                        for (int32_t IA = 1; IA <= NAT; ++IA) {
                            if (L.IZAT(IA) < IZMAX) continue;
                            for (int i = 1; i <= 3; ++i) {
                                x4(i) = B.IP(i) == 1 ? 0.0f : x3(i);
                                x5(i) = B.IP(i) == 1 ? 0.0f : B.XR(i, IA);
                            }
                            const float DIST2 = reduced_distance2(g, x4, x5, DMAXP);
                            if (DIST2 > DMAXP2) continue;
                            const float DIST = std::sqrt(DIST2);
                            const float W = DIST <= 0.2f ? 1.0f : (0.4f - DIST) * 5.0f;
                            const int32_t IW =
                                NINT(reference.occupancy(IA) * (W * static_cast<float>(L.IZAT(IA) * L.IZOT(IO))));
                            if (B.NSUM(JOR) >= kCompareAtoms) {
                                overflow = true;
                                continue;
                            }
                            const int32_t n = ++B.NSUM(JOR);
                            B.IZXYZ(JOR, n) = IW;
                            for (int i = 1; i <= 3; ++i)
                                B.DELXYZ(i, JOR, n) =
                                    B.IP(i) == 0 ? 0.0f : std::fmod(x3(i) - B.XR(i, IA) + 3.0f, 1.0f);
                        }
                    }
                }
            }
        }
    }
    if (overflow) aux(" COMPAT: more than 510 hits for an origin candidate; the rest are not used");
}

// Stage 2: the shifts along the axis, from the candidate with the largest sum of hit weights
// first, then from every other candidate within 0.3 of it. Gives the number of accepted shifts;
// none when no candidate has a hit (DSUMM below 0) or the best one gives no shift.
int32_t search_polar_shifts(Blank7Record& B, float& DSUMM) {
    int32_t JORBES = 0;
    DSUMM = -1.0f;
    for (int32_t JOR = 1; JOR <= 2 * B.NORIG; ++JOR) {
        B.DSUM(JOR) = 0.0f;
        if (B.NSUM(JOR) <= 0) continue;
        for (int32_t n = 1; n <= B.NSUM(JOR); ++n) B.DSUM(JOR) += static_cast<float>(B.IZXYZ(JOR, n));
        if (B.DSUM(JOR) > DSUMM) {
            DSUMM = B.DSUM(JOR);
            JORBES = JOR;
        }
    }
    if (DSUMM < 0.0f) return 0;
    float WENDO = 0.0f;
    int32_t JORP = 0;
    SHIFTP(JORBES, JORP, WENDO);
    if (JORP == 0) return 0;
    for (int32_t JOR = 1; JOR <= 2 * B.NORIG; ++JOR) {
        if (JOR == JORBES) continue;
        if (reaches_three_tenths(B.DSUM(JOR), DSUMM)) SHIFTP(JOR, JORP, WENDO);
    }
    return JORP;
}

// Stage 3: every atom paired under each accepted shift, one pair-table candidate per shift.
void pair_under_polar_shifts(const PairingGeometry& g, Blank7Record& B, const CompareAtomsRecord& L, int32_t NOT,
                             int32_t NAT, int32_t JORP) {
    B.ISC.fill(0);
    B.DSC.fill(0.0f);
    B.NSUM.fill(0);
    FArray<int32_t, kCompareAtoms> partner;
    FArray<float, kCompareAtoms> dist;
    for (int32_t k = 1; k <= JORP; ++k) {
        const int32_t JOR = B.ISHIF(k);
        const int32_t IOR = JOR <= B.NORIG ? JOR : JOR - B.NORIG;
        const int32_t IC = JOR <= B.NORIG ? 1 : 2;
        B.NSUM(k) = pair_candidate(g, L.OTXYZ, NOT, B.XR, NAT, B.ORGVEC.col(IOR), IC, IC, B.PSHIF.col(k), B.DMAX,
                                   B.DMAX2, partner, dist);
        for (int32_t IO = 1; IO <= NOT; ++IO) {
            B.ISC(k, IO) = partner(IO);
            B.DSC(k, IO) = dist(IO);
        }
    }
}

}  // namespace

void COMPOL(int32_t IPAT) {
    Blank7Record& B = BLANK7;
    const CompareAtomsRecord& L = COMPARE_ATOMS;
    const int32_t NOT = COMPX.NOT;
    const int32_t NAT = XDATX.NAT;
    const PairingGeometry g = pairing_geometry();

    const int32_t IZMAX = heavy_atom_threshold();
    B.IZXYZ.fill(0);
    B.PSHIF.fill(0.0f);
    collect_projection_hits(g, B, L, NOT, NAT, IZMAX);

    float DSUMM = 0.0f;
    const int32_t JORP = search_polar_shifts(B, DSUMM);
    if (DSUMM < 0.0f) {
        put_line(unit::kLis6, " Not a single hit ! ");
        return;
    }
    if (JORP == 0) {
        put_line(unit::kLis6, " No suitable shift found ! ");
        return;
    }
    pair_under_polar_shifts(g, B, L, NOT, NAT, JORP);
    COMPRI(JORP, IPAT);
}

}  // namespace tormex

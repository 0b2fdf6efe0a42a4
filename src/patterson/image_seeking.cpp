/*
 * Searches for images of a heavy-atom set, that is, choices of one position per point whose mutual
 * vectors agree with the Patterson map, and ranks them among the kept sets. VIMAGE collects
 * admissible vectors for each pair of points and passes them to COIMAG. There SELVWP picks a view
 * point and groups its vectors, USET1G walks the combinations depth by depth, VECRIN tests each
 * added point against the earlier ones, and VEC2FP turns a full image into coordinates. The steps
 * share one ImagevRecord, and values saved per depth let the walk step back without recomputing.
 */
#include "patterson/image_seeking.hpp"

#include <algorithm>
#include <string>

#include "kernel/lattice_geometry.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/scan_records.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The value a closing pair vector must exceed.
constexpr float VALMIN = 0.0f;
// Admissible positions of the second point of a pair that one pair may keep, at most.
constexpr int32_t kPairAlternatives = 20;

// One step of the enumeration at depth J: the next element that depth J may take (reach rule),
// with the extension mark behind it.
bool advance_depth(FSpan<const int32_t> IP, int32_t NP, FSpan<int32_t> ISET, int32_t J, int32_t MI, int32_t MXI) {
    // Each block gives at most one element, so depth J must leave MI - J blocks for later depths.
    // With 5 blocks and MI = 3, depth 1 may use blocks 1 to 3, depth 2 up to 4 and depth 3 all 5.
    const int32_t N = std::min(NP + J - MI, NP);
    if (N < 1) return false;
    if (ISET(J) + 1 > IP(N)) return false;
    ISET(J) = ISET(J) + 1;
    if (J < MXI) {
        // Finds the block of the element just taken and sets the next depth to that block's end,
        // so its first step enters the next block. With ends 2, 5, 6 and element 3 taken, the mark
        // is 5 and the next depth starts at element 6.
        int32_t M = 1;
        for (int32_t m = N; m >= 2; --m) {
            if (ISET(J) > IP(m - 1)) {
                M = m;
                break;
            }
        }
        ISET(J + 1) = IP(M);
    }
    return true;
}

}  // namespace

void USET1G(ImageEnumeration& E, const BlockCombinations& blocks, FSpan<int32_t> ISET, int32_t& I, bool& BRI) {
    const FSpan<const int32_t> IP = blocks.IP;
    const int32_t NP = blocks.NP, MI = blocks.MI, MAXI = blocks.MAXI;
    int32_t& MXI = E.MXI;
    if (I == 0) {
        BRI = false;
        MXI = std::min(MAXI, NP);
        if (MXI <= 0 || MI > MXI) return;
        ISET(1) = 0;
        I = advance_depth(IP, NP, ISET, 1, MI, MXI) ? 1 : 0;
        return;
    }
    // BRI rejects the newest element: after stepping back, I + 1 is its own depth, so it is
    // replaced and not extended.
    if (BRI) {
        BRI = false;
        I = I - 1;
    }
    const int32_t J1 = std::min(I + 1, MXI);
    for (int32_t J = J1; J >= 1; --J) {
        if (advance_depth(IP, NP, ISET, J, MI, MXI)) {
            I = J;
            return;
        }
    }
    I = 0;
}

// The view point is the one with the fewest pair vectors, but at least one; the lowest number wins
// a tie. Its vectors are listed in blocks by rising point number, and VECRIN relies on that order
// when it looks up pairs with the lower number first.
void SELVWP(ImagevRecord& V, int32_t /*NVIEW*/, int32_t /*NDELP*/, bool& READY) {
    READY = false;
    int32_t least = V.NVEC + 1;
    for (int32_t p = 1; p <= V.NPONTS; ++p) {
        int32_t count = 0;
        for (int32_t k = 1; k <= V.NVEC; ++k) {
            if (std::abs(V.NP1P2(2, k)) == p || V.NP1P2(1, k) == p) ++count;
        }
        if (count != 0 && count < least) {
            V.NVWP = p;
            least = count;
        }
    }
    int32_t n = 0;
    int32_t blocks = 0;
    const ConstPairVectors pairs(V.VEC);
    const PairVectors views(V.VECVWP);
    for (int32_t p = 1; p <= V.NPONTS; ++p) {
        if (p == V.NVWP) continue;
        for (int32_t m = 1; m <= V.NVEC; ++m) {
            const int32_t first = V.NP1P2(1, m);
            const int32_t second = V.NP1P2(2, m);
            if (std::abs(second) == p && first == V.NVWP) {
                ++n;
                views.copy_from(pairs, m, n);
                V.IVWP(n) = second;
            } else if (std::abs(second) == V.NVWP && first == p) {
                ++n;
                if (second > 0) {
                    // Stored from p to the view point: turned round to lead from the view point.
                    INVAB(pairs.vector(m), views.vector(n), 3);
                    views.value(n) = pairs.value(m);
                    V.IVWP(n) = p;
                } else {
                    // It leads to the view point's inverted position, which is the same as the
                    // vector from the view point to p's inverted position.
                    views.copy_from(pairs, m, n);
                    V.IVWP(n) = -p;
                }
            }
        }
        ++blocks;
        // A point without vectors still closes an empty block: 2, 0 and 1 vectors give the ends 2,
        // 2, 3.
        V.IVP(blocks) = n;
    }
    V.NVVW = n;
}

// The point at depth NI passes if its vector to each earlier point matches a stored pair vector
// within DMAX. Depth NI builds on the values saved for NI - 1, so depths must be entered in order
// from 1, where DMAX is also set. On failure nothing is saved, and VALUIM and SUMVIM are left
// partial.
void VECRIN(ImageSeeking& W, int32_t NI, float PVECVJ, float PVECJJ, float& VALUIM, float& SUMVIM, bool& RING) {
    const ImagevRecord& V = W.V;
    RingTestValues& S = W.ring;
    if (NI <= 1) {
        VALUIM = std::min(PVECJJ, PVECVJ);
        SUMVIM = PVECJJ + PVECVJ;
        S.VALIMN(1) = VALUIM;
        S.SUMIMN(1) = SUMVIM;
        S.DMAX = kRingTolerance;
        RING = true;
        return;
    }
    const int32_t J = V.IMPNTS(NI);
    const ConstPairVectors pairs(V.VEC);
    VALUIM = std::min({S.VALIMN(NI - 1), PVECJJ, PVECVJ});
    SUMVIM = S.SUMIMN(NI - 1) + (PVECJJ + PVECVJ);
    for (int32_t i = 1; i <= NI - 1; ++i) {
        Vec3f d;
        // This leads from the newer point to the earlier one, against the stored direction, so the
        // first case below turns the pair vector round.
        VMINV(V.VECIM.col(i), V.VECIM.col(NI), d.flat(), 3);
        const int32_t P = V.IMPNTS(i);
        float best = VALMIN;
        bool found = false;
        for (int32_t k = 1; k <= V.NVEC; ++k) {
            Vec3f pair;
            if (V.NP1P2(1, k) == P && V.NP1P2(2, k) == J) {
                INVAB(pairs.vector(k), pair.flat(), 3);
            } else if (V.NP1P2(1, k) == -P && V.NP1P2(2, k) == -J) {
                // Here the earlier point is inverted, which already reverses the direction: for
                // points at -a and -b the difference is b - a, just as stored.
                KERNAB(pairs.vector(k), pair.flat(), 3);
            } else {
                continue;
            }
            if (ISELFD(d.flat(), pair.flat(), S.DMAX) == 1 && pairs.value(k) > best) {
                best = pairs.value(k);
                found = true;
            }
        }
        if (!found) {
            RING = false;
            return;
        }
        VALUIM = std::min(VALUIM, best);
        SUMVIM = SUMVIM + best;
    }
    S.VALIMN(NI) = VALUIM;
    S.SUMIMN(NI) = SUMVIM;
    RING = true;
}

// Writes atoms in point order, not depth order, and returns the sum of their multiplicities. NIP
// counts the view point, so the depths end at NIP - 1. An inverted point needs no special case, as
// its vector already leads to the inverted position.
float VEC2FP(FSpan2<const float> XEO, int32_t NXEO, FSpan2<const float> VECIM, int32_t NVWP,
             FSpan<const int32_t> IMPNTS, int32_t NIP, FSpan<float> XF) {
    int32_t atoms = 0;
    float ATMS = 0.0f;
    const ConstSearchPeaks points(XEO);
    const PassSet image(XF);
    for (int32_t p = 1; p <= NXEO; ++p) {
        if (p == NVWP) {
            ++atoms;
            KERNAB(XEO.col(NVWP), image.position_span(atoms), 3);
        } else {
            int32_t depth = 0;
            for (int32_t i = 1; i <= NIP - 1; ++i) {
                if (std::abs(IMPNTS(i)) == p) {
                    depth = i;
                    break;
                }
            }
            if (depth == 0) continue;
            ++atoms;
            VPLUSV(XEO.col(NVWP), VECIM.col(depth), image.position_span(atoms), 3);
        }
        image.weight(atoms) = points.multiplicity(p);
        ATMS = ATMS + points.multiplicity(p);
    }
    return ATMS;
}

// Shares the room for pair vectors evenly, so VIMAGE stays within MXVC: 5 points make 10 pairs,
// and each may keep a tenth of the room, but at most 20. Fewer than two points would make the
// divisor zero.
int32_t pair_alternatives(int32_t NPONTS) {
    if (NPONTS < 2 || NPONTS > MXHEAV) throw InternalError("pair_alternatives: a set of " + std::to_string(NPONTS) + " points");
    return std::min(MXVC / (NPONTS * (NPONTS - 1) / 2), kPairAlternatives);
}

void VIMAGE(ImageSeeking& W, FSpan<const float> PLIM, FSpan2<float> X, int32_t& NSTSX, ImageBudget& budget,
            const ImageMinimumInputs& minima) {
    ImagevRecord& V = W.V;
    V.NVEC = 0;
    // A set of one point has no pair, so no image; it is left before the pair count divides.
    if (V.NPONTS < 2) return;
    const int32_t MX2 = pair_alternatives(V.NPONTS);
    constexpr bool PATSYM = false;
    constexpr bool TLATTI = false;
    constexpr bool ENANTI = true;
    float PLIMF = PLIM(3);
    FArray<float, 3, kMemberImages> XN1Q;
    FArray<float, kScanRecordLength, kOriginScanRecords> XN2OUT;
    const ConstScanRecords found(XN2OUT);
    for (int32_t N1 = 1; N1 <= V.NPONTS - 1; ++N1) {
        int32_t NEQP = 0;
        ALLEQP(minima.crystal, V.XEO.col(N1).sub(1, 3), XN1Q.flat(), kMemberImages, PATSYM, TLATTI, NEQP);
        for (int32_t N2 = N1 + 1; N2 <= V.NPONTS; ++N2) {
            // Points up to NPONT1 form one group, the rest another. With NPONT1 = 3, pair 1-2
            // takes PLIM(1), pair 2-5 crosses the groups and takes PLIM(2), and pair 4-5 takes
            // PLIM(3).
            if (V.NPONT1 != 0) {
                if (N2 <= V.NPONT1) {
                    PLIMF = PLIM(1);
                } else if (N1 <= V.NPONT1) {
                    PLIMF = PLIM(2);
                } else {
                    PLIMF = PLIM(3);
                }
            }
            // OCMINF overwrites this with the number found, so it is set again for each pair.
            int32_t NOUT = MX2;
            OCMINF(V.XEO.col(N2).sub(1, 3), PlacedMembers{XN1Q.flat(), NEQP, 1, 0}, ENANTI, PLIMF, XN2OUT, NOUT, minima);
            if (V.NVEC + NOUT > MXVC) throw InternalError("VIMAGE: more pair vectors than " + std::to_string(MXVC));
            for (int32_t K2 = 1; K2 <= NOUT; ++K2) {
                ++V.NVEC;
                VMINV(found.position_span(K2), V.XEO.col(N1).sub(1, 3), PairVectors(V.VEC).vector(V.NVEC), 3);
                PairVectors(V.VEC).value(V.NVEC) = found.height(K2);
                V.NP1P2(1, V.NVEC) = N1;
                // A negative number records that the inverted N2 fits; N1 is stored as given, and
                // SELVWP and VECRIN build on that.
                V.NP1P2(2, V.NVEC) = found.given_hand(K2) ? N2 : -N2;
            }
        }
    }
    COIMAG(W, PLIM(3), X, NSTSX, budget);
}

namespace {

// The image in XF duplicates a kept set: equal score within 0.01 and equal value sum within 0.1
// (or within half a percent of it). The kept sets are visited best first, so the walk ends at the
// first one scored clearly below.
bool duplicates_kept_set(const ImagevRecord& V, FSpan2<const float> X, int32_t NSTSX, float SUMVIM) {
    const ConstPassSet image(V.XF.flat());
    for (int32_t k = 1; k <= NSTSX; ++k) {
        const ConstPassSet kept = pass_set(X, V.INX(k));
        if (kept.score() < image.score() - 0.01f) return false;
        if (kept.score() > image.score() + 0.01f) continue;
        const float sum = kept.image_sum();
        // The fixed window decides for sums below 20, the relative one above: a sum of 400 allows
        // a difference of just under 2.
        if ((SUMVIM - 0.1f < sum && sum < SUMVIM + 0.1f) || std::fabs(sum - SUMVIM) < 0.005f * SUMVIM) return true;
    }
    return false;
}

// Counts one combination tried against the budgets; false (with the listing line) when a budget
// is spent and the search of this set must stop.
bool within_budget(const ImagevRecord& V, ImageBudget& budget, int32_t complete) {
    if (budget.tried >= budget.per_set || budget.left <= 0) {
        budget.set_cut = true;
        // Tells a spent common budget, which carries over from set to set, from the spent share of
        // this set alone.
        budget.call_cut = budget.left <= 0;
        const int32_t set = ConstPassSet(V.XF.flat()).candidate();
        const std::string head = " Set" + edit_I(set, 4) + ": search cut after " + std::to_string(budget.tried) + " images";
        const std::string line = budget.call_cut ? head + "; later sets not searched"
                                                 : head + "," + edit_I(complete, 7) + " complete";
        listing(line);
        return false;
    }
    ++budget.tried;
    --budget.left;
    return true;
}

}  // namespace

void COIMAG(ImageSeeking& W, float PLIM, FSpan2<float> X, int32_t& NSTSX, ImageBudget& budget) {
    ImagevRecord& V = W.V;
    if (X.rows() != kPassSetRows || X.cols() < kPassSets || NSTSX < 0 || NSTSX > kPassSets) {
        throw InternalError("COIMAG: a kept-set table of the wrong shape");
    }
    budget.tried = 0;
    budget.set_cut = false;
    int32_t I = 0;
    const int32_t MAXI = V.NPONTS - 1;
    bool READY = false;
    SELVWP(V, 0, 0, READY);
    FArray<int32_t, MXHEAV> ICOP;
    bool BRI = false;
    // The view point belongs to each image without being enumerated, hence the counts less 1.
    // MINPTS is read once here, so raising it below does not alter the walk under way.
    const BlockCombinations blocks{V.IVP.flat(), V.NPONTS - 1, V.MINPTS - 1, MAXI};
    USET1G(W.enumeration, blocks, ICOP, I, BRI);
    float VALIM = 0.0f;
    float SUMVIM = 0.0f;
    int32_t complete = 0;
    while (I != 0) {
        int32_t NP = 0;
        for (;;) {
            if (!within_budget(V, budget, complete)) return;
            const int32_t NVW = ICOP(I);
            V.IMPNTS(I) = V.IVWP(NVW);
            const int32_t J = std::abs(V.IMPNTS(I));
            KERNAB(ConstPairVectors(V.VECVWP).vector(NVW), V.VECIM.col(I), 3);
            const float PVECVJ = ConstPairVectors(V.VECVWP).value(NVW);
            const float PVECJJ = ConstSearchPeaks(V.XEO).height(J);
            bool RING = false;
            VECRIN(W, I, PVECVJ, PVECJJ, VALIM, SUMVIM, RING);
            // USET1G moves I, so the depth just tested is kept for comparison.
            const int32_t IL = I;
            if (RING) {
                USET1G(W.enumeration, blocks, ICOP, I, BRI);
                if (I > IL) continue;
                // The walk did not deepen, so the image ends with IL points and the view point: a
                // ring closed at depth 4 gives 5.
                NP = IL + 1;
            } else {
                // The failed point must not be extended. Another candidate at this depth keeps the
                // branch going; otherwise the image ends with the IL - 1 earlier points and the
                // view point.
                BRI = true;
                USET1G(W.enumeration, blocks, ICOP, I, BRI);
                if (I >= IL) continue;
                NP = IL;
            }
            break;
        }
        // Only images that hold every point of the set are scored.
        if (NP != V.MAXPTS) continue;
        const float ATMS = VEC2FP(V.XEO, V.MAXPTS, V.VECIM, V.NVWP, V.IMPNTS, NP, V.XF);
        ++complete;
        const PassSet image(V.XF.flat());
        image.atom_count() = static_cast<float>(NP);
        image.image_atoms() = ATMS;
        // Among images of equal atom count the smallest value decides; each further atom adds PMAX
        // - PLIM.
        image.score() = VALIM + ATMS * (PMAX - PLIM);
        image.image_sum() = SUMVIM;
        // A duplicate of a kept set is dropped whole; an image that a full table turns away still
        // raises the bound below.
        if (duplicates_kept_set(V, X, NSTSX, SUMVIM)) continue;
        EL2AR2(V.XF.flat(), kPassSetRows, NXFVAL, X.flat().sub(1, kPassSetRows * kPassSets), kPassSets, NSTSX,
               V.INX.flat());
        if (ATMS > V.FATSMX) {
            V.FATSMX = ATMS;
            // The 0.01 absorbs rounding in the summed multiplicities: 3.9999 still raises a bound
            // of 3 to 4, and 4.5 gives 4 as well.
            if (static_cast<float>(V.MINPTS) < ATMS - 0.01f) V.MINPTS = INT(ATMS + 0.01f);
        }
    }
}

}  // namespace tormex

#include "translation/overlap_table.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/symmetry_images.hpp"
#include "runtime/intrinsics.hpp"
#include "translation/search_vectors.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

// The bounds for the limit DMAX1. They are made on the first call of the run, and again only
// if the limit or the loaded crystal data ever differ from those they were made for (within a
// run neither changes).
const OverlapDistanceBounds& bounds_for(const CrysaRecord& crystal, OverlapDistanceBounds& b, float DMAX1) {
    if (b.DMA1CH || DMAX1 != b.DMAX1 || !built_for_loaded_data(b.load)) {
        for (int i = 1; i <= 3; ++i) b.DM1(i) = std::fabs(DMAX1 * crystal.RCELL(i));
        b.DMASQ1 = DMAX1 * DMAX1;
        b.DMA1CH = false;
        b.DMAX1 = DMAX1;
        b.load = crystal_data_load();
    }
    return b;
}

// ISELGG's test with its bounds made: the per-axis bounds first, the metric product only for a
// pair that passes them.
inline bool within_bounds(const FArray<float, 3, 3>& R, const OverlapDistanceBounds& b, FSpan<const float> X,
                          FSpan<const float> Y, float& DISTSQ) {
    Vec3f d;
    for (int i = 1; i <= 3; ++i) {
        const float u = X(i) - Y(i);
        d(i) = u - ANINT(u);
        if (std::fabs(d(i)) > b.DM1(i)) return false;
    }
    float sum = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        float row = 0.0f;
        for (int k = 1; k <= 3; ++k) row = row + R(k, i) * d(k);
        sum = sum + d(i) * row;
    }
    DISTSQ = sum;
    return DISTSQ <= b.DMASQ1;
}

// Which set pairs may coincide under which signed rotation code, as GEQTVS answers it, read from
// the equivalence table once per model instead of once per vector and operation.
class Correspondence {
public:
    Correspondence(int32_t NSMAX, int32_t NSYMM, FSpan<const int32_t> IQTRVS)
        : nsmax_(NSMAX), nsymm_(NSYMM), table_(static_cast<std::size_t>(NSMAX * NSMAX * (2 * NSYMM + 1)), 0) {
        // The intramolecular vectors meet each other under every operation (their only partner
        // set is set 1); a set meets itself under the identity rotation whatever the centring.
        for (int32_t q = -NSYMM; q <= NSYMM; ++q)
            if (q != 0) set(1, 1, q);
        for (int32_t s = 2; s <= NSMAX; ++s) set(s, s, 1);
        int32_t p = 1;
        while (p <= IQTRVS.size() && IQTRVS(p) != 0) {
            const int32_t header = IQTRVS(p);
            p = p + 1;
            while (IQTRVS(p) != 0) {
                set(header, IQTRVS(p), IQTRVS(p + 1));
                p = p + 2;
            }
            p = p + 1;
        }
    }
    bool operator()(int32_t NVSET, int32_t IVS, int32_t code) const {
        return table_[index(NVSET, IVS, code)] != 0;
    }

private:
    std::size_t index(int32_t s, int32_t t, int32_t q) const {
        return static_cast<std::size_t>(((s - 1) * nsmax_ + (t - 1)) * (2 * nsymm_ + 1) + (q + nsymm_));
    }
    void set(int32_t s, int32_t t, int32_t q) {
        if (s < 1 || s > nsmax_ || t < 1 || t > s || q < -nsymm_ || q > nsymm_ || q == 0)
            throw InternalError("OVLTAB: entry (" + std::to_string(s) + ", " + std::to_string(t) + ", " +
                                std::to_string(q) + ") outside the equivalence table of the group");
        table_[index(s, t, q)] = 1;
    }
    int32_t nsmax_;
    int32_t nsymm_;
    std::vector<char> table_;
};

// The vectors of each set in bins of their reduced component along the axis whose per-axis bound
// is tightest: a partner within that bound of an image lies in the image's bin or one of its two
// neighbours, so only those bins are walked. The bins are at least the bound plus a margin wide,
// far beyond the rounding of the components, so no partner that the per-axis test would pass is
// ever left out, and the partners are still taken in ascending order. With fewer than three bins
// every partner is walked.
class PartnerBins {
public:
    PartnerBins(const VctsetRecord& V, const OverlapDistanceBounds& b) {
        axis_ = 1;
        for (int i = 2; i <= 3; ++i)
            if (b.DM1(i) < b.DM1(axis_)) axis_ = i;
        const float width = b.DM1(axis_) + 1.0e-4f;
        nbins_ = width > 0.0f && 1.0f / width < 4096.0f ? static_cast<int32_t>(1.0f / width) : 0;
        if (nbins_ < 3) {
            nbins_ = 0;
            return;
        }
        start_.assign(static_cast<size_t>(V.NSMAX * nbins_ + 1), 0);
        bin_of_.assign(static_cast<size_t>(V.NASV + 1), 0);
        for (int32_t n = 1; n <= V.NASV; ++n) {
            const int32_t key = set_of(V, n) * nbins_ + bin(V.ASVECT(axis_, n));
            bin_of_[static_cast<size_t>(n)] = key;
            ++start_[static_cast<size_t>(key + 1 - nbins_)];
        }
        for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        members_.assign(static_cast<size_t>(V.NASV), 0);
        std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
        for (int32_t n = 1; n <= V.NASV; ++n) {
            const size_t key = static_cast<size_t>(bin_of_[static_cast<size_t>(n)] - nbins_);
            members_[static_cast<size_t>(fill[key]++)] = n;
        }
    }
    bool binned() const { return nbins_ > 0; }
    int axis() const { return axis_; }

    // Calls take(I) for the vectors I <= last of set IVS in the image's bin and its neighbours, in
    // ascending order.
    template <typename Take>
    void walk(int32_t IVS, float image_component, int32_t last, Take take) const {
        const int32_t b = bin(image_component);
        const int32_t bins[3] = {b == 0 ? nbins_ - 1 : b - 1, b, b == nbins_ - 1 ? 0 : b + 1};
        size_t at[3], end[3];
        for (int k = 0; k < 3; ++k) {
            const size_t key = static_cast<size_t>((IVS - 1) * nbins_ + bins[k]);
            at[k] = static_cast<size_t>(start_[key]);
            end[k] = static_cast<size_t>(start_[key + 1]);
        }
        for (;;) {
            int best = -1;
            for (int k = 0; k < 3; ++k)
                if (at[k] < end[k] && (best < 0 || members_[at[k]] < members_[at[best]])) best = k;
            if (best < 0) return;
            const int32_t I = members_[at[best]++];
            if (I > last) return;
            take(I);
        }
    }

private:
    static int32_t set_of(const VctsetRecord& V, int32_t n) {
        int32_t s = 1;
        while (V.IPOASV(s) < n) ++s;
        return s;
    }
    int32_t bin(float x) const {
        float r = x - std::floor(x);
        int32_t k = static_cast<int32_t>(r * static_cast<float>(nbins_));
        return k >= nbins_ ? nbins_ - 1 : (k < 0 ? 0 : k);
    }
    int axis_ = 1;
    int32_t nbins_ = 0;
    std::vector<int32_t> start_;    // set s, bin k: members start_[(s-1) nbins + k] .. before the next
    std::vector<int32_t> bin_of_;   // work of the build
    std::vector<int32_t> members_;  // vector numbers, ascending within each bin
};

}  // namespace

void VECSET(const ModelEvaluationInputs& in, const ConvarRecord& CONVAR, VctsetRecord& V,
            OverlapDistanceBounds& overlap, SearchVectorLimits& limits, ImsefuRecord& IMSEFU, bool& ASYMNW) {
    OVLTAB(in.crystal, in.map.profile, V, overlap);
    if (ASYMNW) SELVEC(CONVAR, V, limits, IMSEFU);
    ASYMNW = false;
    for (int32_t J = 1; J <= V.NVV; ++J) {
        const int32_t n = V.INDXHV(J);
        for (int i = 1; i <= 3; ++i) V.VECT(i, J) = V.ASVECT(i, n);
        V.VECT(SearchVectorRow::weight, J) = V.ASVECT(VectorRow::combined_weight, n);
    }
}

void OVLTAB(const CrysaRecord& C, const ProfixRecord& profile, VctsetRecord& VCTSET, OverlapDistanceBounds& overlap) {
    VctsetRecord& V = VCTSET;
    const int32_t NSMAX = V.NSMAX;
    int32_t s1 = 0;
    for (int32_t s = 1; s <= NSMAX && s1 == 0; ++s)
        if (V.IPOASV(s) >= 1) s1 = s;
    if (s1 == 0) return;
    using R = VectorRow;
    for (int32_t n = 1; n <= V.NASV; ++n) V.ASVECT(R::combined_weight, n) = V.ASVECT(R::base_weight, n);

    const Correspondence corresponds(NSMAX, C.NSYMM, V.IQTRVS);
    const ProfixRecord& P = profile;
    const OverlapDistanceBounds& b = bounds_for(C, overlap, P.RMAX);
    auto first_of = [&](int32_t s) { return (s == 1 ? 0 : V.IPOASV(s - 1)) + 1; };
    const PartnerBins bins(V, b);
    const int bins_axis = bins.axis();
    Vec3f u, g, XS;
    for (int32_t NVSET = s1; NVSET <= NSMAX; ++NVSET) {
        for (int32_t NV = first_of(NVSET); NV <= V.IPOASV(NVSET); ++NV) {
            for (int i = 1; i <= 3; ++i) u(i) = V.ASVECT(i, NV);
            int32_t NVA = NV - 1;
            int32_t NS = 1, NLT = 1, INV = 1;
            bool FIRST = true, ALLSEQ = false;
            do {
                SYMEQU(C, ImageOperation{NS, 0, NLT, INV}, FIRST, u, g, XS);
                const int32_t code = INV * NS;
                const auto meet = [&](int32_t I) {
                    float r2 = 0.0f;
                    if (!within_bounds(C.RRMAT, b, g, V.ASVECT.col(I), r2)) return;
                    float W1 = V.ASVECT(R::combined_weight, NV);
                    float W2 = V.ASVECT(R::combined_weight, I);
                    COVERW(P, V.ASVECT(R::base_weight, NV), W1, V.ASVECT(R::base_weight, I), W2, I == NV, r2);
                    V.ASVECT(R::combined_weight, NV) = W1;
                    if (I != NV) V.ASVECT(R::combined_weight, I) = W2;
                };
                for (int32_t IVS = 1; IVS <= NVSET; ++IVS) {
                    if (!corresponds(NVSET, IVS, code)) continue;
                    const int32_t last = V.IPOASV(IVS) < NVA ? V.IPOASV(IVS) : NVA;
                    if (bins.binned()) {
                        bins.walk(IVS, g(bins_axis), last, meet);
                    } else {
                        for (int32_t I = first_of(IVS); I <= last; ++I) meet(I);
                    }
                }
                // Under the identity a vector is not compared with itself; under every other
                // operation it is.
                if (NS == 1 && NLT == 1 && INV == 1) NVA = NV;
                bool SMOD = false;
                NEXSYM(NS, NLT, INV, C.NSYMM, C.NLATT, SMOD, ALLSEQ);
                FIRST = SMOD;
            } while (!ALLSEQ);
        }
    }
}

void GEQTVS(const DunselRun& run, int32_t NVSET, int32_t IVS, int32_t INS, bool& CONOVL) {
    CONOVL = true;
    if (NVSET == 1) return;
    if (INS == 1 && IVS == NVSET) return;
    CONOVL = false;
    const FSpan<const int32_t> T = run.scoring.VCTSET.IQTRVS;
    int32_t p = 1;
    while (T(p) != 0) {
        const int32_t header = T(p);
        if (header > NVSET) return;
        if (header < NVSET) {
            p = p + 1;
            while (T(p) != 0) p = p + 1;
            p = p + 1;
            continue;
        }
        for (int32_t k = p + 1; T(k) != 0; k += 2) {
            if (T(k) > IVS) return;
            if (T(k) == IVS && T(k + 1) == INS) {
                CONOVL = true;
                return;
            }
        }
        return;
    }
}

bool ISELGG(const CrysaRecord& crystal, OverlapDistanceBounds& overlap, FSpan<const float> X, FSpan<const float> Y,
            float DMAX1, float& DISTSQ) {
    const OverlapDistanceBounds& b = bounds_for(crystal, overlap, DMAX1);
    return within_bounds(crystal.RRMAT, b, X, Y, DISTSQ);
}

void COVERW(const ProfixRecord& profile, float WI1, float& W1, float WI2, float& W2, bool EQUIVV, float RR2) {
    const ProfixRecord& P = profile;
    if (RR2 > P.RMAX2) return;
    const float OVRLAP = profile_value(P, RR2);
    W1 = W1 + WI2 * OVRLAP;
    if (!EQUIVV) W2 = W2 + WI1 * OVRLAP;
}

}  // namespace tormex

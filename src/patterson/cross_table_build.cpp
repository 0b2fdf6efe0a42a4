#include "patterson/cross_table_build.hpp"

#include <algorithm>
#include <string>

#include "patterson/cross_table.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/scan_records.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Values of one entry of the value list: the peak's number and the value.
constexpr int32_t kPairLength = 2;

void require_peaks(FSpan2<const float> XP2, int32_t n, const char* who) {
    require(XP2.rows() == kSearchPeakValues && n <= XP2.cols(), who,
            "search-peak list of " + std::to_string(XP2.cols()) + " columns of " + std::to_string(XP2.rows()) +
                " values for " + std::to_string(n) + " entries");
}

// The value list of the multiple peaks: (peak, value) pairs, the best kPeakValueCapacity kept in
// decreasing order of value.
struct PeakValueList {
    FArray<float, kPairLength, kPeakValueCapacity> P1X1N;
    FArray<int32_t, kPeakValueCapacity> order;
    int32_t count = 0;

    void add(int32_t peak, float value) {
        const FArray<float, kPairLength> pair = {static_cast<float>(peak), value};
        EL2AR2(pair, kPairLength, 2, P1X1N.flat(), kPeakValueCapacity, count, order);
    }
    // Puts the pairs in the order of the list.
    void sort() {
        if (count > 1) SORTIN(order, count, count, P1X1N.flat(), kPairLength, count);
    }
    int32_t peak(int32_t k) const { return INT(P1X1N(1, k)); }
    float value(int32_t k) const { return P1X1N(2, k); }
};

// The values of a peak's own cross-vector minimum function that may stand for further atoms on it:
// up to `wanted` of them, listed against the peak's own equivalent positions at the level PLIML.
int32_t own_values(FSpan<const float> X, int32_t wanted, float PLIML, FSpan2<float> XOUT,
                   const ImageMinimumInputs& minima) {
    FArray<float, 3, kMemberImages> XEQ;
    int32_t NEQP = 0;
    ALLEQP(minima.crystal, X, XEQ.flat(), kMemberImages, false, false, NEQP);
    int32_t n = wanted;
    OCMINF(X, PlacedMembers{XEQ.flat(), NEQP, 1, 0}, true, PLIML, XOUT, n, minima);
    return n;
}

// Turns the sorted value list into entries: the peaks without a value leave XP2, the others stand
// MULPK times each (first entry MULORD = MULPK, k-th copy -k), and every peak's own block of the
// table gets its values, best first; CROS2.NPCT = the number of entries.
void expand_peaks(const PeakValueList& list, FSpan2<float> XP2, int32_t NPKSL, FSpan<int32_t> MULORD,
                  Cros2Record& CROS2) {
    FArray<int32_t, MXPKS> MULPK;
    for (int32_t k = 1; k <= list.count; ++k) MULPK(list.peak(k)) += 1;

    // The values regrouped by peak, in increasing peak number, each peak's values in list order.
    FArray<int32_t, MXPKS> INP1X1;  // place in P1X1 of each peak's first value
    FArray<float, kPeakValueCapacity> P1X1;
    int32_t start = 1;
    for (int32_t n = 1; n <= NPKSL; ++n) {
        INP1X1(n) = start;
        start += MULPK(n);
    }
    {
        FArray<int32_t, MXPKS> next = INP1X1;
        for (int32_t k = 1; k <= list.count; ++k) {
            const int32_t n = list.peak(k);
            P1X1(next(n)) = list.value(k);
            next(n) += 1;
        }
    }

    // The peaks that keep a value move up in their order, with their counts.
    int32_t NR = 0;
    for (int32_t n = 1; n <= NPKSL; ++n) {
        if (MULPK(n) == 0) continue;
        NR = NR + 1;
        if (NR != n) {
            KERNAB(XP2.col(n), XP2.col(NR), kSearchPeakValues);
            MULPK(NR) = MULPK(n);
            INP1X1(NR) = INP1X1(n);
        }
    }

    const int32_t NPCT = list.count;
    require_peaks(XP2, NPCT, "CROSPP");
    require(NPCT <= MULORD.size(), "CROSPP", "multiplicity orders for " + std::to_string(NPCT) + " entries");

    // First entries of the remaining peaks.
    FArray<int32_t, MXPKS> first;
    int32_t e = 1;
    for (int32_t r = 1; r <= NR; ++r) {
        first(r) = e;
        e += MULPK(r);
    }
    // Copies from the last peak to the first: an entry never lies before its peak's old column,
    // so no peak is overwritten before it has been copied.
    for (int32_t r = NR; r >= 1; --r) {
        for (int32_t j = MULPK(r) - 1; j >= 0; --j) {
            if (first(r) + j != r) KERNAB(XP2.col(r), XP2.col(first(r) + j), kSearchPeakValues);
            MULORD(first(r) + j) = j == 0 ? MULPK(r) : -j;
        }
    }

    Cros2Record& C = CROS2;
    C.NPCT = NPCT;
    FArray<float, kScanRecordLength, kOriginScanRecords + 1> W;
    const ScanRecords ranked(W);
    for (int32_t r = 1; r <= NR; ++r) {
        const int32_t m = MULPK(r);
        require(m <= W.extent(2), "CROSPP", std::to_string(m) + " entries of one peak");
        for (int32_t k = 1; k <= m; ++k) ranked.height(k) = P1X1(INP1X1(r) + k - 1);
        WRCROS(first(r), m, first(r), m, W, m, C);
    }
}

}  // namespace

void CROSPP(FSpan2<float> XP2, int32_t NPKS, FSpan<int32_t> MULORD, float PLIM0, Cros2Record& CROS2,
            const PassInputs& in, const ImageMinimumInputs& minima) {
    const int32_t NPKSL = std::min(NPKS, MXPKS);
    require(NPKSL >= 1, "CROSPP", std::to_string(NPKS) + " search peaks");
    require_peaks(XP2, NPKSL, "CROSPP");
    const float PATAD = in.PATDAT.PATAD;
    const float HEAVYN = in.ELEMA.HEAVYN;
    const ConstSearchPeaks peaks(XP2);
    const float PLIML = std::max(PLIM0, peaks.height(NPKSL));
    const float step = kFurtherAtomStep * (PLIML - PATAD);
    const float PLIM2 = PLIML + step;

    PeakValueList list;
    FArray<float, kScanRecordLength, kOriginScanRecords> XOUT;
    const ConstScanRecords found(XOUT);
    for (int32_t N = 1; N <= NPKSL; ++N) {
        const float height = peaks.height(N);
        const float weight = peaks.multiplicity(N);
        list.add(N, height);
        if (!(2.0f * weight - 0.01f < HEAVYN) || !(height > PLIM2)) continue;
        // Atoms by height steps above the lowest level. A level at the zero level gives an infinite
        // count (bounded below by the weight and the cap), one below it a negative count (none).
        int32_t n = NINT((height - PLIML) / step);
        const int32_t by_weight = NINT(HEAVYN / weight);
        n = std::min({n, by_weight, kMaxFurtherEntries});
        n = own_values(XP2.col(N), n, PLIML, XOUT, minima);
        for (int32_t k = 1; k <= n; ++k) {
            if (found.height(k) < PLIM0) break;
            list.add(N, found.height(k));
        }
    }
    list.sort();
    expand_peaks(list, XP2, NPKSL, MULORD, CROS2);
}

int32_t CROS2P(FSpan2<float> XP2, int32_t NP, float PLIM0, FSpan<int32_t> MULORD, Cros2Record& CROS2,
               const PassInputs& in, const ImageMinimumInputs& minima) {
    require(NP >= 1 && NP <= MXPKS, "CROS2P", std::to_string(NP) + " search peaks");
    require_peaks(XP2, NP, "CROS2P");
    require(MULORD.size() >= MXPKS, "CROS2P", "multiplicity orders of " + std::to_string(MULORD.size()) + " entries");
    Cros2Record& C = CROS2;
    const float HEAVYN = in.ELEMA.HEAVYN;
    KERNZA(in.PATDAT.PATAD, C.P1X2.flat(), kCrossTableCapacity);
    const SearchPeaks peaks(XP2);
    int32_t NPKS = 0;
    int32_t MAHEAV = 0;

    if (in.P1METH) {
        // The Patterson peaks are the search peaks: each is one entry, and a pair's value is the map
        // at their difference; entry 1 is the origin, so entry N's height becomes its own vector's.
        C.NPCT = NP;
        NPKS = NP;
        MAHEAV = INT(HEAVYN);
        KERNZI(1, MULORD, MXPKS);
        for (int32_t N2 = 1; N2 <= NPKS; ++N2) {
            for (int32_t N = N2 + 1; N <= NPKS; ++N) {
                Vec3f V;
                VMINV(XP2.col(N2), XP2.col(N), V, 3);
                float value = 0.0f;
                GRDOUT(minima.map, V, value);
                AR2SYM(value, N2, N, C.NPCT, C.P1X2.flat(), kCrossTableCapacity);
                if (N2 == 1) peaks.height(N) = value;
            }
            AR2SYM(peaks.height(N2), N2, N2, C.NPCT, C.P1X2.flat(), kCrossTableCapacity);
        }
    } else {
        CROSPP(XP2, NP, MULORD, PLIM0, CROS2, in, minima);
        NPKS = C.NPCT;
        MAHEAV = largest_set_size(XP2, NPKS, HEAVYN);
        if (MAHEAV == 1) return MAHEAV;
        // One evaluation per pair of peaks, shared by all their copies; a pair whose weights exceed
        // the heavy-atom content keeps the zero level.
        FArray<float, 3, kMemberImages> XEQ;
        FArray<float, kScanRecordLength, kOriginScanRecords> XOUT;
        const ScanRecords found(XOUT);
        for (int32_t N2 = 1; N2 <= NPKS; ++N2) {
            if (MULORD(N2) < 0 || peaks.multiplicity(N2) - 0.01f > HEAVYN) continue;
            for (int32_t N = N2 + 1; N <= NPKS; ++N) {
                if (MULORD(N) < 0 || peaks.multiplicity(N2) + peaks.multiplicity(N) - 0.01f > HEAVYN) continue;
                int32_t NEQP = 0;
                ALLEQP(minima.crystal, XP2.col(N), XEQ.flat(), kMemberImages, false, false, NEQP);
                int32_t n = std::max(MULORD(N), MULORD(N2));
                const float best = OCMINF(XP2.col(N2), PlacedMembers{XEQ.flat(), NEQP, 1, 0}, true, PLIM0, XOUT, n, minima);
                int32_t listed = n;
                if (n == 0) {
                    found.height(1) = best;
                    listed = 1;
                }
                WRCROS(N2, MULORD(N2), N, MULORD(N), XOUT, listed, C);
            }
        }
    }

    C.IP2LST = IPOIN1(C.NPCT, C.NPCT, C.NPCT);
    float sum = 0.0f;
    for (int32_t i = 1; i <= C.IP2LST; ++i) sum = sum + C.P1X2(i);
    const float AVCROS = sum / static_cast<float>(C.IP2LST);
    const std::string line = "  Average value of cross-table:" + edit_F(AVCROS, 8, 1);
    listing(line);
    aux(line);
    return MAHEAV;
}

}  // namespace tormex

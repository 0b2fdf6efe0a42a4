#include "kernel/histogram.hpp"

#include "runtime/conversions.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The bin of a value: the integer part of (v - VSUB) / VINC, formed in double precision and
// held to 1..KM before it is converted, so that a value far outside the range is safe.
int32_t bin_of(float v, int32_t KM) {
    const HistogramState& s = histogram_state;
    const double q = (static_cast<double>(v) - static_cast<double>(s.VSUB)) / static_cast<double>(s.VINC);
    if (!(q >= 1.0)) return 1;  // also a value that is not a number
    if (q >= static_cast<double>(KM)) return KM;
    return static_cast<int32_t>(q);
}

}  // namespace

void VALDIS(int32_t KEY, float& V1, float V2, FSpan<int32_t> KARR, int32_t KM, int32_t& KEND) {
    HistogramState& s = histogram_state;
    if (KEY < 0) {
        if (KM < 3) KERROR(" Histogram with fewer than 3 bins", -4, "VALDIS");
        if (V2 == V1) KERROR(" Histogram over a range of zero width", -4, "VALDIS");
        KEND = 0;
        KERNZI(0, KARR, KM);
        s.VMIN = V1;
        s.VINC = (V2 - V1) / static_cast<float>(KM - 2);
        s.VSUB = s.VMIN - s.VINC - s.VINC;
        return;
    }
    if (KEY == 0) {
        ++KEND;
        if (KEND <= 1) {
            s.VBOT = V1;
            s.VTOP = V1;
        }
        if (V1 > s.VTOP) s.VTOP = V1;
        if (V1 < s.VBOT) s.VBOT = V1;
        ++KARR(bin_of(V1, KM));
        return;
    }

    // An empty histogram has no cut of its own: the caller's V2 stands for it, never the
    // extremes of an earlier histogram.
    if (KEND <= 0) {
        V1 = V2;
        return;
    }
    // the outer edges of bins 1 and KM
    float first_edge = s.VBOT;
    float last_edge = s.VTOP;
    if (s.VINC <= 0.0f) {
        first_edge = s.VTOP;
        last_edge = s.VBOT;
    }
    const int32_t KE = KEND - KEY;
    V1 = first_edge;
    if (KE <= 0) return;
    int32_t sum = 0;
    int32_t b = 0;
    for (int32_t k = 1; k <= KM; ++k) {
        sum += KARR(k);
        if (sum >= KE) {
            b = k;
            break;
        }
    }
    if (b == 0) {
        V1 = last_edge;  // counts that do not add up to KEND
        return;
    }
    const int32_t c = sum - KARR(b);
    float A2 = s.VMIN + static_cast<float>(b - 1) * s.VINC;
    float A1 = A2 - s.VINC;
    if (b == 1) A1 = first_edge;
    if (b == KM) A2 = last_edge;
    V1 = A1 + (A2 - A1) * static_cast<float>(KE - c) / static_cast<float>(KARR(b));
}

}  // namespace tormex

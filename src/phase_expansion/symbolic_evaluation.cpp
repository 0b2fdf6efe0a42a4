#include "phase_expansion/symbolic_evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/angles.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Turns the sums of the entry at base II into A, the phase and B for a reflection of amplitude
// E1, and returns the entry's estimate.
float evaluate_entry(int32_t II, float E1) {
    FArray<int16_t, kStoreWords>& w = DIFTB.ITAB5;
    float c = w(II + 1);
    const float s = w(II + 2);
    const float W = w(II + 3);
    const float alpha = E1 * std::sqrt(c * c + s * s);
    if (alpha < 0.001f) c = 1.0f;  // no indication at all: phase 0
    float phi = std::atan2(s, c);
    const int32_t IEE = INT(alpha + 1.0f);
    const int32_t IWEE = INT(E1 * W + 0.5f);
    w(II + 1) = to_word(std::min(IWEE, IEE));
    w(II + 3) = to_word(std::max(IWEE, 1));
    const float estimate = ALPS(II);
    phi = phi * kSymbolDegreesPerRadian;
    if (phi < 0.0f) phi = phi + 360.0f;
    w(II + 2) = to_word(INT(phi + 0.5f));
    return estimate;
}

}  // namespace

float ALPS(int32_t I51) {
    const float A = DIFTB.ITAB5(I51 + 1);
    const float B = DIFTB.ITAB5(I51 + 3);
    float t = 2.0f * A / B;
    t = t - 1.0f;
    t = t * A;
    return t * DIFTB.FAK;
}

void REAR() {
    const DiftaRecord& d = DIFTA;
    DiftbRecord& b = DIFTB;
    b.FAK = 1.0f;
    for (int32_t K = d.MCT; K <= d.NCT; K += d.ICR) {
        const int32_t head = d.ITAB(K + 6);
        if (head == 0) continue;
        const float E1 = std::fabs(static_cast<float>(d.ITAB(K + 7)) / 100.0f);
        const int32_t J = b.INCA5 * head;
        int32_t IMAX = J;
        // a symbol's own entry at the head is kept and can only be displaced by an estimate
        // above its marker
        bool evaluate = b.ITAB5(J + 1) != kSymbolMarker;
        float AX = evaluate ? 0.0f : static_cast<float>(kSymbolMarker);
        int32_t II = J;
        for (;;) {
            if (evaluate) {
                const float estimate = evaluate_entry(II, E1);
                if (estimate > AX) {
                    AX = estimate;
                    IMAX = II;
                }
            }
            evaluate = true;
            const int32_t link = b.ITAB5(II + 4);
            if (link == 0) break;
            II += b.INCA5 * link;
        }
        if (IMAX != J) {
            // contents trade places, the links stay: the chain keeps its order
            for (int32_t word : {1, 2, 3, 5}) std::swap(b.ITAB5(IMAX + word), b.ITAB5(J + word));
        }
    }
    report_clamped_words("REAR");
}

void REAR2() {
    const DiftaRecord& d = DIFTA;
    DiftbRecord& b = DIFTB;
    const FArray<int16_t, 450>& ISCT = SINCOS.ISCT;
    for (int32_t K = d.MCT; K <= d.NCT; K += d.ICR) {
        const int32_t n = d.ITAB(K + 6);
        if (n == 0) continue;
        const float E = 10.0f * static_cast<float>(std::abs(static_cast<int32_t>(d.ITAB(K + 7))));
        int32_t J = b.INCA5 * n;
        bool convert = b.ITAB5(J + 1) != kSymbolMarker;  // a symbol's own entry stays as it is
        for (;;) {
            if (convert) {
                const float r = static_cast<float>(b.ITAB5(J + 1)) / E;
                int32_t p = b.ITAB5(J + 2);
                if (p <= 0) p += 360;
                b.ITAB5(J + 1) = to_word(INT(r * static_cast<float>(ISCT(450 - p))));
                b.ITAB5(J + 2) = to_word(INT(r * static_cast<float>(ISCT(p))));
                b.ITAB5(J + 3) = to_word(INT(static_cast<float>(1000 * b.ITAB5(J + 3)) / E));
            }
            convert = true;
            const int32_t L = b.ITAB5(J + 4);
            if (L == 0) break;
            J += b.INCA5 * L;
        }
    }
    report_clamped_words("REAR2");
}

}  // namespace tormex

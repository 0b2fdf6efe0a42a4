#include "phase_expansion/symbolic_evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/angles.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Turns the sums of the entry at base II into A, the phase and B for a reflection of amplitude
// E1, and returns the entry's estimate.
float evaluate_entry(DiftbRecord& DIFTB, WordClampCount& clamps, int32_t II, float E1) {
    const StoreEntry entry = store_entry(DIFTB, II);
    float c = entry.cos_sum();
    const float s = entry.sin_sum();
    const float W = entry.weight_sum();
    const float alpha = E1 * std::sqrt(c * c + s * s);
    if (alpha < 0.001f) c = 1.0f;  // no indication at all: phase 0
    float phi = std::atan2(s, c);
    const int32_t IEE = INT(alpha + 1.0f);
    const int32_t IWEE = INT(E1 * W + 0.5f);
    entry.agreement() = to_word(std::min(IWEE, IEE), clamps);
    entry.strength() = to_word(std::max(IWEE, 1), clamps);
    const float estimate = ALPS(DIFTB, II);
    phi = phi * kSymbolDegreesPerRadian;
    if (phi < 0.0f) phi = phi + 360.0f;
    entry.phase() = to_word(INT(phi + 0.5f), clamps);
    return estimate;
}

}  // namespace

float ALPS(const DiftbRecord& DIFTB, int32_t I51) {
    const auto entry = store_entry(DIFTB, I51);
    const float A = entry.agreement();
    const float B = entry.strength();
    float t = 2.0f * A / B;
    t = t - 1.0f;
    t = t * A;
    return t * DIFTB.FAK;
}

void REAR(const DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps) {
    const DiftaRecord& d = DIFTA;
    DiftbRecord& b = DIFTB;
    b.FAK = 1.0f;
    for (int32_t K = d.MCT; K <= d.NCT; K += d.record_words) {
        const auto row = symbolic_row(d, K);
        const int32_t head = row.chain_head();
        if (head == 0) continue;
        const float E1 = std::fabs(hundredths(row.e1_code()));
        const int32_t J = b.INCA5 * head;
        int32_t IMAX = J;
        // a symbol's own entry at the head is kept and can only be displaced by an estimate
        // above its marker
        bool evaluate = !store_entry(b, J).is_symbols_own();
        float AX = evaluate ? 0.0f : static_cast<float>(kSymbolMarker);
        int32_t II = J;
        for (;;) {
            if (evaluate) {
                const float estimate = evaluate_entry(b, clamps, II, E1);
                if (estimate > AX) {
                    AX = estimate;
                    IMAX = II;
                }
            }
            evaluate = true;
            const int32_t link = store_entry(b, II).link();
            if (link == 0) break;
            II += b.INCA5 * link;
        }
        if (IMAX != J) {
            // contents trade places, the links stay: the chain keeps its order
            const StoreEntry best = store_entry(b, IMAX);
            const StoreEntry head_entry = store_entry(b, J);
            std::swap(best.agreement(), head_entry.agreement());
            std::swap(best.phase(), head_entry.phase());
            std::swap(best.strength(), head_entry.strength());
            std::swap(best.code(), head_entry.code());
        }
    }
    report_clamped_words(clamps, "REAR");
}

void REAR2(const DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps) {
    const DiftaRecord& d = DIFTA;
    DiftbRecord& b = DIFTB;
    const SincosRecord& T = SINCOS;
    for (int32_t K = d.MCT; K <= d.NCT; K += d.record_words) {
        const auto row = symbolic_row(d, K);
        const int32_t n = row.chain_head();
        if (n == 0) continue;
        const float E = 10.0f * static_cast<float>(std::abs(static_cast<int32_t>(row.e1_code())));
        int32_t J = b.INCA5 * n;
        bool convert = !store_entry(b, J).is_symbols_own();  // a symbol's own entry stays as it is
        for (;;) {
            const StoreEntry entry = store_entry(b, J);
            if (convert) {
                // A, the phase and B back into the sums w cos(phi), w sin(phi) and w.
                const float r = static_cast<float>(entry.agreement()) / E;
                int32_t p = entry.phase();
                if (p <= 0) p += 360;
                entry.cos_sum() = to_word(INT(r * static_cast<float>(T.cosine_thousandths(p))), clamps);
                entry.sin_sum() = to_word(INT(r * static_cast<float>(T.sine_thousandths(p))), clamps);
                entry.weight_sum() = to_word(INT(static_cast<float>(1000 * entry.strength()) / E), clamps);
            }
            convert = true;
            const int32_t L = entry.link();
            if (L == 0) break;
            J += b.INCA5 * L;
        }
    }
    report_clamped_words(clamps, "REAR2");
}

}  // namespace tormex

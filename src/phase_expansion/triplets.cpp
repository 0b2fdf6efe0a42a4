#include "phase_expansion/triplets.hpp"

#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "phase_expansion/table_rows.hpp"

namespace tormex {

namespace {

// The store limit of the three sums of a record (they carry no marker, so the whole 16-bit range
// is theirs).
constexpr int32_t kSumWordLimit = 32767;

}  // namespace

int32_t triplet_phase(int32_t phi1_equivalent, int32_t phi2, int32_t relation_sign, int32_t entry_shift) {
    int32_t phi3 = (relation_sign * (phi1_equivalent + phi2) - entry_shift) % 360;
    if (phi3 <= 0) phi3 += 360;
    return phi3;
}

TripletContribution triplet_contribution(int32_t P, int32_t phi3, const SincosRecord& T) {
    // The products stay in 64 bits, so no pair weight can overflow them; within the range of
    // the table's values the results are those of 32-bit arithmetic.
    TripletContribution c;
    c.A = static_cast<int32_t>(static_cast<int64_t>(P) * T.cosine_thousandths(phi3) / 1000000);
    c.B = static_cast<int32_t>(static_cast<int64_t>(P) * T.sine_thousandths(phi3) / 1000000);
    c.F = P / 1000;
    return c;
}

void equivalent_phases(KladRecord& klad, int32_t N, int32_t phi, FSpan<bool> usable) {
    for (int32_t j = 1; j <= N; ++j) {
        const int32_t code = klad.ISHIFT(j);
        usable(j) = usable(N + j) = code >= 1;
        klad.ISHIFT(j) = phi + (code >= 1 ? SINCOS.IDEG(code) : 0);
        klad.ISHIFT(N + j) = -klad.ISHIFT(j);
    }
}

void GENER(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, WordClampCount& clamps) {
    DiftaRecord& D = DIFTA;
    const int32_t entries = entry_count(D);
    if (entries < 2) return;
    const SymmetryOperators operators = symmetry_operators(crystal, settings.treat_as_p1);

    // The sums of every record in 32 bits for the pass, from the words as they stand: sum(1..3, r)
    // are the sums w cos(phi), w sin(phi) and w of row r.
    const int32_t rows = table_rows(D);
    HArray<int32_t, 2> sum(3, rows);
    HArray<int32_t, 1> touched(rows);
    for (int32_t r = 1; r <= rows; ++r) {
        const auto row = triplet_row(D, record_base(D, r));
        sum(1, r) = row.cos_sum();
        sum(2, r) = row.sin_sum();
        sum(3, r) = row.weight_sum();
    }

    KladRecord klad;
    FArray<bool, kMaxEquivalents> usable;
    FArray<int32_t, kMaxEquivalents> hits;
    for (int32_t i1 = 2; i1 <= entries; ++i1) {
        const int32_t e1 = entry_base(D, i1);
        const auto entry1 = list_entry(D, e1);
        const int32_t K1 = D.MCT + entry1.record_offset();
        const auto row1 = triplet_row(D, K1);
        const int32_t w1 = row1.weighted_e();
        const int32_t phi1 = row1.phase();
        const FArray<int32_t, 3> H1 = entry1.indices();
        int32_t N = 2;
        SYMEQ(D, operators, H1, N, klad);
        equivalent_phases(klad, N, phi1, usable);

        for (int32_t i2 = 1; i2 < i1; ++i2) {
            const int32_t e2 = entry_base(D, i2);
            const auto entry2 = list_entry(D, e2);
            const int32_t K2 = D.MCT + entry2.record_offset();
            const auto row2 = triplet_row(D, K2);
            const int32_t w2 = row2.weighted_e();
            const int32_t phi2 = row2.phase();
            const int32_t p2 = row2.packed_index();
            const FArray<int32_t, 3> H2 = entry2.indices();
            const int32_t P = w1 * w2;
            int32_t nhits = 0;
            for (int32_t j = 1; j <= 2 * N; ++j) {
                if (!usable(j)) continue;
                const AddressLookup hit = third_reflection(D, klad, j, H2, p2);
                if (!hit.found) continue;
                const int32_t row = hit.row;
                const int32_t K3 = record_base(D, row);
                // One contribution per stored reflection and pair, never to the pair itself.
                if (K3 == K1 || K3 == K2) continue;
                bool seen = false;
                for (int32_t h = 1; h <= nhits && !seen; ++h) seen = hits(h) == K3;
                if (seen) continue;
                hits(++nhits) = K3;

                const int32_t phi3 = triplet_phase(klad.ISHIFT(j), phi2, hit.sign, SINCOS.phase_shift(hit.code));
                if (sum(3, row) > kTripletWeightGuard) continue;
                const TripletContribution c = triplet_contribution(P, phi3, SINCOS);
                sum(1, row) += c.A;
                sum(2, row) += c.B;
                sum(3, row) += c.F;
                touched(row) = 1;
            }
        }
    }

    for (int32_t r = 1; r <= rows; ++r) {
        if (touched(r) == 0) continue;
        const TripletRow row = triplet_row(D, record_base(D, r));
        row.cos_sum() = to_word(sum(1, r), clamps, kSumWordLimit);
        row.sin_sum() = to_word(sum(2, r), clamps, kSumWordLimit);
        row.weight_sum() = to_word(sum(3, r), clamps, kSumWordLimit);
    }
    report_clamped_words(clamps, "GENER");
}

}  // namespace tormex

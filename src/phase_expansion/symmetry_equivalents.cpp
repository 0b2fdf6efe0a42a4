#include "phase_expansion/symmetry_equivalents.hpp"

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/packed_index.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Code of the special phase for a shift of 0..12 twelfths of a cycle (index + 1); 0 where the
// shift is an odd multiple of 30 degrees.
constexpr FArray<int32_t, 13> kTwelfthCode = {1, 0, 2, 3, 4, 0, 5, 0, 6, 7, 8, 0, 1};

// Equivalent j repeats equivalent i when it is the same triple or its Friedel opposite.
bool same_class(const KladRecord& K, int32_t i, int32_t j) {
    bool same = true;
    bool opposite = true;
    for (int32_t c = 1; c <= 3; ++c) {
        same = same && K.ICODE(c, j) == K.ICODE(c, i);
        opposite = opposite && K.ICODE(c, j) == -K.ICODE(c, i);
    }
    return same || opposite;
}

}  // namespace

int32_t phase_shift_code(float s) {
    float f = s - AINT(s);
    if (f < -0.01f) f += 1.0f;
    int32_t twelfth = INT(12.0f * f + 0.01f);
    // f lies in -0.01 .. 1, so the index is 0..12; the clamp only guards a non-finite shift.
    if (twelfth < 0 || twelfth > 12) twelfth = 0;
    return kTwelfthCode(twelfth + 1);
}

SymmetryOperators symmetry_operators(const CrysaRecord& crystal, bool treat_as_p1) {
    return SymmetryOperators{crystal, treat_as_p1 ? 1 : crystal.NSYMM};
}

void SYMEQ(const DiftaRecord& DIFTA, const SymmetryOperators& operators, FSpan<const int32_t> IHKL, int32_t& N, KladRecord& KLAD) {
    const bool friedel = N != 1;
    const CrysaRecord& crystal = operators.crystal;
    int32_t n = 1;
    for (int32_t i = 1; i <= operators.count; ++i) {
        float sum = 0.0f;
        for (int32_t c = 1; c <= 3; ++c) {
            int32_t v = 0;
            for (int32_t r = 1; r <= 3; ++r) v += IHKL(r) * crystal.IRSYMM(r, c, i);
            KLAD.ICODE(c, n) = v;
            sum += static_cast<float>(IHKL(c)) * crystal.TSYMM(c, i);
        }
        const float s = -sum;
        const int32_t triple[3] = {KLAD.ICODE(1, n), KLAD.ICODE(2, n), KLAD.ICODE(3, n)};
        KLAD.ICODE(4, n) = INPACK(DIFTA, FSpan<const int32_t>(triple, 3));
        // Distinct means distinct up to sign on the triples themselves: two packed indices may
        // coincide for a triple outside the index box, which must not hide an equivalent inside it.
        bool repeat = false;
        for (int32_t j = 1; j < n && !repeat; ++j) repeat = same_class(KLAD, j, n);
        if (repeat) continue;
        KLAD.ISHIFT(n) = phase_shift_code(s);
        ++n;
    }
    N = n - 1;
    if (friedel) {
        for (int32_t j = 1; j <= N; ++j) {
            for (int32_t c = 1; c <= 4; ++c) KLAD.ICODE(c, N + j) = -KLAD.ICODE(c, j);
        }
    }
}

}  // namespace tormex

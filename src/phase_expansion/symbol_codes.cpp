#include "phase_expansion/symbol_codes.hpp"

#include <cstdlib>

namespace tormex {

void DECOL2(int32_t ICOL, FSpan<int32_t> LET) {
    if (std::abs(ICOL) <= 10) {
        LET(1) = ICOL;
        LET(2) = 0;
        return;
    }
    // the numerator is never negative for a code in -220..220, so the quotient is the floor
    LET(1) = (ICOL + 220) / 21 - 10;
    LET(2) = ICOL - 21 * LET(1);
}

void COLAD(FSpan<const int32_t> LET1, FSpan<const int32_t> LET2, int32_t& ICOL, int32_t ICENT) {
    // Merge of two lists sorted by descending symbol number; a code holds two letters at most.
    int32_t code = 0;
    int32_t I1 = 1;
    int32_t I2 = 1;
    int32_t packed = 0;
    for (;;) {
        const int32_t L1 = LET1(I1);
        const int32_t L2 = LET2(I2);
        bool take_second = false;
        if (std::abs(L1) < std::abs(L2)) {
            take_second = true;
        } else if (std::abs(L1) == std::abs(L2)) {
            if (L1 == 0) break;  // both lists exhausted
            if (L1 == L2 && ICENT == 1) {
                // 2A is a phase of its own: pack the second now, the first on a later pass
                take_second = true;
            } else {
                // opposite signs, or any pair of a centrosymmetric structure: the letters cancel
                ++I1;
                ++I2;
                continue;
            }
        }
        if (packed == kLettersPerCode) {
            code = 0;  // a third letter would be needed
            break;
        }
        if (take_second) {
            code = 21 * code + L2;
            ++I2;
        } else {
            code = 21 * code + L1;
            ++I1;
        }
        ++packed;
    }
    ICOL = code;
}

}  // namespace tormex

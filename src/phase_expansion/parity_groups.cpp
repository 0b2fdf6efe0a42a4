#include "phase_expansion/parity_groups.hpp"

namespace tormex {

namespace {

int32_t parity(int32_t x) { return x % 2 == 0 ? 0 : 1; }

// Tetragonal groups by unique axis (rows of eight, a, b, c) and parity class.
constexpr FArray<int32_t, 24> kTetragonalGroup = {1, 2, 3, 4, 3, 4, 1, 2,   // a unique
                                                  1, 2, 3, 4, 2, 1, 4, 3,   // b unique
                                                  1, 2, 2, 1, 3, 4, 4, 3};  // c unique

// The crystal data give c as the unique axis of the tetragonal, trigonal and hexagonal classes;
// an axis outside 1..3 is read as c.
int32_t unique_axis(int32_t IUNIQ) { return IUNIQ >= 1 && IUNIQ <= 3 ? IUNIQ : 3; }

}  // namespace

int32_t parity_class(FSpan<const int32_t> IHKL) {
    return 1 + parity(IHKL(1)) + 2 * parity(IHKL(2)) + 4 * parity(IHKL(3));
}

int32_t IGROUP(FSpan<const int32_t> IHKL, int32_t ILAUE, int32_t IUNIQ) {
    const int32_t c = parity_class(IHKL);
    switch (ILAUE) {
        case 4:
        case 5:
            return kTetragonalGroup((unique_axis(IUNIQ) - 1) * 8 + c);
        case 6:
        case 7:
        case 13:
        case 14:
            return 1 + parity(IHKL(1) + IHKL(2) + IHKL(3));
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return 1 + parity(IHKL(unique_axis(IUNIQ)));
        default:  // -1, 2/m, mmm
            return c;
    }
}

}  // namespace tormex

#include "model_editor/new_atom_names.hpp"

#include "runtime/conversions.hpp"

namespace tormex {

void ATN4C(const FStr<6>& CHEM, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW) {
    FStr<6> work = CHEM;
    if (NAT <= 0) {
        ATNEW = work;
        return;
    }
    const int32_t start = work(2) == ' ' ? 2 : 3;
    // at most 1020 names are in use, so a free number is found after at most 1021 trials
    for (int32_t K = 1;; ++K) {
        FStr<6> digits;
        KERI2C(K, digits, 6);
        work.set_sub(start, 6, digits.view());
        int32_t KEND = 0;
        KEREQ6(work, ATNAME, NAT, KEND);
        if (KEND < 0) break;
    }
    ATNEW = work;
}

}  // namespace tormex

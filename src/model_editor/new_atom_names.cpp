#include "model_editor/new_atom_names.hpp"

#include <cctype>

#include "runtime/conversions.hpp"

namespace tormex {

namespace {

// From column 5 on only two digits fit; the trial stops once the number 98 is in use.
constexpr int32_t kLastColumnStart = 5;
constexpr int32_t kLastTwoDigitNumber = 98;
// Numbers written from an earlier column have at most three digits.
constexpr int32_t kMostDigits = 3;
constexpr int32_t kLargestNumber = 999;

bool in_use(const FStr<6>& name, FSpan<const FStr<6>> ATNAME, int32_t NAT) {
    int32_t KEND = 0;
    KEREQ6(name, ATNAME, NAT, KEND);
    return KEND >= 0;
}

}  // namespace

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

void ATN4A(FStr<6>& ATN, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW) {
    if (NAT <= 0) {
        ATNEW = ATN;
        return;
    }
    const int32_t NLET = std::isalpha(static_cast<unsigned char>(ATN(2))) != 0 ? 2 : 1;
    if (ATN(NLET + 1) == ' ') {
        ATN4C(ATN, ATNAME, NAT, ATNEW);
        return;
    }
    if (!in_use(ATN, ATNAME, NAT)) {
        ATNEW = ATN;
        return;
    }
    const int32_t L = static_cast<int32_t>(rtrim_view(ATN.view()).size());
    const int32_t N = L + 1 < kLastColumnStart ? L + 1 : kLastColumnStart;
    for (int32_t K = 1;; ++K) {
        if (N == kLastColumnStart && K > kLastTwoDigitNumber) break;
        if (K > kLargestNumber) break;
        FStr<6> digits;
        KERI2C(K, digits, kMostDigits);
        FStr<6> candidate = ATN;
        candidate.set_sub(N, 6, digits.view());
        if (!in_use(candidate, ATNAME, NAT)) {
            ATNEW = candidate;
            return;
        }
    }
    // every numbered form of a long proposal is taken: number its element symbol instead
    const FStr<6> symbol = ATN.sub(1, NLET);
    ATN = symbol;
    ATN4C(ATN, ATNAME, NAT, ATNEW);
}

}  // namespace tormex

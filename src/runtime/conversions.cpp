#include "runtime/conversions.hpp"

#include <cmath>
#include <string_view>

namespace tormex {

namespace {

// Class table: position k holds the character of class k (position 10 is the blank).
constexpr FStr<49> kClassTable("123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ+-.,*/=$'()?:");
// The code table of KERICH: the class table with "@" as entry 50.
constexpr FStr<50> kCodeTable("123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ+-.,*/=$'()?:@");
constexpr FStr<26> kLower("abcdefghijklmnopqrstuvwxyz");
constexpr FStr<26> kUpper("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr FStr<10> kDigits("1234567890");  // digit k at position k, 0 at position 10

// 1-based position of c in the table, 0 when absent.
template <int N>
int32_t position_in(const FStr<N>& table, char c) {
    const std::size_t k = table.view().find(c);
    return k == std::string_view::npos ? 0 : static_cast<int32_t>(k) + 1;
}

}  // namespace

// The copies and fills are plain ascending loops on purpose: the views may overlap, and closing
// up a list relies on element 1 being handled first.

void KERNAB(FSpan<const float> A, FSpan<float> B, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) B(i) = A(i);
}

void KERNAI(FSpan<const int32_t> IA, FSpan<int32_t> IB, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) IB(i) = IA(i);
}

void KERNAC(FSpan<const FStr<6>> CHA, FSpan<FStr<6>> CHB, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) CHB(i) = CHA(i);
}

void KERNZA(float X, FSpan<float> A, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) A(i) = X;
}

void KERNZI(int32_t IX, FSpan<int32_t> IA, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) IA(i) = IX;
}

void KERNZ1(char CH, FSpan<char> CHA, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) CHA(i) = CH;
}

void KERNZ6(const FStr<6>& CH, FSpan<FStr<6>> CHA, int32_t N) {
    const FStr<6> value = CH;  // the fill word may be an element of the array itself
    for (int32_t i = 1; i <= N; ++i) CHA(i) = value;
}

void KEREQ1(char L, FSpan<const char> LL, int32_t N, int32_t& KEND) {
    KEND = -1;
    for (int32_t i = 1; i <= N; ++i) {
        if (LL(i) == L) {
            KEND = i;
            return;
        }
    }
}

void KEREQ6(const FStr<6>& L6, FSpan<const FStr<6>> LL6, int32_t N, int32_t& KEND) {
    KEND = -1;
    for (int32_t i = 1; i <= N; ++i) {
        if (LL6(i) == L6) {  // all six bytes, blanks and case included
            KEND = i;
            return;
        }
    }
}

void KERC2I(char L, int32_t& KEND) {
    if (L == '0') {
        KEND = 0;
        return;
    }
    if (const int32_t k = position_in(kClassTable, L); k > 0) {
        KEND = k;
        return;
    }
    if (const int32_t k = position_in(kLower, L); k > 0) {
        KEND = k + 10;  // a lower-case letter has the code of its upper-case form
        return;
    }
    KEND = -1;
}

void KERI2C(int32_t I, FStr<6>& CCC, int32_t N) {
    CCC.blank();
    if (N <= 0) return;
    // 64 bits, so that the magnitude of the most negative integer is held too.
    int64_t m = I < 0 ? -static_cast<int64_t>(I) : static_cast<int64_t>(I);
    int32_t d = N > 6 ? 6 : N;
    int64_t limit = 1;
    for (int32_t k = 0; k < d; ++k) limit *= 10;
    if (m >= limit) m = limit - 1;  // too many digits: d nines
    int64_t p = limit / 10;
    for (int32_t k = 0, dmax = d; k < dmax && p > m; ++k) {
        --d;
        p /= 10;
    }
    for (int32_t pos = 1; pos <= d; ++pos) {
        const int64_t digit = m / p;
        CCC(pos) = digit == 0 ? '0' : kDigits(digit);
        m -= digit * p;
        p /= 10;
    }
}

void KERI2F(FSpan<const int32_t> IA, FSpan<float> FA, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) FA(i) = static_cast<float>(IA(i));
}

// Not NINT of the intrinsics: this routine's own rule takes the ends of the 32-bit range as the
// clamp and a NaN as 0, and callers rely on both.
void KERF2I(FSpan<const float> FA, FSpan<int32_t> IA, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) {
        const float v = FA(i);
        if (std::isnan(v)) {
            IA(i) = 0;
        } else if (v >= 2147483648.0f) {
            IA(i) = INT32_MAX;
        } else if (v < -2147483648.0f) {
            IA(i) = INT32_MIN;
        } else {
            IA(i) = static_cast<int32_t>(std::lround(v));
        }
    }
}

void KERC2U(FSpan<const char> CA, FSpan<char> CB, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) {
        const char c = CA(i);
        const int32_t k = position_in(kLower, c);
        CB(i) = k > 0 ? kUpper(k) : c;
    }
}

void KERC2L(FSpan<const char> CA, FSpan<char> CB, int32_t N) {
    for (int32_t i = 1; i <= N; ++i) {
        const char c = CA(i);
        const int32_t k = position_in(kUpper, c);
        CB(i) = k > 0 ? kLower(k) : c;
    }
}

void KERICH(int32_t I, char& CH, int32_t& KEND) {
    if (I <= 99) {
        if (I == 0) {
            CH = '0';
        } else if (I >= 1 && I <= 50) {
            CH = kCodeTable(I);
        } else if (I >= 51 && I <= 76) {
            CH = kLower(I - 50);
        } else {
            CH = ' ';
        }
        return;
    }
    if (CH == '0') {
        KEND = 0;
    } else if (const int32_t k = position_in(kCodeTable, CH); k > 0) {
        KEND = k;
    } else if (const int32_t k = position_in(kLower, CH); k > 0) {
        KEND = 50 + k;
    } else {
        KEND = 97;
    }
}

}  // namespace tormex

// Atom names: an element symbol of one or two letters followed directly by the digits of a
// number (C12, CL12, Q7). Building a name, splitting one, and keeping a name unique in a list.
#include <string>

#include "interpretation/interpretation_steps.hpp"
#include "runtime/conversions.hpp"

namespace tormex {

void ATN4CN(const FStr<2>& CHEM, int32_t NUMB, int32_t KEY, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW) {
    // ATNEW may be an entry of the list: blank it first so that its old name is no clash.
    ATNEW = "";
    int32_t N = NUMB;
    const int32_t look = KEY < NAT ? KEY : NAT;
    FStr<6> C;
    for (;;) {
        FStr<6> D;
        KERI2C(N, D, 6);
        std::string name;
        if (CHEM(2) == ' ') {
            name = std::string(1, CHEM(1)) + std::string(D.sub(1, 5));
        } else {
            name = std::string(CHEM.view()) + std::string(D.sub(1, 4));
        }
        C = name;
        if (look <= 0) break;
        int32_t KEND = -1;
        KEREQ6(C, ATNAME, look, KEND);
        if (KEND < 0) break;
        // From a million on every number gives the same six nines: no further number can free
        // the name, so the clash is kept rather than searched for ever.
        if (N >= 1000000) break;
        // Taken: the number grows by 300 below 100, by 200 below 200, else by 100; then by 100.
        N += 100;
        if (N < 300) N += 100;
        if (N < 300) N += 100;
    }
    ATNEW = C;
}

void ATN2CN(const FStr<6>& ATNAM, FStr<2>& CHEM, int32_t& NUMB) {
    CHEM = ATNAM.sub(1, 2);
    NUMB = 0;
    if (ATNAM(2) == ' ') return;
    int32_t K = 0;
    KERC2I(ATNAM(2), K);
    int start = 3;
    if (K >= 0 && K <= 9) {
        CHEM(2) = ' ';
        start = 2;
    }
    for (int p = start; p <= 6; ++p) {
        KERC2I(ATNAM(p), K);
        if (K == 10) return;
        if (K >= 0 && K <= 9) {
            NUMB = 10 * NUMB + K;
        } else {
            if (NUMB == 0) NUMB = 999;
            NUMB = -NUMB;
            return;
        }
    }
}

void ATN24X(const FStr<6>& ATNAM, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW) {
    // ATNAM and ATNEW may be the same entry of the list: copy before blanking.
    const FStr<6> C = ATNAM;
    ATNEW = "";
    int32_t KEND = -1;
    KEREQ6(C, ATNAME, NAT, KEND);
    if (KEND < 0) {
        ATNEW = C;
        return;
    }
    FStr<2> S;
    int32_t M = 0;
    ATN2CN(C, S, M);
    FStr<6> built;
    ATN4CN(S, M < 0 ? -M : M, NAT, ATNAME, NAT, built);
    ATNEW = built;
}

}  // namespace tormex

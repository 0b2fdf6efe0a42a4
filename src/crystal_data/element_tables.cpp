// Look-ups in the constant element tables of element_data.cpp.
#include "crystal_data/element_tables.hpp"

#include <string_view>

namespace tormex {

using namespace element_data;

void CDATWT(const FStr<2>& ASYMB, float& ATWT, int32_t& IATNO, float& RADIUS, float& COVRAD,
            float& ATRAD, int32_t& IERRX) {
    IERRX = 0;
    // Exact two-character comparison: the table is in upper case and callers pass parsed
    // (upper-case) words, so a mixed-case symbol is not an element.
    for (int32_t J = 1; J <= 102; ++J) {
        if (ASYMB == std::string_view(ASYM[J - 1], 2)) {
            IATNO = J;
            RADIUS = ARAD[J - 1];
            ATWT = AWGT[J - 1];
            COVRAD = COVR[J - 1];
            ATRAD = ATOR[J - 1];
            if (J > 100) IATNO = 1;  // deuterium and tritium
            return;
        }
    }
    IERRX = 1;
    ATWT = 0.0f;
    RADIUS = 0.0f;
    COVRAD = 0.0f;
    ATRAD = 0.0f;
    IATNO = 0;
}

void CDSFC0(int32_t IZ, FSpan<float> F) {
    TORMEX_BOUND(IZ, 100, "element");
    for (int i = 1; i <= 5; ++i) F(i) = SCFCO[IZ - 1][i - 1];
}

void CDSFC1(int32_t IZ, FSpan<float> F) {
    TORMEX_BOUND(IZ, 100, "element");
    for (int i = 1; i <= 4; ++i) F(i) = SCFC1[IZ - 1][i - 1];
}

void CDSFD1(int32_t IZ, int32_t J, float& DELFP) {
    TORMEX_BOUND(IZ, 100, "element");
    TORMEX_BOUND(J, 5, "radiation");
    DELFP = DLFPO[IZ - 1][J - 1];
}

void CDSFD2(int32_t IZ, int32_t J, float& DELFPP) {
    TORMEX_BOUND(IZ, 100, "element");
    TORMEX_BOUND(J, 5, "radiation");
    DELFPP = DFPPO[IZ - 1][J - 1];
}

void CDABSC(int32_t IZ, int32_t J, float& ABSC, int32_t& KEND) {
    TORMEX_BOUND(IZ, 100, "element");
    TORMEX_BOUND(J, 5, "radiation");
    KEND = 0;
    int32_t I = IZ;
    // Above bismuth only Rn, Th, U and Pu have values of their own; the others borrow the
    // value of the nearest of these (or of Bi).
    if (IZ > 83 && IZ != 86 && IZ != 90 && IZ != 92 && IZ != 94) {
        if (IZ == 84) {
            I = 83;
        } else if (IZ == 85 || IZ == 87) {
            I = 86;
        } else if (IZ == 88 || IZ == 89) {
            I = 90;
        } else if (IZ == 91) {
            I = 92;
        } else {
            I = 94;  // 93 and 95 to 100
        }
        KEND = I;
    }
    ABSC = ABSCO[I - 1][J - 1];
}

}  // namespace tormex

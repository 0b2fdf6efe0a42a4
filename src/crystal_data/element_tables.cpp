// Look-ups in the constant element tables of element_data.cpp.
#include "crystal_data/element_tables.hpp"

namespace tormex {

using namespace element_data;

void CDATWT(const FStr<2>& ASYMB, float& ATWT, int32_t& IATNO, float& RADIUS, float& COVRAD,
            float& ATRAD, int32_t& IERRX) {
    IERRX = 0;
    // Exact two-character comparison: the table is in upper case and callers pass parsed
    // (upper-case) words, so a mixed-case symbol is not an element.
    for (int32_t J = 1; J <= 102; ++J) {
        if (ASYMB == ASYM(J)) {
            IATNO = J;
            RADIUS = ARAD(J);
            ATWT = AWGT(J);
            COVRAD = COVR(J);
            ATRAD = ATOR(J);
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
    for (int i = 1; i <= 5; ++i) F(i) = SCFCO(IZ, i);
}

void CDSFC1(int32_t IZ, FSpan<float> F) {
    for (int i = 1; i <= 4; ++i) F(i) = SCFC1(IZ, i);
}

void CDSFD1(int32_t IZ, int32_t J, float& DELFP) {
    DELFP = DLFPO(IZ, J);
}

void CDSFD2(int32_t IZ, int32_t J, float& DELFPP) {
    DELFPP = DFPPO(IZ, J);
}

void CDABSC(int32_t IZ, int32_t J, float& ABSC, int32_t& KEND) {
    KEND = 0;
    int32_t I = IZ;
    // Above bismuth only Rn, Th, U and Pu have values of their own; the others borrow the
    // value of the nearest of these (or of Bi).
    if (IZ > 83 && IZ <= 100 && IZ != 86 && IZ != 90 && IZ != 92 && IZ != 94) {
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
    ABSC = ABSCO(I, J);
}

}  // namespace tormex

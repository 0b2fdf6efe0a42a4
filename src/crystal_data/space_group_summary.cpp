#include "crystal_data/space_group_summary.hpp"

namespace tormex {

namespace {

// Number of centring vectors, null vector included, by lattice P A B C I F R.
constexpr FArray<int32_t, 7> NCVT = {1, 2, 2, 2, 2, 4, 3};
// Crystal system by Laue class.
constexpr FArray<int32_t, 14> NSYS = {1, 2, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8};
// Centring vectors CENV(1..3, J): A, B, C, I, then the two of R on hexagonal axes (the thirds as
// these seven-digit decimals, as the crystal-data file shows them).
constexpr FArray<float, 3, 6> CENV = {0.0f,       0.5f,       0.5f,        //
                                      0.5f,       0.0f,       0.5f,        //
                                      0.5f,       0.5f,       0.0f,        //
                                      0.5f,       0.5f,       0.5f,        //
                                      0.3333333f, 0.6666667f, 0.6666667f,  //
                                      0.6666667f, 0.3333333f, 0.3333333f};

}  // namespace

void SGPRNT(FSpan3<const int32_t> JRT, int32_t LAUENO, int32_t NCENT, int32_t LCENT,
            int32_t NSYM, int32_t& NPOL, FSpan2<float> CEN, int32_t& NCV) {
    NCV = NCVT(LCENT);
    const int32_t MULT = (NCENT + 1) * NCV * NSYM;
    const int32_t LSYS = NSYS(LAUENO);
    for (int k = 1; k <= 3; ++k) CEN(k, 1) = 0.0f;
    if (NCV > 1) {
        int32_t J = LCENT - 1;
        if (LCENT == 6) J = 1;
        if (LCENT == 7) J = 5;
        for (int m = 2; m <= NCV; ++m) {
            for (int k = 1; k <= 3; ++k) CEN(k, m) = CENV(k, J);
            J = J + 1;
        }
    }
    int32_t NPX = 1, NPY = 2, NPZ = 4, NPXYZ = 0, NPYXZ = 1;
    for (int n = 1; n <= NSYM; ++n) {
        if (JRT(1, 1, n) <= 0) NPX = 0;
        if (JRT(2, 2, n) <= 0) NPY = 0;
        if (JRT(3, 3, n) <= 0) NPZ = 0;
        if (JRT(1, 3, n) > 0) NPXYZ = 8;
        if (JRT(1, 3, n) < 0) NPYXZ = 0;
    }
    const int32_t polar = (1 - NCENT) * (NPX + NPY + NPZ + NPXYZ * NPYXZ);
    NPOL = polar * 10000 + LSYS * 1000 + MULT;
}

}  // namespace tormex

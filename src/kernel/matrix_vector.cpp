#include "kernel/matrix_vector.hpp"

#include <cmath>

namespace tormex {

void MACOL(float* A) {
    float t = m3(A, 2, 1);
    m3(A, 2, 1) = m3(A, 1, 2);
    m3(A, 1, 2) = t;
    t = m3(A, 3, 1);
    m3(A, 3, 1) = m3(A, 1, 3);
    m3(A, 1, 3) = t;
    t = m3(A, 3, 2);
    m3(A, 3, 2) = m3(A, 2, 3);
    m3(A, 2, 3) = t;
}

void MATINV(const float* A, float* B, float& D, int32_t& KEND) {
    KEND = 0;
    const float* a1 = A;
    const float* a2 = A + 3;
    const float* a3 = A + 6;
    // The columns of B become the cofactors of A's columns.
    VECAXB(a2, a3, B);
    VECAXB(a3, a1, B + 3);
    VECAXB(a1, a2, B + 6);
    D = m3(B, 1, 1) * m3(A, 1, 1) + m3(B, 2, 1) * m3(A, 2, 1) + m3(B, 3, 1) * m3(A, 3, 1);
    // An absolute bound: callers rely on it not scaling with the elements.
    if (D > -1.0E-14f && D < 1.0E-14f) {
        KEND = -99;
        return;
    }
    for (int k = 0; k < 9; ++k) B[k] = B[k] / D;
    MACOL(B);
}

void MATF2C(const float* CELL, float* XC) {
    float c[6];
    for (int k = 0; k < 6; ++k) c[k] = CELL[k];
    const float rad = std::atan(1.0f) / 45.0f;
    const float al = c[3] * rad;
    const float be = c[4] * rad;
    const float ga = c[5] * rad;
    const float ca = std::cos(al);
    const float cb = std::cos(be);
    const float cg = std::cos(ga);
    const float sg = std::sin(ga);
    const float s = (al + be + ga) / 2.0f;
    // An impossible cell (no volume) gets a zero volume rather than a NaN.
    float prod = std::sin(s) * std::sin(s - al) * std::sin(s - be) * std::sin(s - ga);
    if (!(prod > 0.0f)) prod = 0.0f;
    const float v = 2.0f * c[0] * c[1] * c[2] * std::sqrt(prod);
    m3(XC, 1, 1) = c[0];
    m3(XC, 2, 1) = 0.0f;
    m3(XC, 3, 1) = 0.0f;
    m3(XC, 1, 2) = c[1] * cg;
    m3(XC, 2, 2) = c[1] * sg;
    m3(XC, 3, 2) = 0.0f;
    m3(XC, 1, 3) = c[2] * cb;
    if (sg != 0.0f && c[0] != 0.0f && c[1] != 0.0f) {
        m3(XC, 2, 3) = c[2] * (ca - cb * cg) / sg;
        m3(XC, 3, 3) = v / (c[0] * c[1] * sg);
    } else {
        m3(XC, 2, 3) = 0.0f;
        m3(XC, 3, 3) = 0.0f;
    }
}

void VECAXB(const float* A, const float* B, float* V) {
    const float v1 = A[1] * B[2] - A[2] * B[1];
    const float v2 = A[2] * B[0] - A[0] * B[2];
    V[2] = A[0] * B[1] - A[1] * B[0];
    V[0] = v1;
    V[1] = v2;
}

void MATAXI(const int32_t* IA, const int32_t* IB, int32_t* IP) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            m3(IP, i, j) = m3(IA, i, 1) * m3(IB, 1, j) + m3(IA, i, 2) * m3(IB, 2, j) +
                           m3(IA, i, 3) * m3(IB, 3, j);
}

void MAT6XV(const float* XC, const float* X, float* C) {
    // Each component uses only inputs not yet overwritten, so C may be X.
    C[0] = m3(XC, 1, 1) * X[0] + m3(XC, 1, 2) * X[1] + m3(XC, 1, 3) * X[2];
    C[1] = m3(XC, 2, 2) * X[1] + m3(XC, 2, 3) * X[2];
    C[2] = m3(XC, 3, 3) * X[2];
}

void MATXV3(const float* RR, const float* A, float* B) {
    const float b1 = m3(RR, 1, 1) * A[0] + m3(RR, 1, 2) * A[1] + m3(RR, 1, 3) * A[2];
    const float b2 = m3(RR, 2, 1) * A[0] + m3(RR, 2, 2) * A[1] + m3(RR, 2, 3) * A[2];
    B[2] = m3(RR, 3, 1) * A[0] + m3(RR, 3, 2) * A[1] + m3(RR, 3, 3) * A[2];
    B[0] = b1;
    B[1] = b2;
}

void VXMATI(const int32_t* K, const int32_t* IR, int32_t* L) {
    const int32_t l1 = K[0] * m3(IR, 1, 1) + K[1] * m3(IR, 2, 1) + K[2] * m3(IR, 3, 1);
    const int32_t l2 = K[0] * m3(IR, 1, 2) + K[1] * m3(IR, 2, 2) + K[2] * m3(IR, 3, 2);
    L[2] = K[0] * m3(IR, 1, 3) + K[1] * m3(IR, 2, 3) + K[2] * m3(IR, 3, 3);
    L[0] = l1;
    L[1] = l2;
}

void VMATV1(const float* A, const float* R, const float* B, float& Q) {
    const float s1 = m3(R, 1, 1) * B[0] + m3(R, 1, 2) * B[1] + m3(R, 1, 3) * B[2];
    const float s2 = m3(R, 2, 1) * B[0] + m3(R, 2, 2) * B[1] + m3(R, 2, 3) * B[2];
    const float s3 = m3(R, 3, 1) * B[0] + m3(R, 3, 2) * B[1] + m3(R, 3, 3) * B[2];
    Q = s1 * A[0] + s2 * A[1] + s3 * A[2];
}

void MATABC(float AE, float BE, float CE, float* R) {
    const float rad = std::atan(1.0f) / 45.0f;
    const float a = AE * rad;
    const float b = BE * rad;
    const float c = CE * rad;
    MATEUL(std::cos(a), std::cos(b), std::cos(c), std::sin(a), std::sin(b), std::sin(c), R);
}

void MATEUL(float CA, float CB, float CC, float SA, float SB, float SC, float* R) {
    m3(R, 1, 1) = CB;
    m3(R, 1, 2) = SB * SC;
    m3(R, 1, 3) = -SB * CC;
    m3(R, 2, 1) = SA * SB;
    m3(R, 2, 2) = CA * CC - SA * CB * SC;
    m3(R, 2, 3) = CA * SC + SA * CB * CC;
    m3(R, 3, 1) = CA * SB;
    m3(R, 3, 2) = -SA * CC - CA * CB * SC;
    m3(R, 3, 3) = CA * CB * CC - SA * SC;
}

void NULL5(int32_t IX, int32_t& I1, int32_t& I2, int32_t& I3, int32_t& I4, int32_t& I5) {
    I1 = IX;
    I2 = IX;
    I3 = IX;
    I4 = IX;
    I5 = IX;
}

}  // namespace tormex

/*
 * Fixed-size 3x3 matrix and 3-vector arithmetic on 1-based views; results go out through the
 * arguments and no state is kept between calls. Inversion takes its cofactors from VECAXB and its
 * final transposition from MACOL, while MATABC only turns degrees into cosines and sines for
 * MATEUL. Routines whose result may overlay a vector input hold the early components in locals
 * until that input has been read.
 */
#include "kernel/matrix_vector.hpp"

#include <cmath>

namespace tormex {

void MACOL(FSpan2<float> A) {
    float t = A(2, 1);
    A(2, 1) = A(1, 2);
    A(1, 2) = t;
    t = A(3, 1);
    A(3, 1) = A(1, 3);
    A(1, 3) = t;
    t = A(3, 2);
    A(3, 2) = A(2, 3);
    A(2, 3) = t;
}

void MATINV(FSpan2<const float> A, FSpan2<float> B, float& D, int32_t& KEND) {
    KEND = 0;
    // The columns of B become the cofactors of A's columns.
    VECAXB(A.col(2), A.col(3), B.col(1));
    // The cyclic order (2,3), (3,1), (1,2) gives the cofactors their signs; swapping two arguments
    // would negate a column of the inverse.
    VECAXB(A.col(3), A.col(1), B.col(2));
    VECAXB(A.col(1), A.col(2), B.col(3));
    // Expansion along A's first column. A is read again after B has been filled, so a B
    // overlapping A would spoil D as well as the inverse.
    D = B(1, 1) * A(1, 1) + B(2, 1) * A(2, 1) + B(3, 1) * A(3, 1);
    // An absolute bound: callers rely on it not scaling with the elements.
    if (D > -1.0E-14f && D < 1.0E-14f) {
        KEND = -99;
        return;
    }
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) B(i, j) = B(i, j) / D;
    // Cofactors over D form the transposed inverse, hence this last step. For a diagonal A of 2,
    // 4, 5 the cofactors are 20, 10, 8 and D = 40, which gives 0.5, 0.25, 0.2.
    MACOL(B);
}

void MATF2C(FSpan<const float> CELL, FSpan2<float> XC) {
    const float a = CELL(1), b = CELL(2), c = CELL(3);
    const float rad = std::atan(1.0f) / 45.0f;
    const float al = CELL(4) * rad;
    const float be = CELL(5) * rad;
    const float ga = CELL(6) * rad;
    const float ca = std::cos(al);
    const float cb = std::cos(be);
    const float cg = std::cos(ga);
    const float sg = std::sin(ga);
    const float s = (al + be + ga) / 2.0f;
    // An impossible cell (no volume) gets a zero volume rather than a NaN.
    float prod = std::sin(s) * std::sin(s - al) * std::sin(s - be) * std::sin(s - ga);
    // Written as a negation so that a NaN product is caught along with a negative one.
    if (!(prod > 0.0f)) prod = 0.0f;
    // With three right angles s is 135 degrees, the product 0.25 and its root 0.5, so v = a * b *
    // c.
    const float v = 2.0f * a * b * c * std::sqrt(prod);
    XC(1, 1) = a;
    XC(2, 1) = 0.0f;
    XC(3, 1) = 0.0f;
    XC(1, 2) = b * cg;
    XC(2, 2) = b * sg;
    XC(3, 2) = 0.0f;
    XC(1, 3) = c * cb;
    // Keeps the divisions below from a zero divisor. A right-angled cell of 10, 20, 30 has v =
    // 6000 and XC(3, 3) = 6000 / 200 = 30, which is c.
    if (sg != 0.0f && a != 0.0f && b != 0.0f) {
        XC(2, 3) = c * (ca - cb * cg) / sg;
        XC(3, 3) = v / (a * b * sg);
    } else {
        XC(2, 3) = 0.0f;
        XC(3, 3) = 0.0f;
    }
}

void VECAXB(FSpan<const float> A, FSpan<const float> B, FSpan<float> V) {
    const float v1 = A(2) * B(3) - A(3) * B(2);
    const float v2 = A(3) * B(1) - A(1) * B(3);
    V(3) = A(1) * B(2) - A(2) * B(1);
    V(1) = v1;
    V(2) = v2;
}

void MATAXI(FSpan2<const int32_t> IA, FSpan2<const int32_t> IB, FSpan2<int32_t> IP) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            IP(i, j) = IA(i, 1) * IB(1, j) + IA(i, 2) * IB(2, j) + IA(i, 3) * IB(3, j);
}

void MAT6XV(FSpan2<const float> XC, FSpan<const float> X, FSpan<float> C) {
    // Each component uses only inputs not yet overwritten, so C may be X.
    C(1) = XC(1, 1) * X(1) + XC(1, 2) * X(2) + XC(1, 3) * X(3);
    C(2) = XC(2, 2) * X(2) + XC(2, 3) * X(3);
    C(3) = XC(3, 3) * X(3);
}

void MATXV3(FSpan2<const float> RR, FSpan<const float> A, FSpan<float> B) {
    const float b1 = RR(1, 1) * A(1) + RR(1, 2) * A(2) + RR(1, 3) * A(3);
    const float b2 = RR(2, 1) * A(1) + RR(2, 2) * A(2) + RR(2, 3) * A(3);
    B(3) = RR(3, 1) * A(1) + RR(3, 2) * A(2) + RR(3, 3) * A(3);
    B(1) = b1;
    B(2) = b2;
}

void VXMATI(FSpan<const int32_t> K, FSpan2<const int32_t> IR, FSpan<int32_t> L) {
    // The sums run down the columns of IR; MATXV3 sums along the rows, so exchanging the two would
    // apply the transposed matrix.
    const int32_t l1 = K(1) * IR(1, 1) + K(2) * IR(2, 1) + K(3) * IR(3, 1);
    const int32_t l2 = K(1) * IR(1, 2) + K(2) * IR(2, 2) + K(3) * IR(3, 2);
    L(3) = K(1) * IR(1, 3) + K(2) * IR(2, 3) + K(3) * IR(3, 3);
    L(1) = l1;
    L(2) = l2;
}

void VMATV1(FSpan<const float> A, FSpan2<const float> R, FSpan<const float> B, float& Q) {
    const float s1 = R(1, 1) * B(1) + R(1, 2) * B(2) + R(1, 3) * B(3);
    const float s2 = R(2, 1) * B(1) + R(2, 2) * B(2) + R(2, 3) * B(3);
    const float s3 = R(3, 1) * B(1) + R(3, 2) * B(2) + R(3, 3) * B(3);
    Q = s1 * A(1) + s2 * A(2) + s3 * A(3);
}

void MATABC(float AE, float BE, float CE, FSpan2<float> R) {
    const float rad = std::atan(1.0f) / 45.0f;
    const float a = AE * rad;
    const float b = BE * rad;
    const float c = CE * rad;
    MATEUL(std::cos(a), std::cos(b), std::cos(c), std::sin(a), std::sin(b), std::sin(c), R);
}

void MATEUL(float CA, float CB, float CC, float SA, float SB, float SC, FSpan2<float> R) {
    // With the second angle 0 only the sum of the other two counts: 30 and 60 degrees give the
    // same matrix as 0 and 90, with R(2, 3) = 1.
    R(1, 1) = CB;
    R(1, 2) = SB * SC;
    R(1, 3) = -SB * CC;
    R(2, 1) = SA * SB;
    R(2, 2) = CA * CC - SA * CB * SC;
    R(2, 3) = CA * SC + SA * CB * CC;
    R(3, 1) = CA * SB;
    R(3, 2) = -SA * CC - CA * CB * SC;
    R(3, 3) = CA * CB * CC - SA * SC;
}

void NULL5(int32_t IX, int32_t& I1, int32_t& I2, int32_t& I3, int32_t& I4, int32_t& I5) {
    I1 = IX;
    I2 = IX;
    I3 = IX;
    I4 = IX;
    I5 = IX;
}

}  // namespace tormex

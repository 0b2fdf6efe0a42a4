// 3x3 matrix and vector arithmetic: storage order, in-place results, inversion, orthogonalisation
// and the Euler convention.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/matrix_vector.hpp"
#include "runtime/farray.hpp"

namespace tormex::matrix_vector_test {
namespace {

using M3 = Mat33f;

// Builds a column-major matrix from its rows as written on paper.
M3 rows(float a11, float a12, float a13, float a21, float a22, float a23, float a31, float a32,
        float a33) {
    // The braces fill storage in order, so the list runs down each column: the rows (1,2,3),
    // (4,5,6), (7,8,9) are stored as 1, 4, 7, 2, 5, 8, 3, 6, 9.
    return {a11, a21, a31, a12, a22, a32, a13, a23, a33};
}

// Indices run from 1. A tolerance of 0 demands exact equality, which the callers use where no
// rounding can occur.
void expect_matrix_near(FSpan2<const float> got, const M3& want, float tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << "element " << i << "," << j;
}

TEST(MatrixVector, StorageOrderIsFirstIndexFastest) {
    const M3 a = rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(a.lin(2), 4.0f);  // A(2,1) is stored second
    const Vec3f x = {1, 0, 0};
    Vec3f y;
    // Multiplying by (1,0,0) picks out one column. A transposed reading would give 1, 2, 3 in
    // place of 1, 4, 7.
    MATXV3(a, x, y);  // the first column
    EXPECT_EQ(y(1), 1.0f);
    EXPECT_EQ(y(2), 4.0f);
    EXPECT_EQ(y(3), 7.0f);
}

TEST(MatrixVector, MacolTwiceRestores) {
    const M3 a = rows(1, 2, 3, 4, 5, 6, 7, 8, 9);
    M3 b = a;
    MACOL(b);
    expect_matrix_near(b, rows(1, 4, 7, 2, 5, 8, 3, 6, 9), 0.0f);
    MACOL(b);
    EXPECT_EQ(a, b);
}

TEST(MatrixVector, MatinvUnitAndGeneralAndNegativeDeterminant) {
    const M3 unit = rows(1, 0, 0, 0, 1, 0, 0, 0, 1);
    M3 b{};
    float d = 0.0f;
    // Starts at a value that is not expected back, so the 0 below proves that MATINV sets the code
    // on success too.
    int32_t kend = 5;
    MATINV(unit, b, d, kend);
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(d, 1.0f);
    expect_matrix_near(b, unit, 0.0f);

    // determinant -2: inverts normally
    const M3 a = rows(0, 1, 0, 2, 0, 0, 0, 0, 1);
    const M3 a_before = a;
    MATINV(a, b, d, kend);
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(d, -2.0f);
    expect_matrix_near(b, rows(0, 0.5f, 0, 1, 0, 0, 0, 0, 1), 1e-7f);
    EXPECT_EQ(a, a_before);

    // a full matrix: B * A is the unit matrix
    const M3 g = rows(2, -1, 0.5f, 1, 3, -2, 0.25f, 4, 1);
    MATINV(g, b, d, kend);
    EXPECT_EQ(kend, 0);
    // The determinant expanded along the first row: 22 + 1.5 + 1.625 = 25.125.
    EXPECT_NEAR(d, 2.0f * (3 + 8) + 1.0f * (1 + 0.5f) + 0.5f * (4 - 0.75f), 1e-5f);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            float s = 0.0f;
            for (int k = 1; k <= 3; ++k) s += b(i, k) * g(k, j);
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-6f);
        }
}

TEST(MatrixVector, MatinvSingularKeepsCofactorsUndivided) {
    // The determinant 1e-15 is not zero, yet it must count as singular: MATINV rejects small
    // determinants as well as exact zeros.
    const M3 a = rows(1e-5f, 0, 0, 0, 1e-5f, 0, 0, 0, 1e-5f);
    M3 b{};
    float d = 0.0f;
    int32_t kend = 0;
    MATINV(a, b, d, kend);
    EXPECT_EQ(kend, -99);
    EXPECT_FLOAT_EQ(d, 1.0E-15f);
    // Each diagonal cofactor is 1e-5 * 1e-5 = 1e-10. Dividing by the determinant would have given
    // 1e5.
    expect_matrix_near(b, rows(1e-10f, 0, 0, 0, 1e-10f, 0, 0, 0, 1e-10f), 1e-16f);
    EXPECT_FLOAT_EQ(b(1, 1), 1e-10f);

    // The cofactors are left untransposed: the asymmetric case shows it.
    const M3 s = rows(1, 2, 3, 2, 4, 6, 1, 0, 1);
    // The second row is twice the first, so the determinant is exactly 0: 4 + 8 - 12. A finished
    // inverse would hold the cofactor of A(1,2) at B(2,1).
    MATINV(s, b, d, kend);
    EXPECT_EQ(kend, -99);
    EXPECT_EQ(d, 0.0f);
    // cofactor of A(1,2) is -(2*1 - 6*1) = 4, stored at B(1,2)
    EXPECT_EQ(b(1, 2), 4.0f);
    // cofactor of A(2,1) is -(2*1 - 3*0) = -2, stored at B(2,1)
    EXPECT_EQ(b(2, 1), -2.0f);
}

TEST(MatrixVector, Matf2cCubicAndHexagonal) {
    // A cell is three lengths followed by three angles in degrees.
    const FArray<float, 6> cubic = {10, 10, 10, 90, 90, 90};
    M3 xc{};
    MATF2C(cubic, xc);
    expect_matrix_near(xc, rows(10, 0, 0, 0, 10, 0, 0, 0, 10), 1e-5f);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (i != j) {
                EXPECT_LT(std::fabs(xc(i, j)), 1e-5f);
            }

    const FArray<float, 6> hex = {5, 6, 7, 90, 90, 120};
    MATF2C(hex, xc);
    // The first axis lies along x and the second in the xy plane, so the second column is 6
    // cos(120) = -3 and 6 sin(120) = 5.196152.
    expect_matrix_near(xc, rows(5, -3, 0, 0, 5.196152f, 0, 0, 0, 7), 2e-6f * 10);
    EXPECT_EQ(hex(6), 120.0f);  // the cell is not changed

    // monoclinic: z runs along c*, so c's z component is c sin(beta)
    const FArray<float, 6> mono = {8, 9, 10, 90, 110, 90};
    MATF2C(mono, xc);
    const float beta = 110.0f * std::atan(1.0f) / 45.0f;
    EXPECT_NEAR(xc(1, 3), 10.0f * std::cos(beta), 1e-5f);
    EXPECT_NEAR(xc(3, 3), 10.0f * std::sin(beta), 1e-4f);
    EXPECT_NEAR(xc(2, 3), 0.0f, 1e-5f);
}

TEST(MatrixVector, Matf2cImpossibleCellGivesNoNaN) {
    // A last angle of 0 makes the first two axes parallel, so the cell has no volume. Its sine is
    // 0, and a plain division by it could give 0/0.
    const FArray<float, 6> flat = {5, 5, 5, 90, 90, 0};
    M3 xc{};
    MATF2C(flat, xc);
    for (float v : xc) EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(xc(3, 3), 0.0f);
}

TEST(MatrixVector, Mat6xvReadsUpperTriangleOnlyAndWorksInPlace) {
    M3 xc = rows(2, 3, 4, 0, 5, 6, 0, 0, 7);
    const Vec3f x = {1, 2, 3};
    Vec3f c;
    MAT6XV(xc, x, c);
    EXPECT_EQ(c(1), 2 + 6 + 12.0f);
    EXPECT_EQ(c(2), 10 + 18.0f);
    EXPECT_EQ(c(3), 21.0f);
    // Values below the diagonal that would spoil the result if they were read: 99 at (2,1) would
    // add 99 to the second component.
    xc(2, 1) = 99;
    xc(3, 1) = -7;
    xc(3, 2) = 1e6f;
    Vec3f y = {1, 2, 3};
    // Input and output are the same vector, and the result must match the separate-output call
    // exactly.
    MAT6XV(xc, y, y);
    EXPECT_EQ(y(1), c(1));
    EXPECT_EQ(y(2), c(2));
    EXPECT_EQ(y(3), c(3));
}

TEST(MatrixVector, ProductsInPlace) {
    const M3 r = rows(0, -1, 0, 1, 0, 0, 0, 0, 1);
    Vec3f v = {1, 2, 3};
    // A quarter turn about z. If the first component were overwritten too early, the second would
    // come out as -2 instead of 1.
    MATXV3(r, v, v);
    EXPECT_EQ(v(1), -2.0f);
    EXPECT_EQ(v(2), 1.0f);
    EXPECT_EQ(v(3), 3.0f);

    Vec3f a = {1, 0, 0};
    const Vec3f b = {0, 1, 0};
    // The result replaces the first operand. The third component needs the old a(1) = 1, which the
    // new first component, 0, must not displace too early.
    VECAXB(a, b, a);
    EXPECT_EQ(a(1), 0.0f);
    EXPECT_EQ(a(2), 0.0f);
    EXPECT_EQ(a(3), 1.0f);
    Vec3f b2 = {0, 1, 0};
    const Vec3f a2 = {1, 0, 0};
    // The same with the second operand: the third component needs the old b2(2) = 1, while the new
    // one is 0.
    VECAXB(a2, b2, b2);
    EXPECT_EQ(b2(3), 1.0f);
    EXPECT_EQ(b2(2), 0.0f);

    const Mat33i ir = {1, 4, 7, 2, 5, 8, 3, 6, 9};  // rows (1,2,3),(4,5,6),(7,8,9)
    Vec3i k = {1, 0, 0};
    // The vector stands on the left as a row, so (1,0,0) picks out row 1; a column product would
    // give 1, 4, 7.
    VXMATI(k, ir, k);
    EXPECT_EQ(k(1), 1);
    EXPECT_EQ(k(2), 2);
    EXPECT_EQ(k(3), 3);
    Vec3i h = {1, -1, 2};
    VXMATI(h, ir, h);
    EXPECT_EQ(h(1), 1 - 4 + 14);
    EXPECT_EQ(h(2), 2 - 5 + 16);
    EXPECT_EQ(h(3), 3 - 6 + 18);

    Mat33i ip;
    const Mat33i ib = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // rows (0,-1,0),(1,0,0),(0,0,1)
    // The order of the factors matters: IB*IA would have -4 at (1,1), not 2.
    MATAXI(ir, ib, ip);
    // row 1 of IA*IB = (1,2,3)*IB = (2, -1, 3)
    EXPECT_EQ(ip(1, 1), 2);
    EXPECT_EQ(ip(1, 2), -1);
    EXPECT_EQ(ip(1, 3), 3);
    EXPECT_EQ(ip(3, 1), 8);
    EXPECT_EQ(ip(3, 2), -7);
}

TEST(MatrixVector, Vmatv1IsBilinearForm) {
    const M3 unit = rows(1, 0, 0, 0, 1, 0, 0, 0, 1);
    const Vec3f a = {1, 2, 3};
    const Vec3f b = {4, -5, 6};
    float q = 0.0f;
    VMATV1(a, unit, b, q);
    EXPECT_EQ(q, 4 - 10 + 18.0f);
    // a metric tensor: squared length of (0.5, 0, 0.5) in a cell with a=4, c=6, beta=90
    const M3 g = rows(16, 0, 0, 0, 25, 0, 0, 0, 36);
    const Vec3f d = {0.5f, 0, 0.5f};
    VMATV1(d, g, d, q);
    EXPECT_EQ(q, 4.0f + 9.0f);
    // An asymmetric matrix shows which vector stands on which side: swapping a and b would give 2
    // instead of 28.
    const M3 ns = rows(1, 2, 0, 0, 1, 0, 0, 0, 1);
    VMATV1(b, ns, a, q);  // b^T (R a) = 4*(1+4) - 5*2 + 6*3
    EXPECT_EQ(q, 20 - 10 + 18.0f);
}

TEST(MatrixVector, EulerConvention) {
    M3 r{};
    // Three cosines of 1 followed by three sines of 0 describe zero angles, hence the unit matrix.
    MATEUL(1, 1, 1, 0, 0, 0, r);
    expect_matrix_near(r, rows(1, 0, 0, 0, 1, 0, 0, 0, 1), 0.0f);
    MATABC(90, 0, 0, r);
    expect_matrix_near(r, rows(1, 0, 0, 0, 0, 1, 0, -1, 0), 1e-6f);
    Vec3f y = {0, 1, 0};
    MATXV3(r, y, y);
    EXPECT_NEAR(y(3), -1.0f, 1e-6f);  // y turns into -z
    MATABC(0, 90, 0, r);
    expect_matrix_near(r, rows(0, 0, -1, 0, 1, 0, 1, 0, 0), 1e-6f);
    Vec3f x = {1, 0, 0};
    MATXV3(r, x, x);
    EXPECT_NEAR(x(3), 1.0f, 1e-6f);  // x turns into +z

    // R = X(-a) Y(-b) X(-g) for general angles
    const float al = 30, be = 50, ga = 70;
    // Three different angles, none of them zero: with the middle one at 0, both outer turns are
    // about x and could not be told apart.
    MATABC(al, be, ga, r);
    const float rad = std::atan(1.0f) / 45.0f;
    // The usual turn about x by t radians; the minus signs of the convention are applied where the
    // product is formed.
    auto rx = [](float t) {
        return rows(1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t));
    };
    auto ry = [](float t) {
        return rows(std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t));
    };
    // Written out here so that the expected matrix does not depend on the kernel's own product
    // routines.
    auto mul = [](const M3& p, const M3& q) {
        M3 o{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                float s = 0;
                for (int k = 1; k <= 3; ++k) s += p(i, k) * q(k, j);
                o(i, j) = s;
            }
        return o;
    };
    // The rightmost factor acts on a vector first, so the turn by ga comes before those by be and
    // al.
    const M3 want = mul(mul(rx(-al * rad), ry(-be * rad)), rx(-ga * rad));
    expect_matrix_near(r, want, 1e-6f);
}

TEST(MatrixVector, Null5) {
    int32_t a = 1, b = 2, c = 3, d = 4, e = 5;
    NULL5(0, a, b, c, d, e);
    EXPECT_EQ(a + b + c + d + e, 0);
    EXPECT_EQ(e, 0);
    // The first argument is the value to store, not only zero. All five are 0 by now, so a -3 can
    // come only from this call.
    NULL5(-3, a, b, c, d, e);
    EXPECT_EQ(a, -3);
    EXPECT_EQ(d, -3);
}

}  // namespace
}  // namespace tormex::matrix_vector_test

// The Euler convention of the orientation search and the rotation matrices of the scan: the
// matrix R(A, B, C) against the product Rx(-A) Ry(-B) Rx(-C) built here in double precision, the
// sign of the step matrix, and the views over the vectors in use.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "kernel/matrix_vector.hpp"
#include "orientation/euler.hpp"

namespace tormex::euler_test {
namespace {

using M3 = std::array<std::array<double, 3>, 3>;  // [row][column]
constexpr double kPi = 3.14159265358979323846;

M3 rx(double t) { return {{{1, 0, 0}, {0, std::cos(t), -std::sin(t)}, {0, std::sin(t), std::cos(t)}}}; }
M3 ry(double t) { return {{{std::cos(t), 0, std::sin(t)}, {0, 1, 0}, {-std::sin(t), 0, std::cos(t)}}}; }
M3 mul(const M3& a, const M3& b) {
    M3 c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}
double rad(double deg) { return deg * kPi / 180.0; }

Mat33f euler(float A, float B, float C) {
    Mat33f R;
    MATABC(A, B, C, R);
    return R;
}

void expect_near(const Mat33f& R, const M3& ref, double tol, const char* what) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(R(i, j), ref[i - 1][j - 1], tol) << what << " (" << i << "," << j << ")";
}

void expect_near(const Mat33f& R, const Mat33f& S, double tol, const char* what) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(R(i, j), S(i, j), tol) << what << " (" << i << "," << j << ")";
}

Vec3f apply(const Mat33f& M, const Vec3f& v) {
    Vec3f out;
    MATXV3(M, v, out);
    return out;
}

TEST(EulerConvention, MatrixIsTheProductOfTheThreeAxisRotations) {
    std::mt19937 gen(20261216);
    std::uniform_real_distribution<float> angle(-360.0f, 360.0f);
    for (int n = 0; n < 200; ++n) {
        const float A = angle(gen), B = angle(gen), C = angle(gen);
        const M3 ref = mul(mul(rx(-rad(A)), ry(-rad(B))), rx(-rad(C)));
        const Mat33f R = euler(A, B, C);
        expect_near(R, ref, 2e-6, "R(A,B,C)");
        // orthogonal with determinant +1
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                double dot = 0.0;
                for (int k = 1; k <= 3; ++k) dot += double(R(k, i)) * R(k, j);
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
            }
        }
        const double det = double(R(1, 1)) * (double(R(2, 2)) * R(3, 3) - double(R(2, 3)) * R(3, 2)) -
                           double(R(1, 2)) * (double(R(2, 1)) * R(3, 3) - double(R(2, 3)) * R(3, 1)) +
                           double(R(1, 3)) * (double(R(2, 1)) * R(3, 2) - double(R(2, 2)) * R(3, 1));
        EXPECT_NEAR(det, 1.0, 1e-6);
    }
}

// Which way each angle turns a model vector, and where the vector is looked up in the map.
TEST(EulerConvention, SignOfTheAnglesOnModelVectors) {
    struct Case {
        float A, B, C;
        Vec3f v, image;
    };
    const Case cases[] = {
        {0, 0, 90, {0, 1, 0}, {0, 0, -1}},   // C turns about the model's x axis
        {0, 90, 0, {1, 0, 0}, {0, 0, 1}},    // B tilts x towards z
        {90, 0, 0, {0, 1, 0}, {0, 0, -1}},   // A about x as well when B = 0
        {90, 90, 0, {1, 0, 0}, {0, 1, 0}},   // first column (cos B, sin A sin B, cos A sin B)
        {0, 0, 0, {0.3f, -1.2f, 2.5f}, {0.3f, -1.2f, 2.5f}},
    };
    // A monoclinic cell, so that the look-up point is not the Cartesian vector itself.
    const FArray<float, 6> cell = {7.5f, 9.25f, 11.0f, 90.0f, 103.5f, 90.0f};
    Mat33f FRAC2C, CART2F;
    MATF2C(cell, FRAC2C);
    float D = 0.0f;
    int32_t KEND = 0;
    MATINV(FRAC2C, CART2F, D, KEND);
    ASSERT_EQ(KEND, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A B C = " << c.A << " " << c.B << " " << c.C);
        const Vec3f rotated = apply(euler(c.A, c.B, c.C), c.v);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(rotated(i), c.image(i), 1e-6);
        const Vec3f lookup = apply(CART2F, rotated);
        const Vec3f expected = apply(CART2F, c.image);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(lookup(i), expected(i), 1e-6);
    }
}

TEST(EulerConvention, EquivalentTriplesGiveTheSameMatrix) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> angle(0.0f, 180.0f);
    for (int n = 0; n < 50; ++n) {
        const float A = angle(gen), B = angle(gen), C = angle(gen);
        const Mat33f R = euler(A, B, C);
        expect_near(euler(A + 180.0f, -B, C + 180.0f), R, 1e-5, "(A+180, -B, C+180)");
        expect_near(euler(A + 180.0f, 360.0f - B, C + 180.0f), R, 1e-5, "(A+180, 360-B, C+180)");
        expect_near(euler(A, 0.0f, C), rx(-rad(double(A) + C)), 1e-5, "B = 0");
        // at B = 180 only A - C counts
        expect_near(euler(A + 25.0f, 180.0f, C + 25.0f), euler(A, 180.0f, C), 1e-5, "B = 180");
        // a six-fold model: C + 60 is R times Rx(-60)
        Mat33f Rx60, RC60;
        MATABC(0.0f, 0.0f, 60.0f, Rx60);
        MATMPY(R, Rx60, RC60);
        expect_near(euler(A, B, C + 60.0f), RC60, 1e-5, "C period");
    }
}

TEST(RotationMatrix, UnitAngleAndQuarterTurns) {
    const float quarter = static_cast<float>(kPi / 2.0);
    for (const Vec3f& axis : {Vec3f{1, 0, 0}, Vec3f{0, 0, 1}, Vec3f{0.6f, 0.0f, 0.8f}}) {
        Mat33f M;
        ROTMTX(0.0f, axis(1), axis(2), axis(3), M);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(M(i, j), i == j ? 1.0f : 0.0f);
    }
    struct Case {
        Vec3f axis, v, image;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        Mat33f M;
        ROTMTX(quarter, c.axis(1), c.axis(2), c.axis(3), M);
        const Vec3f out = apply(M, c.v);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(out(i), c.image(i), 1e-7);
    }
    // The axis is taken as given: a non-unit axis gives no rotation.
    Mat33f M;
    ROTMTX(quarter, 2.0f, 0.0f, 0.0f, M);
    EXPECT_NEAR(M(1, 1), 4.0f, 1e-6);
}

// The scan's step of C: turning R(A, B, C) by the C increment about the image of the model's x
// axis gives R(A, B, C + increment). A sign slip in ROTMTX walks C the wrong way.
TEST(RotationMatrix, StepAboutTheFirstColumnAdvancesC) {
    std::mt19937 gen(99);
    std::uniform_real_distribution<float> angle(0.0f, 360.0f);
    const float D2R = std::atan(1.0f) / 45.0f;
    for (int n = 0; n < 50; ++n) {
        const float A = angle(gen), B = angle(gen), C = angle(gen), CD = angle(gen) / 36.0f;
        const Mat33f R = euler(A, B, C);
        Mat33f S, SR;
        ROTMTX(CD * D2R, R(1, 1), R(2, 1), R(3, 1), S);
        MATMPY(S, R, SR);
        expect_near(SR, euler(A, B, C + CD), 2e-6, "S R(A,B,C)");
    }
}

TEST(RotationMatrix, ProductOrderAndAliasing) {
    const Mat33f R1 = euler(30.0f, 40.0f, 50.0f);
    const Mat33f R2 = euler(-70.0f, 15.0f, 120.0f);
    Mat33f unit = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Mat33f P;
    MATMPY(R1, unit, P);
    EXPECT_EQ(P, R1);
    MATMPY(R1, R2, P);
    M3 a{}, b{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            a[i][j] = R1(i + 1, j + 1);
            b[i][j] = R2(i + 1, j + 1);
        }
    expect_near(P, mul(a, b), 1e-6, "R1 R2");
    Mat33f Q;
    MATMPY(R2, R1, Q);
    EXPECT_GT(std::fabs(P(1, 2) - Q(1, 2)) + std::fabs(P(2, 3) - Q(2, 3)), 0.01f) << "the first factor is the left one";
    Mat33f M = R1;
    EXPECT_THROW(MATMPY(M, R2, M), InternalError);
    EXPECT_THROW(MATMPY(R2, M, M), InternalError);
}

}  // namespace
}  // namespace tormex::euler_test

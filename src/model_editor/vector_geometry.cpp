/*
 * Supplies the small vector operations of the fragment editor, and the angle and turning routines
 * built on them. Results come back through reference arguments. DETANG and ROTATE fit together:
 * turning about z by the angle DETANG gives for (y, x) brings that direction onto +x, because
 * ROTATE turns clockwise.
 */
#include "model_editor/vector_geometry.hpp"

#include <cmath>

#include "kernel/matrix_vector.hpp"
#include "model_editor/editor_state.hpp"
#include "runtime/angles.hpp"
#include "runtime/conversions.hpp"

namespace tormex {

namespace {

constexpr float kAxisTolerance = 1.0E-5f;
// An end of an angle closer than this to its vertex gives no direction.
constexpr float kNoDirection = 1.0E-4f;

}  // namespace

void VECDOT(FSpan<const float> V1, FSpan<const float> V2, float& SOL) {
    SOL = V1(1) * V2(1) + V1(2) * V2(2) + V1(3) * V2(3);
}

void VECAMB(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> V3) {
    for (int I = 1; I <= 3; ++I) V3(I) = V1(I) - V2(I);
}

void VECAPB(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> V3) {
    for (int I = 1; I <= 3; ++I) V3(I) = V1(I) + V2(I);
}

void CARDIS(FSpan<const float> V1, FSpan<const float> V2, float& DIST) {
    float S = 0.0f;
    for (int I = 1; I <= 3; ++I) {
        const float D = V1(I) - V2(I);
        S = S + D * D;
    }
    DIST = std::sqrt(S);
}

void VECLEN(FSpan<const float> V1, float& VLEN) {
    VLEN = std::sqrt(V1(1) * V1(1) + V1(2) * V1(2) + V1(3) * V1(3));
}

void VECSCL(FSpan<float> V1, float SCALE) {
    for (int I = 1; I <= 3; ++I) V1(I) = SCALE * V1(I);
}

void CALANG(const EditFragment& frag, int32_t NP, int32_t N1, int32_t N2, float& ANG) {
    Vec3f V1;
    Vec3f V2;
    Vec3f V3;
    VECAMB(xyz(frag, NP), xyz(frag, N1), V1);
    VECAMB(xyz(frag, NP), xyz(frag, N2), V2);
    VECAMB(xyz(frag, N1), xyz(frag, N2), V3);
    float D1 = 0.0f;
    float D2 = 0.0f;
    float D3 = 0.0f;
    VECLEN(V1, D1);
    VECLEN(V2, D2);
    VECLEN(V3, D3);
    // Both lengths are divisors below, so this test must come before the cosine. D3 may be 0,
    // which simply gives an angle of 0.
    if (D1 < kNoDirection || D2 < kNoDirection) {
        ANG = 0.0f;
        return;
    }
    float C = (D1 * D1 + D2 * D2 - D3 * D3) / (2.0f * D1 * D2);
    // Rounding can push the cosine of atoms in a line just past 1 or -1, where acos gives no
    // number. Sides 1 and 2 with 3 opposite give (1 + 4 - 9) / 4 = -1, thus 180 degrees.
    if (C > 1.0f) C = 1.0f;
    if (C < -1.0f) C = -1.0f;
    ANG = kDegreesPerRadian * std::acos(C);
}

// The arctangent covers only half the circle, so the sign of T2 picks the half. T1 = 1, T2 = -1
// gives pi - pi/4 = 3 pi/4; T1 = -1, T2 = 1 gives -pi/4, raised by 2 pi to 7 pi/4.
void DETANG(float T1, float T2, float& ANG) {
    if (T2 > kAxisTolerance) {
        ANG = std::atan(T1 / T2);
        if (ANG < 0.0f) ANG = ANG + 2.0f * kPi;
    } else if (T2 < -kAxisTolerance) {
        ANG = kPi + std::atan(T1 / T2);
    } else if (T1 > kAxisTolerance) {
        ANG = kPi / 2.0f;
    } else if (T1 < -kAxisTolerance) {
        ANG = 3.0f * kPi / 2.0f;
    } else {
        ANG = 0.0f;
    }
}

void ROTATE(char OPT, float ANG, FragmentSites XYZ, int32_t NVEC) {
    Mat33f M;
    // The branches set only the nonzero elements, so the rest must be cleared first.
    KERNZA(0.0f, M, 9);
    const float C = std::cos(ANG);
    const float S = std::sin(ANG);
    if (OPT == 'Y') {
        M(1, 1) = C;
        M(1, 3) = -S;
        M(2, 2) = 1.0f;
        M(3, 1) = S;
        M(3, 3) = C;
    } else if (OPT == 'Z') {
        M(1, 1) = C;
        M(1, 2) = S;
        M(2, 1) = -S;
        M(2, 2) = C;
        M(3, 3) = 1.0f;
    } else {
        M(1, 1) = 1.0f;
        M(2, 2) = C;
        M(2, 3) = S;
        M(3, 2) = -S;
        M(3, 3) = C;
    }
    for (int32_t I = 1; I <= NVEC; ++I) {
        const FSpan<float> P = XYZ.xyz(I);
        // Input and output are the same point, so the turn happens in place.
        MATXV3(M, P, P);
    }
}

}  // namespace tormex

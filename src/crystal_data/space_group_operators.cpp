#include "crystal_data/space_group_operators.hpp"

#include <cmath>

#include "kernel/conversions.hpp"

namespace tormex {

namespace {

FSpan2<float> slot_view(float* RT) { return FSpan2<float>(RT, 5, 4); }

}  // namespace

float rotation_code(const float* RT) {
    const FSpan2<const float> r(RT, 5, 4);
    float code[3];
    for (int i = 1; i <= 3; ++i) code[i - 1] = 2.0f * r(i, 1) + 3.0f * r(i, 2) + 4.0f * r(i, 3);
    return 81.0f * code[0] + 9.0f * code[1] + code[2];
}

void SGRMAT(float* RT, int32_t A, int32_t B, int32_t C, int32_t D, int32_t E, int32_t F, int32_t G,
            int32_t H, int32_t O) {
    KERNZA(0.0f, FSpan<float>(RT, 20), 20);
    FSpan2<float> r = slot_view(RT);
    const int32_t v[3][3] = {{A, B, C}, {D, E, F}, {G, H, O}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = static_cast<float>(v[i - 1][j - 1]);
    r(4, 4) = 1.0f;
    r(5, 1) = rotation_code(RT);
}

void normalise_translation(float* RT) {
    FSpan2<float> r = slot_view(RT);
    for (int i = 1; i <= 3; ++i) r(i, 4) = std::fmod(r(i, 4) + 5.0f, 1.0f);
    r(5, 2) = 12.0f * r(3, 4) + 144.0f * r(2, 4) + 1728.0f * r(1, 4);
}

void SGMTML(const OperatorStore& X, int32_t I, const OperatorStore& Y, int32_t J, OperatorStore& Z,
            int32_t K) {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            Z(i, j, K) = 0.0f;
            for (int k = 1; k <= 4; ++k) Z(i, j, K) = Z(i, j, K) + Y(i, k, J) * X(k, j, I);
        }
    float* z = Z.ptr(1, 1, K);
    normalise_translation(z);
    Z(5, 1, K) = rotation_code(z);
    Z(5, 3, K) = 0.0f;
    Z(5, 4, K) = 0.0f;
}

}  // namespace tormex

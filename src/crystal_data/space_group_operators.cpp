/*
 * Builds symmetry operators and multiplies them, deriving the row 5 codes anew from rows 1 to 3 so
 * that operators can be compared by single numbers.
 */
#include "crystal_data/space_group_operators.hpp"

#include <cmath>

#include "runtime/conversions.hpp"

namespace tormex {

float rotation_code(FSpan2<const float> RT) {
    Vec3f code;
    // Rows 0 1 0, 0 0 1 and 1 0 0 give 3, 4 and 2, hence 243 + 36 + 2 = 281.
    for (int i = 1; i <= 3; ++i) code(i) = 2.0f * RT(i, 1) + 3.0f * RT(i, 2) + 4.0f * RT(i, 3);
    return 81.0f * code(1) + 9.0f * code(2) + code(3);
}

void SGRMAT(FSpan2<float> RT, int32_t A, int32_t B, int32_t C, int32_t D, int32_t E, int32_t F, int32_t G,
            int32_t H, int32_t O) {
    KERNZA(0.0f, RT.flat(), 20);
    const auto row = [&RT](int i, int32_t r1, int32_t r2, int32_t r3) {
        RT(i, 1) = static_cast<float>(r1);
        RT(i, 2) = static_cast<float>(r2);
        RT(i, 3) = static_cast<float>(r3);
    };
    row(1, A, B, C);
    row(2, D, E, F);
    row(3, G, H, O);
    RT(4, 4) = 1.0f;
    RT(5, 1) = rotation_code(RT);
}

void normalise_translation(FSpan2<float> RT) {
    // fmod keeps the sign of its argument, so adding 5 brings shifts above -5 into range: -0.25
    // becomes 4.75, then 0.75.
    for (int i = 1; i <= 3; ++i) RT(i, 4) = std::fmod(RT(i, 4) + 5.0f, 1.0f);
    RT(5, 2) = 12.0f * RT(3, 4) + 144.0f * RT(2, 4) + 1728.0f * RT(1, 4);
}

void SGMTML(FSpan3<const float> X, int32_t I, FSpan3<const float> Y, int32_t J, FSpan3<float> Z,
            int32_t K) {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            Z(i, j, K) = 0.0f;
            for (int k = 1; k <= 4; ++k) Z(i, j, K) = Z(i, j, K) + Y(i, k, J) * X(k, j, I);
        }
    const FSpan2<float> z = Z.mat(K);
    // The product fills rows 1 to 4 only; row 5 keeps the slot's former codes until rewritten
    // here.
    normalise_translation(z);
    z(5, 1) = rotation_code(z);
    z(5, 3) = 0.0f;
    z(5, 4) = 0.0f;
}

}  // namespace tormex

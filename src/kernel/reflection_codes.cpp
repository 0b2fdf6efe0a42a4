#include "kernel/reflection_codes.hpp"

#include <cmath>

namespace tormex {

namespace {

// Nearest integer, halves away from zero, clamped into the integer range first.
int32_t nint_clamped(double v) {
    if (!(v > -2.0e9)) return -2000000000;
    if (v > 2.0e9) return 2000000000;
    return static_cast<int32_t>(std::lround(v));
}

int32_t int_clamped(double v) {
    if (!(v > -2.0e9)) return -2000000000;
    if (v > 2.0e9) return 2000000000;
    return static_cast<int32_t>(v);
}

}  // namespace

void HKLC1(const float* HKL, float& HCODE) {
    // Formed in double and stored once, so the code is exact up to 2^24.
    HCODE = static_cast<float>(40000.0 * static_cast<double>(HKL[0]) +
                               200.0 * static_cast<double>(HKL[1]) + static_cast<double>(HKL[2]));
}

void HKLC1U(float HCODE1, float* HKL1) {
    const int32_t n = nint_clamped(HCODE1) + kPackedCodeOffset;
    HKL1[0] = static_cast<float>(n / 40000 - 99);
    HKL1[1] = static_cast<float>((n % 40000) / 200 - 99);
    HKL1[2] = static_cast<float>(n % 200 - 99);
}

void HKLC2I(const float* HMIN, const float* HMAX) {
    BoxCodeState& s = box_code_state;
    for (int i = 1; i <= 3; ++i) s.ADD(i) = HMIN[i - 1];
    s.SPANL = HMAX[2] - HMIN[2] + 1.0f;
    s.SPANKL = s.SPANL * (HMAX[1] - HMIN[1] + 1.0f);
    s.LSPAN = int_clamped(s.SPANL + 0.1f);
    s.KLSPAN = int_clamped(s.SPANKL + 0.1f);
    s.IDDHKL = nint_clamped(-(HMIN[0] * s.SPANKL + HMIN[1] * s.SPANL + HMIN[2]));
}

void HKLC2(const float* HKL, float& ACODE) {
    const BoxCodeState& s = box_code_state;
    ACODE = HKL[0] * s.SPANKL + HKL[1] * s.SPANL + HKL[2];
}

void HKLC2U(float ACODE1, float* HKL1) {
    const BoxCodeState& s = box_code_state;
    // Without a box (or with an empty one) there is nothing to divide by: the corner comes back.
    if (s.LSPAN <= 0 || s.KLSPAN <= 0) {
        for (int i = 1; i <= 3; ++i) HKL1[i - 1] = s.ADD(i);
        return;
    }
    const int64_t n = static_cast<int64_t>(int_clamped(ACODE1)) + s.IDDHKL;
    HKL1[0] = s.ADD(1) + static_cast<float>(n / s.KLSPAN);
    HKL1[1] = s.ADD(2) + static_cast<float>((n % s.KLSPAN) / s.LSPAN);
    HKL1[2] = s.ADD(3) + static_cast<float>(n % s.LSPAN);
}

}  // namespace tormex

#include "kernel/reflection_codes.hpp"

#include <cmath>

#include "kernel/crystal_data_loader.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// The index box in force: the one HKLC2I set for the data of the loaded compound, or no box
// (spans and offset 0) once the crystal data were loaded again.
const BoxCodeState& current_box() {
    BoxCodeState& s = box_code_state;
    if (!built_for_loaded_data(s.load)) {
        s = BoxCodeState{};
        s.load = crystal_data_load();
    }
    return s;
}

}  // namespace

void HKLC1(FSpan<const float> HKL, float& HCODE) {
    // Formed in double and stored once, so the code is exact up to 2^24.
    HCODE = static_cast<float>(40000.0 * static_cast<double>(HKL(1)) + 200.0 * static_cast<double>(HKL(2)) +
                               static_cast<double>(HKL(3)));
}

void HKLC1U(float HCODE1, FSpan<float> HKL1) {
    const int32_t n = NINT(static_cast<double>(HCODE1)) + kPackedCodeOffset;
    HKL1(1) = static_cast<float>(n / 40000 - 99);
    HKL1(2) = static_cast<float>((n % 40000) / 200 - 99);
    HKL1(3) = static_cast<float>(n % 200 - 99);
}

void HKLC2I(FSpan<const float> HMIN, FSpan<const float> HMAX) {
    BoxCodeState& s = box_code_state;
    for (int i = 1; i <= 3; ++i) s.ADD(i) = HMIN(i);
    s.SPANL = HMAX(3) - HMIN(3) + 1.0f;
    s.SPANKL = s.SPANL * (HMAX(2) - HMIN(2) + 1.0f);
    s.LSPAN = INT(static_cast<double>(s.SPANL + 0.1f));
    s.KLSPAN = INT(static_cast<double>(s.SPANKL + 0.1f));
    s.IDDHKL = NINT(static_cast<double>(-(HMIN(1) * s.SPANKL + HMIN(2) * s.SPANL + HMIN(3))));
    s.load = crystal_data_load();
}

void HKLC2(FSpan<const float> HKL, float& ACODE) {
    const BoxCodeState& s = current_box();
    ACODE = HKL(1) * s.SPANKL + HKL(2) * s.SPANL + HKL(3);
}

void HKLC2U(float ACODE1, FSpan<float> HKL1) {
    const BoxCodeState& s = current_box();
    // Without a box (or with an empty one) there is nothing to divide by: the corner comes back.
    if (s.LSPAN <= 0 || s.KLSPAN <= 0) {
        for (int i = 1; i <= 3; ++i) HKL1(i) = s.ADD(i);
        return;
    }
    const int64_t n = static_cast<int64_t>(INT(static_cast<double>(ACODE1))) + s.IDDHKL;
    HKL1(1) = s.ADD(1) + static_cast<float>(n / s.KLSPAN);
    HKL1(2) = s.ADD(2) + static_cast<float>((n % s.KLSPAN) / s.LSPAN);
    HKL1(3) = s.ADD(3) + static_cast<float>(n % s.LSPAN);
}

}  // namespace tormex

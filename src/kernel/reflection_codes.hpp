// Packed reflection codes: an index triple held as one real.
//
// The packed code 40000*h + 200*k + l is part of the reflection store and of the reflection
// records of the unformatted item files. Unpacking returns the packed triple for k and l in
// -99..100 and h from -99 upwards; outside that range other indices come back.
//
// The box code h*SPANKL + k*SPANL + l runs through consecutive whole numbers over an index box
// set by HKLC2I, so that a range of codes indexes a table. One box exists at a time; it belongs
// to the data of the loaded compound and is gone once the crystal data are loaded again.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The saved index box of the box codes.
struct BoxCodeState {
    FArray<float, 3> ADD;  // lower corner of the box
    float SPANL = 0.0f;    // number of l values in the box
    float SPANKL = 0.0f;   // number of (k, l) pairs in the box
    int32_t LSPAN = 0;
    int32_t KLSPAN = 0;
    int32_t IDDHKL = 0;    // minus the box code of the lower corner
    int32_t load = -1;     // the crystal-data load during which the box was set
};
TORMEX_SAVED(BoxCodeState, box_code_state);

// The code of (99, 99, 99): makes every packed code in range non-negative before unpacking.
inline constexpr int32_t kPackedCodeOffset = 3979899;

void HKLC1(FSpan<const float> HKL, float& HCODE);
void HKLC1U(float HCODE1, FSpan<float> HKL1);
void HKLC2I(FSpan<const float> HMIN, FSpan<const float> HMAX);
void HKLC2(FSpan<const float> HKL, float& ACODE);
void HKLC2U(float ACODE1, FSpan<float> HKL1);

// Packed code of a triple given as three values (a convenience over HKLC1).
inline float packed_code(float h, float k, float l) {
    const Vec3f hkl = {h, k, l};
    float c = 0.0f;
    HKLC1(hkl, c);
    return c;
}

// The box code of the triple that packed code HCODE stands for.
inline float box_code_of(float HCODE) {
    Vec3f hkl;
    HKLC1U(HCODE, hkl);
    float a = 0.0f;
    HKLC2(hkl, a);
    return a;
}

// The packed code of the triple that box code ACODE stands for.
inline float packed_code_of_box(float ACODE) {
    Vec3f hkl;
    HKLC2U(ACODE, hkl);
    float c = 0.0f;
    HKLC1(hkl, c);
    return c;
}

}  // namespace tormex

// The geometric figure of badness (GEOFOB, declared with the other steps of the interpretation):
// its tables, kept from the reset of a peak search through the recording calls of the geometry
// step to the evaluation by the structure output, and the arithmetic it is made of.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct GeofobState {
    static constexpr int kPenalties = 1000;
    static constexpr int kCrowded = 100;
    bool CONT = false;  // a recording has started in this peak search
    int32_t LFOB = 0;   // penalty entries
    // IFOB(1..3, n): first outer atom of an angle (0 for a distance), the owner (0 withdrawn),
    // the other atom; AFOB(n): the penalty (an angle's already weighted).
    FArray<int32_t, 3, kPenalties> IFOB;
    FArray<float, kPenalties> AFOB;
    int32_t LFOBC = 0;  // crowding entries
    // IFOBC(1, n): the crowded atom (0 withdrawn); slots 2..10 its first contacts.
    FArray<int32_t, 10, kCrowded> IFOBC;
    float DELMIN = 0.0f, DELMAX = 0.0f, ELMIN = 0.0f, ELMAX = 0.0f;
    int32_t NSKIP = 0, NSKIPT = 0, MSKIP = 0;
};
extern GeofobState geofob_state;

// The penalty of a distance between light atoms outside 1.2..1.57 A, and of an angle outside
// 103..126 degrees (before its weight), both capped at 1.4.
float distance_penalty(float D, float DELMIN, float DELMAX);
float angle_penalty(float ANG, float ELMIN, float ELMAX);
// The figure of atom i from its combined penalties, the height reference sqrt(600/ZSCAL) and its
// peak height; the first nine atoms are weighed down by i/10.
float badness_figure(float penalties, float SCFOB, float height, int32_t i);
// The name of a demoted atom: Q first, and a symbol's second letter dropped.
FStr<6> q_peak_name(const FStr<6>& name);

}  // namespace tormex

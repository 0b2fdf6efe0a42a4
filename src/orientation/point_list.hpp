// The point list of the orientation search: the (A, B, C) points of high significance that the
// significance step selects after a scan cycle, which the region and selection steps thin and
// order, and which after the last selection of a model is the final list of orientations.
// A record of its own for the process: the programs that run between two orientation runs
// must not overwrite it.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t MAXPIK = 1234;  // points held

// Angles in degrees.
struct PointListRecord {
    FArray<int32_t, MAXPIK> NPIK;      // scan set of each point (or a work mark of the step)
    FArray<float, MAXPIK> APIK;        // Euler angle A
    FArray<float, MAXPIK> BPIK;        // Euler angle B
    FArray<float, MAXPIK> CPIK;        // Euler angle C
    FArray<int32_t, MAXPIK> ISIG;      // significance of the point
    FArray<float, MAXPIK> ASINB;       // work values of the neighbour tests
    FArray<float, MAXPIK> CPLUSA;
    int32_t NPKS = 0;                  // points in the list
    FArray<int32_t, MAXPIK, 3> ISIG3;  // significance of each minimum function
    int32_t MMM3 = 0;                  // minimum functions behind ISIG3
    int32_t IMIN = 0;                  // current significance cut
};
TORMEX_SAVED(PointListRecord, point_list);

}  // namespace tormex

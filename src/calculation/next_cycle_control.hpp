// The control data and the next-program queue that close a cycle of the Fourier recycling: the
// next cycle, if any, then the closing steps of the run (final structure factors, the Ridorer
// analysis of a noncentrosymmetric structure with a low R2, the export files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "supervisor/road_state.hpp"

namespace tormex {

// The compound code in its six columns, left-adjusted.
std::string code_field(std::string_view CCODE);

// The records of CONDA (header included) and QMSYST for an option key, and whether the Ridorer
// step is among them.
struct NextCycleRecords {
    std::vector<std::string> conda;
    std::vector<std::string> queue;
    bool ridorer = false;
};
NextCycleRecords next_cycle_records(int32_t KEYOPT, int32_t ICENT, float R2X, std::string_view CCODE);

// Replaces CONDA (unit ICOND) and QMSYST (unit IQMS) with the next cycle and the closing steps.
// KEYOPT: 0 no further cycle, 1 a phase-expansion cycle, 2 or more a Fourier cycle, below 0 the
// closing steps alone. With KEYOPT 0 inside a chain over candidate sets the set is reported
// closed (ClosedSet), and the chain takes over. at_start: the road as the calling program found it.
void XCONDA(int32_t ICOND, int32_t IQMS, int32_t ICENT, int32_t KEYOPT, const RoadAtStart& at_start);

}  // namespace tormex

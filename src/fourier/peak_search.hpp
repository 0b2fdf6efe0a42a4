// The peak-search driver of the Fourier program: parameters and their defaults, the map header,
// the input atoms and the cell contents, the peak search, the lock-in onto special positions and
// the hand-over to the peak interpretation.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "runtime/process_state.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

struct SearchState {
    float SCALAT = 0.0f;  // scale of the atom list from its header ("SC=")
    float ZSCAL = 0.0f;   // peak height to electrons, set only by the Fourier-map interpretation
    int32_t NPROJ = 2;
};
TORMEX_SAVED(SearchState, search_state);

// The peak search over the map the transform has just computed. at_start: the road as VOZO found
// it at its start.
void SEARCH(const FourierMap& map, const RoadAtStart& at_start);

// The peak interpretation, the fragment clustering and pictures and the cycle output belong to
// the interpretation subsystem, which builds on this one; the composition root installs them
// here. A step that is not installed ends the run through the error stop naming it, except the
// reset of the geometric scoring, which has nothing to reset then.
struct InterpretationSteps {
    void (*TORBON)(int32_t IMAP, float& ZSCAL) = nullptr;
    void (*GEOFOB)(int32_t KEYGEO, int32_t IGEO, float ZSCAL) = nullptr;
    void (*CLSTRS)() = nullptr;
    void (*PICTUR)(int32_t NPROJ) = nullptr;
    void (*SCHOUT)(float SCALAT, float ZSCAL) = nullptr;
};
// The wiring of the program, not state of a run: set once before the first run.
extern InterpretationSteps installed_interpretation_steps;

// The numbers of the peak search without PEAKS: NATX and NPIC from the atoms expected in the
// asymmetric unit (NATXX), the non-hydrogen atoms of the cell (NATTR), the input atoms (NATIN) and
// the cell's atoms per heavy atom (NATTHA, 0 when none).
void peak_counts(int32_t NATXX, int32_t NATTR, int32_t NATIN, int32_t NATTHA, int32_t& NATX, int32_t& NPIC);

}  // namespace tormex

// A road planted in the process through the supervisor's own transitions, for the tests of the
// programs that read the road or report to it.
#pragma once

#include <cstdint>

#include "supervisor/road_state.hpp"

namespace tormex::test {

// The road at `stage`: a heavy-atom job asking for `sets` solutions; the one set a ranking handed
// on; a chain of `sets` sets with set `set` under expansion; the final expansion after such a
// chain; or no road.
inline void plant_road(RoadStage stage, int32_t sets = 3, int32_t set = 1) {
    road_state.clear();
    switch (stage) {
        case RoadStage::none:
            return;
        case RoadStage::heavy_atom_sets:
            road_state.start_road(RoadKind::heavy_atom, sets);
            return;
        case RoadStage::single_set:
            road_state.start_road(RoadKind::heavy_atom, sets);
            road_state.hand_on_single_set();
            return;
        case RoadStage::chain:
        case RoadStage::final_expansion:
            road_state.start_road(RoadKind::heavy_atom, sets);
            road_state.start_chain(sets);
            for (int32_t k = 1; k <= set; ++k) road_state.next_set();
            if (stage == RoadStage::final_expansion) road_state.start_final_expansion();
            return;
    }
}

// The fragment road's counts as a translation pass hands them on: its sets, keeping the orientation
// set, or its orientation set, keeping the sets.
inline void plant_fragment_sets(int32_t sets) {
    road_state.translation_pass(tormex::FragmentCounts{sets, tormex::road().fragment().orientation_set});
}
inline void plant_orientation_set(int32_t set) {
    road_state.translation_pass(tormex::FragmentCounts{tormex::road().fragment().sets, set});
}

}  // namespace tormex::test

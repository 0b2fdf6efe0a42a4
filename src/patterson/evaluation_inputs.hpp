// What the evaluation of a heavy-atom set in HOLVA's set search reads and never changes: the P1
// method, the stored map in the search's read-out mode with its peak profile (the expected height
// of vectors that lie close together), the symmetry minimum function over the same
// map and mode (the heavy-light test rates light-atom trial positions by it), the Patterson vector
// list and the heavy-atom table with the pass's composition. The scale and limits of the run come
// beside it: the fit of a set records the set scoring's bounds there.
#pragma once

#include "patterson/holva_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/symmetry_minimum.hpp"

namespace tormex {

struct EvaluationInputs {
    const HolvaCrystal& crystal;
    bool P1METH = false;
    const StoredMapReadout& map;
    const ProfixRecord& profile;
    const SymmetryMinimumInputs& symmetry;
    const PatpksRecord& PATPKS;
    const ElemaRecord& ELEMA;
};

}  // namespace tormex

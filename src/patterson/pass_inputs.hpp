// What the steps of one pass of HOLVA's set search read and never change while the pass runs: the
// P1 method, the scale with the limits of the pass, and the heavy-atom table with the pass's
// composition. The limit values and the size control change the last two between the passes; the
// search hands every step of a pass these as const parts.
#pragma once

#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"

namespace tormex {

struct PassInputs {
    const HolvaCrystal& crystal;  // the symmetry and the cell
    bool P1METH = false;       // the Patterson peaks are the search peaks (no symmetry map)
    const PatdatRecord& PATDAT;  // the scale, the expected heights and the limits of the pass
    const ElemaRecord& ELEMA;    // the heavy-atom table and the pass's set size and types
};

}  // namespace tormex

// Removal of the origin peak from the stored Patterson map: every stored grid point closer to a
// lattice point (the origin, its centring copies and their whole-cell copies) than a radius made
// from the shortest heavy-atom distance is set to 0, so that the peaks between heavy atoms are
// not swamped by the origin peak's flanks.
#pragma once

#include "patterson/holva_crystal.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Clears the origin peaks of the map ITAB laid out by D. DH1H2 is the shortest distance between
// two heavy atoms (Angstrom); the radius is DH1H2 less half the diagonal of a grid cell, and a
// point at exactly that distance keeps its value. The lattice translations and the metric are
// those of the crystal data. A radius of 0 or less, or no map stored, clears nothing.
void remove_origin_peaks(const HolvaCrystal& crystal, const DekdatRecord& D, FSpan<int16_t> ITAB, float DH1H2);

// The same on the stored map of the run.
void REMORI(const HolvaCrystal& crystal, float DH1H2, StoredMap& map);

}  // namespace tormex

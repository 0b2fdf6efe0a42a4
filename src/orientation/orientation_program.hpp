// The orientation search ORIENT: for every search model of ATMOD it finds the orientations whose
// intramolecular vectors fit the sharpened Patterson map best and writes them as oriented sets
// to ATOMS, of which the keep file ATORI is made after the last model for the translation search.
#pragma once

namespace tormex {

// The refinement passes of a model run while the selection's step is at least this (degrees).
inline constexpr float kRefinementThreshold = 0.35f;

void ORIENT();

}  // namespace tormex

// The second step of a pass of the translation search: the structure factors of the oriented
// fragment expanded to P1 (FCALCX), one amplitude and phase per rotation part of the space group,
// each rotated copy standing alone in the cell; the translation parts enter the translation
// function later.
//
// The run's expanded column beside the reflection store, one item of 2 NSYMM + 3 reals per entry
// of the store, in store order (item n goes with entry n), read by the coefficients and the R2
// test of the same pass:
//   1            EPSIL2 of the reflection (1..NSYMM), or kOutsideLimits outside the index or
//                sin(theta)/lambda limits (the rest of such an item means nothing)
//   2, 3         sum of f^2 of the cell contents and of the fragment atoms in the cell, at the
//                reflection's nearest table step
//   2J+2, 2J+3   copy J = 1..NSYMM: amplitude (>= 0) and phase in degrees (0 <= phase < 360); for
//                a repeat of the earlier copy K, -K and the phase of K (at least 0.0001), negated
//                when the repeat is the Friedel mate of K
#pragma once

#include <cstdint>


namespace tormex {

class ExpandedColumn;
struct CrysaRecord;
struct FragmentAtoms;
struct KimbraSettings;
struct PassScale;

// First value of the item of a reflection outside the limits.
inline constexpr float kOutsideLimits = -999.0f;

// Fills the expanded column of the pass for the fragment that FCALIN left and the entry's
// structure-factor tables (fragment_tables) and lists the scattering fraction of one copy, the
// reflections accepted and the R2 of the copies' normalised intensities against the observed
// ones. The index and resolution limits come from the settings, the scale from the pass, the
// operator and lattice counts from the crystal data of the pass.
void FCALCX(const KimbraSettings& settings, const CrysaRecord& crystal, const FragmentAtoms& atoms, const PassScale& scale,
            ExpandedColumn& expanded_column);

}  // namespace tormex

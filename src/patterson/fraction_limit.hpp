// The limit fraction of the heavy-atom set search from the cross table (FRALIM): the fraction of
// the expected height of a vector between two atoms of the lightest type of the pass at which the
// number of peak pairs that still reach it falls to a wanted number.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"

namespace tormex {

// Levels of the pair count: level 1 is 0, level n = 2..10 is PATAD + PT (F1 + (n - 2) DF), so that
// level 2 belongs to F1 and level 10 to F2.
inline constexpr int32_t kFractionLevels = 10;

// The fraction between F1 and F2 at which the pairs of CROS2 (entries 1..NPCT, each pair once)
// whose value reaches PATDAT.PATAD + f SCPAT Z(LTHV)^2 fall to IFPL, by linear interpolation
// between the two neighbouring levels: F1 when fewer than IFPL pairs reach the level of F1, F2 when
// IFPL pairs still reach the level of F2. FRAC is 0 when no limit can be given: a set of at most one
// atom (ELEMA.NCONS <= 1) or fewer pairs at F1 than a set of NCONS atoms has cross vectors; nothing
// is printed then. Otherwise the table of levels and counts goes straight to lis2.
// A cross table larger than its capacity, or a pass without its lightest type, ends the run through
// the internal-error path.
void FRALIM(float F1, float F2, int32_t IFPL, float& FRAC, const Cros2Record& CROS2, const PatdatRecord& PATDAT,
            const ElemaRecord& ELEMA);

}  // namespace tormex

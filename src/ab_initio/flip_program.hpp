// FLIP, the road from the data alone: `tormex CODE FLIP n` phases the measured intensities by
// charge flipping in P1 from n independent random starts (4 when no number is given), each run
// until the R of its flipped density falls or the cycles run out, finds each converged start's
// origin from the space group's symmetry, averages its phases over the symmetry, and turns the map
// of each into an atom set: the peaks, named after the formula's types by height. The sets, ranked
// by how well their factors obey the group, go to the chain over candidate sets as the heavy-atom
// road's ranked sets do: each is expanded by the phase expansion and the Fourier recycling with
// its R2 stop rule, and the one of lowest R2 is completed and judged.
//
// The job's queue (QMFLIP): the reflection merge (the calculation chain with the Patterson
// coefficients, as the heavy-atom road begins), then FLIP. A job in which no start converges
// ends with the error stop, and the road with the verdict "not solved".
#pragma once

#include <cstdint>

namespace tormex {

// The dialog of the option FLIP: writes the job's queue into the control data.
void QMFLIP(int32_t& KPROG);

// The main program FLIP.
void FLIP();

}  // namespace tormex

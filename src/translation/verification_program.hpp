// The translation verification DUNSEL, the main program that follows the translation search on
// the vector-search road: it chooses the placed sets of attra worth verifying (a figure of merit
// weighted by the set's R2, a lowest limit, half of the best, at most 197), scores each against
// the sharpened Patterson map by image seeking, ranks them into ATOMS and ATVEC, and leaves
// its verified models waiting on the road with the number of sets to expand, so that the next
// calculation program starts the chain over candidate sets.
//
// When the verification cannot be done (no map, a map too large, a model of one atom, more than
// 213 atoms or too many vectors, no set chosen) it is bypassed: the sets of attra go to ATVEC and
// ATOMS unranked, in their order, with MORIE = 20. Only an ATOMS that cannot be opened (no attra)
// ends the run.
#pragma once

namespace tormex {

struct DunselRun;

// Makes the run object of this run and verifies with it.
void DUNSEL();

// The run of DUNSEL on a run object that the caller made fresh; what the run scored stays in it.
void verify_placements(DunselRun& run);

// The edges of the run: at its start the entry reads the units, the compound code, the atom list
// and the words it hands on (the sets to expand, the R2 of the current set) into the run; at its
// end it writes the atom list, those words and the stored map's code, scale and heights back.
void read_process_records(DunselRun& run);
void write_hand_over(const DunselRun& run);

}  // namespace tormex

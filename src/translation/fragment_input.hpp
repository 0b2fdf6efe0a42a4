// The first step of a pass of the translation search (FCALIN): the control data of the search
// and the oriented fragment of the pass.
//
// A normal pass takes the KIMBRA block out of conda, lists the cell contents and the scale and B
// of the reflection merge, and sets the control members of COTRA; every pass then reads the first
// set of atoms, drops hydrogen atoms and peaks and every displacement value, and builds the
// structure-factor tables of the fragment (the entry's fragment_tables). In a space group with an enantiomorphous
// partner a normal pass keeps the fragment inverted through the origin in attem; the pass for the
// other hand makes that copy the new atoms file and reads it as its fragment.
#pragma once

#include <cstdint>

namespace tormex {

struct KimbraRun;

// The key of the pass for the other hand; any other key is a normal pass.
inline constexpr int32_t kEnantiomorphPass = -1;

// KEY: kEnantiomorphPass, or the orientation-set counter for a normal pass. KSPGR: 1 when the
// space group has an enantiomorphous partner (a normal pass then writes attem), else 0.
// Sets the control members of the run's COTRA and the run's scale on a normal pass. Leaves the
// fragment in the run's atom list (occupancy kept, displacement values 0, KEYT 1), the model
// number and the orientation number in the run's hand-over words when the header is the
// orientation search's, and the atoms file open. The structure-factor tables of the fragment
// are the entry's next step (fragment_tables).
void FCALIN(KimbraRun& run, int32_t KEY, int32_t KSPGR);

}  // namespace tormex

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

struct CotraRecord;
struct CrysaRecord;
struct FragmentAtoms;
struct KimbraHandOver;
struct KimbraSettings;
struct PassScale;

// The key of the pass for the other hand; any other key is a normal pass.
inline constexpr int32_t kEnantiomorphPass = -1;

// A normal pass: the cell contents of the crystal data listed, the control data into the control
// members of COTRA and the scale of the merge into the pass's scale, then the fragment. keep_inverted: the space group has an enantiomorphous
// partner, and the fragment inverted through the origin is kept in attem for the other hand.
// Leaves the fragment in the atom list (occupancy kept, displacement values 0, KEYT 1), the model
// number and the orientation number in the hand-over words when the header is the orientation
// search's (IFLEX 0 otherwise), and the atoms file open. The structure-factor tables of the
// fragment are the entry's next step (fragment_tables).
void FCALIN(const KimbraSettings& settings, const CrysaRecord& crystal, bool keep_inverted, FragmentAtoms& atoms,
            PassScale& scale, CotraRecord& COTRA, KimbraHandOver& hand_over);

// The pass for the other hand: attem, kept by the normal pass before, becomes the atoms file and
// its fragment is read as above; the control data and the scale stay as that pass left them, and
// the index limits of its coefficients become the data's limits of this pass.
void FCALIN_other_hand(const KimbraSettings& settings, FragmentAtoms& atoms, CotraRecord& COTRA,
                       KimbraHandOver& hand_over);

}  // namespace tormex

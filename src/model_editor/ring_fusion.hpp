// The command F of the fragment editor: F At1 At2 5 or F At1 At2 6 fuses a new aromatic ring of
// five or six carbon atoms onto the aromatic bond At1-At2, in the plane of the ring that bond
// belongs to and on the side of the bond away from it.
//
// The fusion works in a frame of its own: At1 at the origin, At2 on +x, a third atom of the
// existing ring towards +y; the new ring is planned in the plane z = 0 towards -y, and everything
// is turned back afterwards. The shared bond is brought halfway to the ideal aromatic length (1.42
// Angstrom in a five-membered ring, 1.395 in a six-membered one), moving the whole fragment along
// it; a planned position that falls within 0.4 Angstrom of an atom already there merges with that
// atom (it moves to the midpoint), the others become new carbon atoms.
#pragma once

#include <cstdint>

namespace tormex {

struct CfcomRecord;
struct EditCommand;
struct EditFragment;
struct EditScreen;

// The command line `cmd`: checks the form, the ring size, both atoms,
// that they are aromatic, different and bonded by an aromatic bond of a recorded ring, and a
// third atom of that ring; a failed check writes why and changes nothing. A fusion writes the
// edit echo, rebuilds the bond scheme and redraws the picture at a fresh scale.
void CFFUSE(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr);

// The new five- or six-membered ring on the bond NR1-NR2 of length DIST, in the fusion frame:
// the bond adjustment, the planned positions (a regular pentagon or hexagon of side d on the
// adjusted bond), the merges and the new atoms, and the report.
void FUSE5(EditFragment& frag, int32_t NR1, int32_t NR2, float DIST);
void FUSE6(EditFragment& frag, int32_t NR1, int32_t NR2, float DIST);

}  // namespace tormex

// The bond scheme of the fragment: bonds with their lengths and types, the neighbour table, the
// atom types, and for carbon, nitrogen and oxygen the hybridisation and the hydrogens still
// lacking. Rebuilt from the atom list alone at the start of an edit and after every command that
// adds, deletes, replaces or restores atoms; the ring perception runs inside it.
//
// Two atoms are bonded when their distance is at most 1.15 times the sum of their covalent radii.
// Bond types come from the length: C-C below 1.25 triple, 1.25 up to 1.40 double; C-N below 1.25
// triple; C-O below 1.30 double; N-O below 1.25 delocalized; every other bond single; the ring
// perception makes the bonds of planar rings aromatic.
//
// NBATOM counts the neighbour entries stored (at most 11 per atom): a bond that would give an
// atom a twelfth entry keeps its place in the bond list, is entered in neither atom's list, and is
// counted only where the atom types need the full count, so no walk over a neighbour list ever
// reaches an entry that was not stored. An element without a covalent radius (atomic number
// outside 1..102) is bonded to nothing, with a screen line.
#pragma once

#include <cstdint>

namespace tormex {

struct CfcomRecord;
struct EditFragment;

// DIST = the sum of the covalent radii of elements IZAT1 and IZAT2 (1..102), Angstrom; 0 when
// either has no radius.
void ZZDIST(int32_t IZAT1, int32_t IZAT2, float& DIST);

// Rebuilds the bond scheme c of atoms 1..NAT of the fragment and runs the ring perception. The
// first run of the process writes the connectivity and bond tables into the auxiliary listing.
void BSCHEM(const EditFragment& frag, CfcomRecord& c);

}  // namespace tormex

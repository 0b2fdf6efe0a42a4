// Placement of new terminal atoms around an atom of the fragment (the target): tetrahedral (sp3),
// trigonal planar (sp2) and linear (sp). The routines read the bond scheme as the last BSCHEM left
// it, append the new atoms at the end of the atom list, name each from the proposal (ATN4A, which
// may narrow a long proposal to its element symbol for the atoms after it) and report the
// addition on the screen; the caller rebuilds the bond scheme.
//
// Bond distance: the distance asked for when it is 0.1 Angstrom or more, else the default of the
// pair (NEWDIS; for one planar atom on a carbon whose two bonds are both longer than 1.43, a
// double bond: C 1.33, N 1.30, O 1.23). A new atom that would lie closer than 0.1 Angstrom to its
// target (its direction vanished) is taken out again with the line " No!! Error: new atom
// rejected because of bad geometry !", together with the other atoms of the same call; so no
// placement ever leaves two atoms on one spot.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

struct CfcomRecord;
struct EditFragment;

// What one placement adds: atoms of atomic number IZT on atom `target`, at the distance BONDLN
// (below 0.1 Angstrom the default of the pair), named from `proposal` (an element symbol or a
// name). Each placement works on its own copy.
struct NewAtoms {
    int32_t target = 0;
    int32_t IZT = 0;
    float BONDLN = 0.0f;
    FStr<6> proposal;
};

// NADD (1, 2 or 3) atoms in tetrahedral
// geometry, so that it ends with four neighbours:
// - one atom along the sum of the bond vectors of its first three neighbours to it;
// - two atoms on either side of the plane of its first two bonds, 54.5 degrees from their
//   outward bisector and 109.0 degrees apart, the first on the side V1 x V2 points to; two bonds
//   on one line leave no plane: " Undetermined sp3 orientation, no addition";
// - three atoms on an end atom whose neighbour P is tetrahedral with four neighbours, staggered:
//   each new bond parallel to one of P's other bonds; otherwise the same refusal.
// Any other NADD adds nothing. RINGED is false on return.
void ADDSP3(EditFragment& frag, CfcomRecord& c, NewAtoms add, int32_t NADD);

// NADD (1 or 2) atoms in trigonal planar geometry:
// - one atom along the sum of the bond vectors of the target's first two neighbours to it; on an
//   end atom, parallel to the bond from its neighbour's first other neighbour to that neighbour
//   (in their plane, 120 degrees at the target for a regular neighbour);
// - two atoms on an end atom whose neighbour P is planar with three neighbours, each new bond
//   parallel to one of P's other bonds, all in P's plane.
// Where the geometry does not say where the atoms go: " Undetermined sp2 orientation, no
// addition". Any other NADD adds nothing. RINGED is false on return.
void ADDSP2(EditFragment& frag, CfcomRecord& c, NewAtoms add, int32_t NADD);

// One atom on the line from the target's first neighbour through the target (180 degrees).
void ADDSP1(EditFragment& frag, const CfcomRecord& c, NewAtoms add);

// Appends two atoms on the target along the directions D1 and D2 (each scaled to the bond
// distance), named one after the other, with the planar line; the two-atom planar placement and
// the nitro group's oxygens on a tetrahedral carbon go through it.
void append_planar_pair(EditFragment& frag, const CfcomRecord& c, NewAtoms add, FSpan<const float> D1, FSpan<const float> D2);

}  // namespace tormex

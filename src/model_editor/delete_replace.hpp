// The commands D, DEL and R of the fragment editor, and the default bond distance of a new
// neighbour.
//
// A command either is refused, with a screen line that says why and nothing changed, or it
// changes the atom list and then echoes the command into the listing, rebuilds the bond scheme
// and redraws the picture (keeping its scale).
#pragma once

#include <cstdint>

namespace tormex {

struct CfcomRecord;
struct EditCommand;
struct EditFragment;
struct EditScreen;

// D At: deletes an end-of-chain or isolated atom, or an atom with at most one non-hydrogen
// neighbour together with its hydrogen neighbours. DEL At: any atom with its hydrogen neighbours.
// The last atom of the list is not deleted.
void CFDELE(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr);

// R At1 At2 (dist): renames atom At1 to At2 and gives it At2's element. An end-of-chain atom is
// moved along its bond to the distance given (0.1 Angstrom or more) or to the default distance
// (NEWDIS), and a bare element symbol is numbered (ATN4C); any other atom stays where it is.
void CFREPL(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr);

// DIST = the default bond distance from atom NADD to a new neighbour of atomic number IZAT2: the
// sum of the covalent radii; an O on a carbon 1.43; a C, N or O on an aromatic atom 1.50, 1.45
// or 1.37 Angstrom. The atom type is the one of the last bond scheme c.
void NEWDIS(const EditFragment& frag, const CfcomRecord& c, int32_t NADD, int32_t IZAT2, float& DIST);

}  // namespace tormex

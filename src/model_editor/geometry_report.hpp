// The command G At: the atoms bonded to one atom, the bond lengths and the angles at it, on the
// screen. Changes nothing.
#pragma once

namespace tormex {

struct CfcomRecord;
struct EditCommand;
struct EditFragment;

// Names, lengths (F6.3) and the first ten angles (F6.1) at the atom, in the order of its
// neighbour list and of the pairs (1,2), (1,3), ..., (2,3), ... A spooled line carries 72
// characters, so eight names or lengths and nine angles stand on a line, and further ones go on
// in lines of their own under the first.
void CFGEOM(const EditCommand& cmd, const EditFragment& frag, const CfcomRecord& c);

}  // namespace tormex

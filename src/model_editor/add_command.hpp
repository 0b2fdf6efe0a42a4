// The command A of the fragment editor: A At1 At2 (Hy) (dist) adds atoms of the element of At2 to
// atom At1, in the geometry that At1's bonds or the word Hy (-T tetrahedral, -P planar, -L
// linear) give, at the distance dist or the default one; A At1 Gr adds the group Gr (=O, -NO2 or
// -CN) to At1.
#pragma once

#include <cstdint>

namespace tormex {

struct CfcomRecord;
struct EditCommand;
struct EditFragment;
struct EditScreen;
struct NewAtoms;

// The command line `cmd`. A refused command writes why (with the
// syntax reminder where the form was wrong) and changes nothing; a dispatched one, also when
// the placement it reaches then adds nothing, writes the edit echo, rebuilds the bond scheme and
// redraws the picture at a fresh scale.
void CFADD(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr);

// Chooses the geometry for the atoms `add` from the target's neighbour count, the types of its
// first two bonds and the hybridisation code NHYBR (0 none given, 2 linear, 3 planar,
// 4 tetrahedral; 1 the filler word, which asks for nothing), and calls one placement routine, or
// writes why not.
void ATOMAD(EditFragment& frag, CfcomRecord& c, const NewAtoms& add, int32_t NHYBR);

}  // namespace tormex

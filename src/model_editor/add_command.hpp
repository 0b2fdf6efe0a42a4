// The command A of the fragment editor: A At1 At2 (Hy) (dist) adds atoms of the element of At2 to
// atom At1, in the geometry that At1's bonds or the word Hy (-T tetrahedral, -P planar, -L
// linear) give, at the distance dist or the default one; A At1 Gr adds the group Gr (=O, -NO2 or
// -CN) to At1.
#pragma once

#include <cstdint>

namespace tormex {

struct EditSession;

// The command in the parser registers and AT2..AT4. A refused command writes why (with the
// syntax reminder where the form was wrong) and changes nothing; a dispatched one, also when
// the placement it reaches then adds nothing, writes the edit echo, rebuilds the bond scheme and
// redraws the picture at a fresh scale.
void CFADD(EditSession& s);

// Chooses the geometry for atoms of atomic number IZT on atom NATADD from its neighbour count,
// the types of its first two bonds and the hybridisation code NHYBR (0 none given, 2 linear,
// 3 planar, 4 tetrahedral; 1 the filler word, which asks for nothing), and calls one placement
// routine with BONDLN, or writes why not.
void ATOMAD(EditSession& s, int32_t NATADD, int32_t IZT, int32_t NHYBR, float BONDLN);

}  // namespace tormex

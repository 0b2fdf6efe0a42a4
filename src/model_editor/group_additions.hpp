// The groups the add command adds: a doubly bonded oxygen (=O), a nitro group (-NO2) and a cyano
// group (-CN). Each checks the free orbitals (NHADD) and the hybridisation (IHTYP) of the target
// as the last bond scheme left them, builds the group with the placement routines at fixed bond
// lengths, names the new atoms after their elements with the smallest free numbers, and reports
// on the screen. A target that is not carbon is warned about and the addition goes on.
#pragma once

#include <cstdint>

namespace tormex {

struct CfcomRecord;
struct EditFragment;

// =O: needs exactly two free orbitals; the oxygen at 1.23 Angstrom, linear on an sp target,
// planar (on the outward bisector of its two bonds) on an sp2 or sp3 one.
void ADDO(EditFragment& frag, CfcomRecord& c, int32_t NATADD);

// -NO2: needs exactly one free orbital; the nitrogen at 1.47 Angstrom (linear, planar or
// tetrahedral by the target), then two oxygens at 1.22 on it in one plane with the target and the
// target's first other neighbour: in the target's own plane for a planar target. When no such
// plane exists the nitrogen is taken out again and nothing stays added. NATADD ends as the
// nitrogen's position when it was placed.
void ADDNO2(EditFragment& frag, CfcomRecord& c, int32_t& NATADD);

// -CN: needs exactly one free orbital; the carbon at 1.5 Angstrom, then the nitrogen at 1.16 on
// the line from the target through the carbon. NATADD ends as the carbon's position.
void ADDCN(EditFragment& frag, CfcomRecord& c, int32_t& NATADD);

}  // namespace tormex

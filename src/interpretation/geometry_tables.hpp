// The geometry step of a map interpretation (TORBB, declared with the other steps of the
// interpretation) in its two halves: the tables with their hand-over to the geometric check, and
// the R2 refinement that follows them.
#pragma once

#include <cstdint>

#include "kernel/farray.hpp"

namespace tormex {

// Tables 315-1 and 315-2 of the current atom list with the recording calls of the geometric
// check; everything TORBB does before it calls the R2 refinement.
void geometry_tables();

// The contacts of atom I: every symmetry image of atoms 1..NAT (the atom itself included, its
// own position excepted) within the sum of the two radii, in the order partner, operator,
// inversion, centring vector: partner numbers in IDUM, distances (A) in DUM, the difference vectors
// of the first VEC.cols() contacts in VEC. II: 0, or 1 / 2 when the last image of the atom itself
// within the limit lies within 0.2 A of it (not counted) / farther (counted). Returns the number.
int32_t atom_contacts(int32_t I, int32_t NAT, float DMAXB, FSpan<int32_t> IDUM, FSpan<float> DUM, FSpan2<float> VEC,
                      int32_t& II);

// The angle at an atom, in whole degrees, between two contacts of lengths D1 and D2 whose far
// ends are D12sq (squared) apart.
int32_t angle_degrees(float D1, float D2, float D12sq, float D2R);

}  // namespace tormex

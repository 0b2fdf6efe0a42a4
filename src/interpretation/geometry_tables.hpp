// The geometry step of a map interpretation (TORBB, declared with the other steps of the
// interpretation) in its two halves: the tables with their hand-over to the geometric check, and
// the R2 refinement that follows them.
#pragma once

#include <cstdint>

namespace tormex {

// Tables 315-1 and 315-2 of the current atom list with the recording calls of the geometric
// check; everything TORBB does before it calls the R2 refinement.
void geometry_tables();

// The angle at an atom, in whole degrees, between two contacts of lengths D1 and D2 whose far
// ends are D12sq (squared) apart.
int32_t angle_degrees(float D1, float D2, float D12sq, float D2R);

}  // namespace tormex

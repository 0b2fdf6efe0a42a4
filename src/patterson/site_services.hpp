// Site services on fractional positions: the occupancy factor that the space-group symmetry gives
// a position, and the thinning of a position list by distance.
#pragma once

#include <cstdint>

#include "patterson/holva_crystal.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Distance (Angstrom) within which two symmetry images of a position count as one site.
inline constexpr float kSiteCoincidence = 0.7f;

// Occupancy factor of an atom at X: the number of distinct sites among its images under the
// space-group operators (with their translations, the inversion when the group is centrosymmetric)
// over the number of images; images within 0.7 A of an earlier distinct one, modulo lattice and
// centring translations, are the same site. 1.0 on a general position, 1/m on a site of order m.
float OCCUPX(const HolvaCrystal& crystal, FSpan<const float> X);

// Thins the 5-value list X(5, N) in place: an entry within DMAX (Angstrom, modulo lattice
// translations; exactly DMAX counts as within) of an entry kept before it is dropped, the
// survivors close up in their order with all five values, and N becomes their number.
void DELIPO(FSpan<float> X, int32_t& N, float DMAX);

}  // namespace tormex

// Summary of an interpreted space group: centring vectors, polar axes, crystal system and
// multiplicity.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

// From the NSYM stored operators JRT, the Laue class, the centrosymmetry flag and the lattice:
// the centring vectors CEN(., 1..NCV) and, packed into NPOL, polar code * 10000 + crystal
// system * 1000 + multiplicity. JRT is 3 x 4 x 24 as in the space-group record, CEN 3 x 4.
void SGPRNT(FSpan3<const int32_t> JRT, int32_t LAUENO, int32_t NCENT, int32_t LCENT,
            int32_t NSYM, int32_t& NPOL, FSpan2<float> CEN, int32_t& NCV);

}  // namespace tormex

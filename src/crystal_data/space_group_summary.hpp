// Summary of an interpreted space group: centring vectors, polar axes, crystal system and
// multiplicity.
#pragma once

#include <cstdint>

#include "kernel/farray.hpp"

namespace tormex {

// From the NSYM stored operators JRT, the Laue class, the centrosymmetry flag and the lattice:
// the centring vectors CEN(., 1..NCV) and, packed into NPOL, polar code * 10000 + crystal
// system * 1000 + multiplicity.
void SGPRNT(const FArray<int32_t, 3, 4, 24>& JRT, int32_t LAUENO, int32_t NCENT, int32_t LCENT,
            int32_t NSYM, int32_t& NPOL, FArray<float, 3, 4>& CEN, int32_t& NCV);

}  // namespace tormex

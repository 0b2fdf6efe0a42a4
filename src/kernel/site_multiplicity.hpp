// Site multiplicity and displacement helpers of the atom list; they need the crystal data
// loaded.
//
// ATOMOC counts the symmetry images of an atom that fall on the atom itself (its site divisor)
// and with it converts the occupancy between the site form of the atom list and the per-image
// form of a sum over all equivalent positions. ATBEQ gives the equivalent isotropic B of
// anisotropic atoms; ATBETA turns their six B values into the reciprocal-axis form of the
// structure-factor sum.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Cell terms of ATBEQ, kept from one call to the next for the cell of one load.
struct AtbeqState {
    bool set = false;
    int32_t load = -1;  // the crystal-data load the terms were made for
    Vec3f S;            // sines of alpha, beta, gamma
    Vec3f C;            // cosines, exactly 0 for right angles
    FArray<float, 6> W; // weights of B11, B22, B33, B23, B13, B12
    float D = 0.0f;     // denominator
};
TORMEX_SAVED(AtbeqState, atbeq_state);

// For atoms 1..NAT of ATXYZ(10, NAT): the site divisor N (images within 0.04 Angstrom, the
// identity included). KEY 0: MSELF(I) = N; 1: occupancy / N; 2 or more: occupancy * N (a result
// within 0.0001 of 1 becomes exactly 1); below 0: nothing.
void ATOMOC(int32_t KEY, AtomSites ATXYZ, FSpan<int32_t> MSELF, int32_t NAT);

// BEQ(m) = B(eq) of atom m from its B11, B22, B33, B23, B13, B12. The cell terms are set up (with
// a line in the main listing) on the first call after the crystal data were loaded and on every
// call with NAT > 1.
void ATBEQ(ConstAtomSites ATXYZ, FSpan<float> BEQ, int32_t NAT);

// B(eq) of atom I of a list, as ATBEQ of that atom alone (NAT 1): the cell terms are set up only
// when they are not those of the loaded crystal data. For the listings and the average B, which
// take one anisotropic atom at a time.
float equivalent_b(ConstAtomSites ATXYZ, int32_t I);

// B11, B22, B33, B23, B13, B12 of every anisotropic atom (B22 above 0) multiplied by a*^2, b*^2,
// c*^2, 2 b* c*, 2 a* c*, 2 a* b*.
void ATBETA(AtomSites ATXYZ, int32_t NAT);

}  // namespace tormex

// Small numeric services on real vectors and on the packed table of peak pairs, called from the
// inner loops of the Patterson interpretation and of the fragment searches.
//
// The vector services follow one rule: element i of the output depends only on element i of the
// inputs and the elements are taken in order 1 to N, so the output may be the same array as an
// input; N of 0 or less does nothing. They test nothing and report nothing; the view's own check
// (test builds) is what guards N against the length handed over.
#pragma once

#include <cstdint>

#include "kernel/coordinates.hpp"
#include "patterson/holva_crystal.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// B(i) = -A(i): the negative of the vector (not its inverse).
void INVAB(FSpan<const float> A, FSpan<float> B, int32_t N);

// VOUT(i) = V1(i) + V2(i).
void VPLUSV(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> VOUT, int32_t N);

// VOUT(i) = V1(i) - V2(i): the second operand is taken from the first.
void VMINV(FSpan<const float> V1, FSpan<const float> V2, FSpan<float> VOUT, int32_t N);

// XOUT(i) = X(i) less its nearest whole number (halves away from zero): each component in
// -0.5..+0.5, a positive half giving -0.5 and a negative half +0.5.
void REDFCO(FSpan<const float> X, FSpan<float> XOUT, int32_t N);

// Squared distance (Angstrom^2) of X and Y modulo whole cell translations, with the metric RR
// (element (i, j) the scalar product of cell edges i and j). Each component of X - Y is reduced
// to -0.5..+0.5 on its own; combined translations along several axes are not tried.
float squared_lattice_distance(FSpan<const float> X, FSpan<const float> Y, FSpan2<const float> RR);

// The same with the metric RRMAT of the crystal data.
inline float SQDIST(const HolvaCrystal& crystal, FSpan<const float> X, FSpan<const float> Y) {
    return squared_lattice_distance(X, Y, crystal.RRMAT);
}
inline float SQDIST(const HolvaCrystal& crystal, const Fractional& X, const Fractional& Y) {
    return SQDIST(crystal, X.span(), Y.span());
}

// Position of the unordered pair {I, J} (1 <= I, J <= IJMAX) in the packed table that holds every
// pair of IJMAX items once, the pair of an item with itself included: the upper triangle row by
// row. IPOIN1(n, n, n) = n (n + 1) / 2 is the number of positions in use.
int32_t IPOIN1(int32_t I, int32_t J, int32_t IJMAX);

// ARRAYS(IPOIN1(I, J, IJMAX)) = AIJ. A position outside the NMAX entries of the table ends the
// run through the internal-error path, whatever the build.
void AR2SYM(float AIJ, int32_t I, int32_t J, int32_t IJMAX, FSpan<float> ARRAYS, int32_t NMAX);

}  // namespace tormex

// The Patterson vectors of one placed model, grouped by the operations of the vector search:
// operation NS = 1..NSYMM is stored operator NS with its translation, and in a centrosymmetric
// group NS = NSYMM+1..2 NSYMM the same operator followed by the inversion. The vectors of
// operation NS are x_K - r_J, r_J the image of atom J under the operation, for the allowed pairs
// and (except under the identity) each atom with its own image; each weighs Z_J Z_K (halved for an
// atom with its own image, doubled in a centrosymmetric group). Vectors not longer than VMIN at
// their nearest lattice image are left out; the stored vector is the plain difference.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DunselRun;
struct ModelVectorState;

// Builds the run's VCTSET.ASVECT rows 1 to 4, NASV and IPOASV for the model FXYZ(3, NAT) (fractional) with
// atomic numbers IZATOM, the pair flags LALLOW of the window and the shortest length VMIN
// (Angstrom). ASYMNW becomes true on the first call of the run and whenever the count of
// vectors of some operation differs from that of the previous model; it is never cleared here.
void VECCAL(DunselRun& run, FSpan2<const float> FXYZ, FSpan<const int32_t> IZATOM, int32_t NAT,
            FSpan<const bool> LALLOW, float VMIN, bool& ASYMNW);

// 1 when the fractional positions X and Y lie within DMIN Angstrom of each other (nearest lattice
// image, each component reduced on its own), else 0. DMINCH true: DMIN may have changed, the
// per-axis limits are made afresh (and DMINCH cleared). DISTSQ receives the squared distance
// when the per-axis limits pass. The per-axis limits are kept in the state s.
int32_t ISELFG(ModelVectorState& s, FSpan<const float> X, FSpan<const float> Y, bool& DMINCH, float DMIN, float& DISTSQ);

}  // namespace tormex

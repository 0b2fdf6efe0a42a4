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

struct CrysaRecord;
struct ModelVectorState;
struct VctsetRecord;

// The placed model whose vectors are made, as the evaluation holds it.
struct ModelVectorInput {
    FSpan2<const float> FXYZ;     // FXYZ(3, NAT): fractional coordinates
    FSpan<const int32_t> IZATOM;  // atomic numbers
    int32_t NAT = 0;
    FSpan<const bool> LALLOW;     // the pair flags of the window
    float VMIN = 0.0f;            // the shortest vector kept, Angstrom
};

// Builds VCTSET.ASVECT rows 1 to 4, NASV and IPOASV for the model. ASYMNW becomes true on the
// first call of the run (kept in vectors) and whenever the count of vectors of some operation
// differs from that of the previous model; it is never cleared here.
void VECCAL(const CrysaRecord& crystal, const ModelVectorInput& model, VctsetRecord& VCTSET, ModelVectorState& vectors,
            bool& ASYMNW);

// 1 when the fractional positions X and Y lie within DMIN Angstrom of each other (nearest lattice
// image, each component reduced on its own), else 0. DMINCH true: DMIN may have changed, the
// per-axis limits are made afresh (and DMINCH cleared). DISTSQ receives the squared distance
// when the per-axis limits pass. The per-axis limits are kept in the state s.
int32_t ISELFG(const CrysaRecord& crystal, ModelVectorState& s, FSpan<const float> X, FSpan<const float> Y, bool& DMINCH,
               float DMIN, float& DISTSQ);

}  // namespace tormex

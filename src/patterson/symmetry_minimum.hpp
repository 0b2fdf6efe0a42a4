// The symmetry minimum function: a trial heavy-atom position scored by the stored Patterson map at
// its Harker vectors. A true site has density at every one of them; elsewhere at least one falls
// in a low region. Each value may be brought down to that of a single pair of images (the weight
// of the Harker operation, damped, and lowered on a special position), and an operation whose
// vector lies at the origin peak or one of its centring copies is left out.
#pragma once

#include <cstdint>

#include "patterson/harker_table.hpp"
#include "patterson/map_readout.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct PatdatRecord;  // the run's scale and heights (patterson_heights.hpp)

// Start value of every minimum search, and the value of an operation whose Harker vector lies at
// a lattice point: above any value the stored map can give.
inline constexpr float kPmax = 30254.0f;

// Everything the function reads: the Harker operations, the stored Patterson map with its layout,
// fold and read-out mode, the grid step of the symmetry map (the half-width of the region left out
// around a lattice point is 1.5 of these steps) and the zero level of the stored map, with the
// crystal data (the centring vectors and the symmetry operators).
struct SymmetryMinimumInputs {
    const HolvaCrystal& crystal;
    const SelfwtRecord& table;
    StoredMapReadout map;
    Vec3f FSTPSY;
    float PATAD;
};


// XS = M X + t for the operation (IRSY1, TSY1).
void HARVEC(FSpan2<const int32_t> IRSY1, FSpan<const float> TSY1, FSpan<const float> X, FSpan<float> XS);

// True when the reduced Harker vector V, or V plus a centring vector, lies within 1.5 grid steps
// of a lattice point along all three axes.
bool harker_vector_at_lattice_point(const HolvaCrystal& crystal, FSpan<const float> V, const Vec3f& FSTPSY);

// The value FUNF of operation NSY1 at the trial position X brought to a single pair: the height
// above PATAD divided by the damped weight 1 + 0.5 (W - 1). With KG 1 the full weight W of the
// operation is used; otherwise each further image of X that coincides (0.3 A, modulo lattice
// repeats and centring) with X or an image kept before it lowers W by one, all further images
// being tested. A weight below 1.1 leaves the value as it is.
float harker_weighted_value(const HolvaCrystal& crystal, const SelfwtRecord& T, float PATAD, int32_t NSY1,
                            FSpan<const float> X, int32_t KG, float FUNF);

// The lowest (weighted when WGTING) map value at the Harker vectors of X over operation NREQP
// alone (2..NSSY) or, for NREQP 0 or 1, operations 2..NSSY; NEMIN the operation that gave it
// (the first of equal ones), 0 when none gave a value below kPmax (which is then the result).
float symmetry_minimum(const SymmetryMinimumInputs& in, FSpan<const float> X, int32_t NREQP, bool WGTING,
                       int32_t& NEMIN);
float SSMINF(FSpan<const float> X, int32_t NREQP, bool WGTING, int32_t& NEMIN, const SymmetryMinimumInputs& in);

}  // namespace tormex

// Each atom's share in the structure factor of one reflection per unit form factor: the sums over
// the operators of cos 2 pi (h.x + t) and, for a noncentrosymmetric group, sin 2 pi (h.x + t),
// times the atom's occupancy and isotropic temperature factor exp(-B s^2). A sum that tries other
// form factors or temperature factors for one atom (the R2 refinement's trial types and B steps)
// scales these by the trial's form factor and B-step factor and exchanges the result for the atom's
// share in F, without summing the list again.
//
// The shares are written by the engine's atom loop (sum_with_atom_phase_sums, defined beside the
// other sums in structure_factor.cpp), in the same pass that gives F.
#pragma once

#include <cstdint>

#include "calculation/structure_factor.hpp"
#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

class AtomPhaseSums {
public:
    // Rows for atoms 1..capacity (at least one), all 0.
    explicit AtomPhaseSums(int32_t capacity) : cos_(capacity > 0 ? capacity : 1), sin_(capacity > 0 ? capacity : 1) {}

    int32_t capacity() const { return cos_.extent(1); }

    // Atom i's weighted cosine and sine sums; both 0 for an atom of no type, the sine sums 0 for
    // a centrosymmetric group.
    float& cos_part(int32_t i) { return cos_(i); }
    float& sin_part(int32_t i) { return sin_(i); }
    float cos_part(int32_t i) const { return cos_(i); }
    float sin_part(int32_t i) const { return sin_(i); }

    // The sums of atoms 1..capacity side by side, for loops that read them all.
    const float* cos_parts() const { return cos_.data(); }
    const float* sin_parts() const { return sin_.data(); }

private:
    HArray<float, 1> cos_, sin_;
};

// F of atoms 1..NAT at the reflection r, each atom isotropic with its own B (the B column, read as
// B also for an atom marked anisotropic) and the form factor r.f of its type, an atom of type 0
// contributing nothing: FAP = sum f cos_part, FBP = sum f sin_part in the order of the list, with
// the atoms' shares into `phases` (rows 1..NAT; NAT at most its capacity). Without the factor
// ASYMCL, as the other sums.
void sum_with_atom_phase_sums(ConstAtomSites sites, FSpan<const int32_t> ITAT, int32_t NAT,
                              const PreparedReflection& r, AtomPhaseSums& phases, float& FAP, float& FBP);

}  // namespace tormex

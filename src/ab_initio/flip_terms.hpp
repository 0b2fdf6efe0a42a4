// The measured reflections as the charge flipping takes them: normalised amplitudes E from the
// unique reflections of the space group, expanded to the reflections of P1 whose factors a real
// density has (one of each Friedel pair), with the grid words where each stands.
//
//     SymmetryOperators ops = ...;                       // the group's rotations and translations
//     std::vector<UniqueReflection> u = ...;             // h k l, F and (sin(theta)/lambda)^2
//     normalise(u, ops);                                 // E in shells of resolution
//     FlipTerms t = p1_terms(u, ops, settings, grid);    // the half sphere of P1
#pragma once

#include <cstdint>
#include <vector>

#include "ab_initio/density_transform.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// One operation of the space group, x' = R x + t; the index h goes to the row vector h R.
struct SymmetryOperation {
    Mat33i R;  // R(i, j): row i, column j
    Vec3f t;   // fractions of the cell edges
};

// The operations that map the reflections of a group onto each other: its stored operators and,
// in a centrosymmetric group, their products with the inversion. The lattice centring is left
// out: it maps no index onto another.
struct SymmetryOperators {
    std::vector<SymmetryOperation> ops;  // the first is the identity
    bool centrosymmetric = false;
};

// The equivalent h R of index h under R.
Vec3i equivalent_index(const Vec3i& h, const Mat33i& R);

// A unique reflection of the data.
struct UniqueReflection {
    Vec3i h;
    float F = 0.0f;     // observed amplitude
    float STL2 = 0.0f;  // (sin(theta)/lambda)^2
    float E = 0.0f;     // normalised amplitude, after normalise()
    int32_t epsilon = 1;  // the operations that leave h as it is, after normalise()
};

// E = F / sqrt(epsilon <F^2 / epsilon>), the mean taken in shells of equal count in STL2 and
// interpolated linearly in STL2 between the shells' centres; E is capped at kMaxE.
inline constexpr float kMaxE = 5.0f;
void normalise(std::vector<UniqueReflection>& reflections, const SymmetryOperators& ops);

// How the flipping takes the amplitudes: E exp(-B s^2) (a blur that keeps the atoms of a density
// on a grid of half the resolution from falling apart into ripples), and the share of the weakest
// reflections whose phases are shifted rather than given their amplitude.
struct TermSettings {
    float B = 1.0f;                // Angstrom^2
    float weak_fraction = 0.2f;
};

// One factor of the P1 half sphere (l > 0, or l = 0 with h > 0, or h = 0 and k > 0).
struct FlipTerm {
    Vec3i h;
    int32_t word = 0;       // the word of (h, k, l) in the grid
    int32_t mate_word = 0;  // l = 0: the word of (-h, -k, 0), which takes the conjugate; else 0
    float amplitude = 0.0f;  // E exp(-B s^2)
    bool weak = false;
    int32_t unique = 0;      // the unique reflection it comes from (index into the list, from 0)
};

struct FlipTerms {
    DensityGrid grid;
    std::vector<FlipTerm> terms;
    float sum_amplitude = 0.0f;  // over the terms
};

// Whether h stands for its Friedel pair in the half sphere.
bool in_half_sphere(const Vec3i& h);

// The grid that holds the reflections' indices under every operation.
DensityGrid grid_for(const std::vector<UniqueReflection>& reflections, const SymmetryOperators& ops);

// The distinct P1 factors of the half sphere that the unique reflections give under the
// operations, each once, on the grid given (which must hold them).
FlipTerms p1_terms(const std::vector<UniqueReflection>& reflections, const SymmetryOperators& ops,
                   const TermSettings& settings, const DensityGrid& grid);

}  // namespace tormex

// The origin of a density found in P1, from the space group's symmetry (Palatinus & Chapuis,
// J. Appl. Cryst. 40 (2007) 786): a density rho'(x) = rho(x + s) of a structure rho with the
// symmetry x -> R x + t has factors F'(h) = F(h) exp(-2 pi i h.s), and for every operation
// F'(h R) = F'(h) exp(-2 pi i h.t) exp(2 pi i (h - h R).s). The agreement of the factors with the
// operations at a trial origin s,
//     Q(s) = Re sum over operations and h of F'(h R) conj F'(h) exp(2 pi i h.t) exp(-2 pi i (h - h R).s),
// is one synthesis over s of the products gathered at the indices h - h R; its highest point is
// the origin (one of those the group permits; along a polar axis any). In a group without a centre
// of symmetry the inverted density (conjugate factors) is tried too, for the groups whose two
// hands are different groups.
//
// Then every unique reflection takes the phase of the vector mean of its equivalents brought to
// it, F(h) = mean over operations of F(h R) exp(2 pi i h.t), with the length of that mean over the
// mean of the lengths as its figure of merit.
#pragma once

#include <cstdint>
#include <vector>

#include "ab_initio/flip_terms.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The factors of a start on the P1 half sphere, as the terms list them.
struct P1Factors {
    const FlipTerms& terms;
    const std::vector<float>& re;
    const std::vector<float>& im;
};

struct OriginFound {
    Vec3f s;                  // the origin, fractions of the cell edges
    bool inverted = false;    // the inverted density fits the group (its factors conjugated)
    float agreement = 0.0f;   // Q(s) over the sum of |F'(h R)| |F'(h)| of the operations other than
                              // the identity: 1 for factors that obey the group exactly
    float weakest = 0.0f;     // the same of the operation that agrees least at s: near 0 where
                              // the density lacks one of the group's operations (a wrong group)
};

// The origin that fits the factors to the operations best.
OriginFound find_origin(const P1Factors& factors, const SymmetryOperators& ops);

// One unique reflection phased: its phase (radians) and the figure of merit of the mean.
struct PhasedReflection {
    float phase = 0.0f;
    float fom = 0.0f;
};

// The phases of the unique reflections (as p1_terms took them, in their order) from the factors
// moved to the origin found and averaged over the operations.
std::vector<PhasedReflection> averaged_phases(const P1Factors& factors, const SymmetryOperators& ops,
                                              const std::vector<UniqueReflection>& reflections, const OriginFound& origin);

}  // namespace tormex

// From the phases a start found to an atom set: the map of the averaged phases on a grid finer
// than the flipping's, its peaks (the Fourier program's peak search, one peak of each set of
// symmetry equivalents), and the peaks named after the formula's types by height, the heaviest
// type first, as many of each as the cell contents put in the asymmetric unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ab_initio/flip_terms.hpp"
#include "ab_initio/origin_search.hpp"
#include "fourier/fourier_map.hpp"
#include "kernel/coordinates.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The map of the phased reflections, E exp(-B s^2) fom exp(i phase), expanded to P1 by the
// operations (F(h R) = F(h) exp(-2 pi i h.t)), on a grid of about a third of the resolution, its
// largest value scaled to kMapTop. The map's type is none of the Fourier program's, so the peak
// search takes its values as heights.
inline constexpr float kMapTop = 10000.0f;
FourierMap phased_map(const std::vector<UniqueReflection>& reflections, const std::vector<PhasedReflection>& phases,
                      const SymmetryOperators& ops, float B);

// A type of the cell contents and the atoms of it in the asymmetric unit.
struct TypeQuota {
    FStr<2> symbol;
    int32_t Z = 0;
    float per_unit = 0.0f;
};

// The type (index into quotas) of each of `peaks` peaks taken by falling height: the heaviest type
// first, as many as its atoms per asymmetric unit (rounded, at least one of a type that has any),
// hydrogen never; peaks beyond the quotas take the lightest type. The quotas need not be sorted.
std::vector<int32_t> types_by_height(int32_t peaks, const std::vector<TypeQuota>& quotas);

// The non-hydrogen atoms the quotas give (rounded per type as types_by_height counts them).
int32_t atoms_of_quotas(const std::vector<TypeQuota>& quotas);

// One atom of a set.
struct FlipAtom {
    FStr<6> name;
    Fractional x;
    float height = 0.0f;
};

// Names the peaks (positions and heights, highest first) after the types: symbol and the number of
// the atom within its type.
std::vector<FlipAtom> named_atoms(const std::vector<Fractional>& positions, const std::vector<float>& heights,
                                  const std::vector<TypeQuota>& quotas);

}  // namespace tormex

// The heavy-atom rule of SOLVE: the road of the heavy atoms (HOLVA) is tried first where heavy
// atoms carry a good part of the Patterson map.
//
// The figure is the heavy atoms' share of the Patterson's origin peak, which is the sum of the
// squared scattering of every atom of the cell: sum over the heavy types of n Z^2 over the sum over
// every type of n Z^2, n the type's atoms in the cell of the crystal data, Z its atomic number. An
// atom is heavy from sodium on (Z > 10): the first-row atoms C, N, O and F build the rest of the
// structure and are never its heavy atoms. Hydrogen is counted (Z^2 = 1 each): it lowers a share
// by a few hundredths at most, and a formula without H then gives the same figure as its atoms do.
//
// The limit is below the smallest share of the shared structures the heavy-atom road completes
// (one Si among 30 C, N and O: 0.139) and above those of the light-atom structures (0). Where the
// heavy-atom road fails, the road from the data alone follows, so a choice too bold costs time only.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

inline constexpr int32_t kLightestHeavyZ = 11;    // Na: the first atom counted as heavy
inline constexpr float kHeavyAtomShareLimit = 0.10f;  // the heavy-atom road from this share on

// The figure and the heavy types it counts.
struct HeavyAtomShare {
    float share = 0.0f;       // sum (heavy) n Z^2 / sum (all) n Z^2; 0 for an empty cell
    std::string heavy_types;  // their symbols, as the crystal data name them, blank-separated
    bool takes_heavy_atom_road() const { return share >= kHeavyAtomShareLimit; }
};

// The share over the atom types of a cell: their atomic numbers (a type that is no element, below 1,
// is left out), their atoms in the cell and their symbols.
HeavyAtomShare heavy_atom_share(FSpan<const int32_t> atomic_numbers, FSpan<const float> atoms_per_cell,
                                FSpan<const FStr<2>> symbols);

}  // namespace tormex

// The site multiplicities of a space group, and whether Z formula units can fill its cell.
//
// A point x has the multiplicity M / |G_x| in the cell: M is the multiplicity of the general
// position and G_x the operators of the full group (centrings and the inversion included) that
// map x onto itself up to a lattice translation. The molecules of a cell each occupy a site, so Z
// formula units need Z to be a sum of site multiplicities: a multiple of M, or M-multiples and
// molecules on special positions whose own symmetry is part of the group's (Z = 2 in P 21/c on
// the inversion centres). Where no sum gives Z (Z = 3 in P 21, which has no special positions)
// the formula per unit comes out fractional; the user is warned, not stopped.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tormex {

// One operator of the full group: x' = R x + t, R by rows, t in 24ths of the cell edges (0..23).
struct GroupOperator24 {
    std::array<int32_t, 9> R{};
    std::array<int32_t, 3> t{};
};

// The full group of SPACE (every stored operator with every centring vector, and with the
// inversion when the group is centrosymmetric); empty when SPACE holds no group.
std::vector<GroupOperator24> full_group_of_space();

// The distinct site multiplicities of a group, largest first (the first is the general one).
// The stabiliser of every point of the grid of 24ths of the edges is counted: with translations
// in twelfths of the edges every special position meets that grid in a point of its own (not one
// of a more special position), so no kind of site is missed.
std::vector<int32_t> site_multiplicities(const std::vector<GroupOperator24>& group);

// Whether Z is a sum of the multiplicities, each taken any number of times.
bool z_fills_sites(int32_t Z, const std::vector<int32_t>& multiplicities);

// The two warning lines for Z in a group with these multiplicities, or none when Z fills sites.
std::vector<std::string> z_site_warning(int32_t Z, const std::vector<int32_t>& multiplicities);

// The Z, other than `Z`, that fills the sites and divides each of the cell counts (whole numbers
// of atoms in the cell, 0 for a type left out) into whole counts per formula unit: of the divisors
// of the counts' greatest common divisor that fill the sites, the one nearest `Z` (the larger of
// two as near). 0 when none does, or when a count is not whole (within 0.01).
int32_t whole_formula_z(int32_t Z, const std::vector<float>& cell_counts, const std::vector<int32_t>& multiplicities);

// The warning for Z in the group of SPACE (none without a group, or when Z fills its sites), with
// the multiplicities it was judged by.
struct ZSiteCheck {
    std::vector<int32_t> multiplicities;
    std::vector<std::string> warning;
};
ZSiteCheck check_z_against_sites(int32_t Z);

}  // namespace tormex

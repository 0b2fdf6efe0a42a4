// The lengths a chemist expects of the bonds between two elements, and the contacts that hold an
// atom without a covalent bond (hydrogen bonds, ion contacts, coordination).
//
// Usage: `covalent_bond_range(z1, z2)` gives the range of the bond's length as small-molecule
// crystal structures show it (the order of z1 and z2 does not matter); `BondRange::contains`
// tests a distance, `widened(t)` allows the errors of an unrefined model. `forms_contacts(z)`
// tells the atoms (halide, O, N, metal) that may stand in a crystal with contacts only, at
// distances within `kContactRange`. The look-ups keep no state.
#pragma once

#include <cstdint>

namespace tormex {

struct BondRange {
    float low = 0.0f;
    float high = 0.0f;

    bool contains(float d) const { return d >= low && d <= high; }
    // The range with `t` Angstrom more on each side.
    BondRange widened(float t) const { return {low - t, high + t}; }
};

// The range of a covalent (or, for a metal, coordination) bond between elements of atomic numbers
// z1 and z2 (1 to 102; D and T count as H). Pairs of the organic and main-group chemistry that
// crystal structures show most (C-C, C-N, C-O, C-F, C-Cl, P-O, B-F, ...) take their range from
// the tables of observed bond lengths (Allen et al., J. Chem. Soc. Perkin Trans. 2 (1987) S1-S19,
// and for metals Orpen et al., J. Chem. Soc. Dalton Trans. (1989) S1-S83): from the shortest
// multiple bond to the longest single bond of the pair. Any other pair takes the sum of the two
// covalent radii of the element table, 0.20 A below it to 0.20 A above it, and 0.25 below to
// 0.45 above where one of the two is a metal (coordination bonds run long, Jahn-Teller axes and
// alkali-metal contacts longer).
BondRange covalent_bond_range(int32_t z1, int32_t z2);

// Whether element z is a metal (Li, Be, Na, Mg, Al, K to Ga, Rb to Sn, Cs to Bi and beyond).
bool is_metal(int32_t z);

// Whether an atom of element z may stand in a crystal held by contacts alone: a halide ion (F, Cl,
// Br, I), an O or N atom (water, an anion's O, an ammonium or amine N held by hydrogen bonds) or a
// metal ion.
bool forms_contacts(int32_t z);

// The distances of hydrogen bonds between O and N atoms and halides, of ion contacts and of long
// coordination: 2.5 to 3.5 A.
inline constexpr BondRange kContactRange{2.5f, 3.5f};

}  // namespace tormex

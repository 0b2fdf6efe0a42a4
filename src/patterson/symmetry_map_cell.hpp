// The box of the cell over which the symmetry map is computed. The symmetry map repeats with the
// permissible origin shifts combined with the lattice centring, so it is needed only over the
// asymmetric part of its own repeat (the map cell): UNITCS finds the map cell, the further
// translations that map the symmetry map onto itself inside it and the centring they form; ASYMPP
// gives the asymmetric part of such a centred cell for the crystal's Laue class; ASYMS scales it to
// the crystal cell and lists each step on the auxiliary listing.
#pragma once

#include <cstdint>

#include "patterson/symmetry_images.hpp"
#include "patterson/symmetry_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Translations of the map cell that are kept: the zero one and three more.
inline constexpr int32_t kMaxMapCellTranslations = 4;

// The map cell.
struct MapCell {
    Vec3f USX;                                      // repeat per axis (fraction of the cell edge; 0 on a free axis)
    FArray<float, 3, kMaxMapCellTranslations> TSV;  // column 1 zero, columns 2..NT the further translations
    int32_t NT = 1;
    int32_t ILATS = 1;  // centring of the map cell: 1 P, 2 A, 3 B, 4 C, 5 I, 6 F, 7 R
};

// The map cell from the origin choices and the centring vectors NLATT, TLATT of the crystal data.
// Along a free (polar) axis the repeat is 0 and the translations have no component; the centring
// tests of the translations leave such an axis out.
void UNITCS(const HolvaCrystal& crystal, const OriginChoices& origins, FSpan<float> USX, FSpan2<float> TSV,
            int32_t& NT, int32_t& ILATS);
MapCell map_cell(const OriginChoices& origins, int32_t NLATT, FSpan2<const float> TLATT);

// The asymmetric part of a map cell of centring ILATS, in fractions of the map cell, for the Laue
// class ILAUE and unique axis IUNIQ (lower bounds 0). ASUNIT false when the class needs c as its
// unique axis and has another: the general box (1/2, 1, 1) is given instead.
void asymmetric_part(int32_t ILAUE, int32_t IUNIQ, int32_t ILATS, FSpan<float> ASY, bool& ASUNIT);
// The same for the Laue class and unique axis of the crystal data.
void ASYMPP(const HolvaCrystal& crystal, int32_t ILATS, FSpan<float> ASY, bool& ASUNIT);

// The box of the symmetry map (x from, x to, y from, y to, z from, z to), fractions of the crystal
// cell, lower bounds 0; the map cell, its centring and translations and both boxes are listed on
// the auxiliary listing.
void ASYMS(const HolvaCrystal& crystal, const OriginChoices& origins, FSpan<float> ASY);

// Diagnostic print of the symmetry map of layout SYMDEK behind the values of the stored map on the
// auxiliary listing: the stored points per axis of both maps, then per section JZ and row JY (ISS
// to NUMS of SYMDEK along each axis) the values from x index ISS(1) on, ten to a line, at most 100
// to a row. A value whose address lies outside the map's table is not read and is left out of its
// row.
void SYMPRI(const SymdekRecord& SYMDEK, const StoredMap& map);

}  // namespace tormex

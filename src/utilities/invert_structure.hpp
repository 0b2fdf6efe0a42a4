// The inversion of a structure (option INVERT, also run by the Ridorer decision): in one of the
// 22 enantiomorphic space groups the model is mirrored (z -> 1 - z) and belongs to the partner
// group, which an automatic continuation writes into CRYSIN and the crystal data; in any other
// space group the model is inverted through a point chosen from a table, the polar axes, the
// crystal system and the centre of gravity of the model. ATOMS is rewritten (its earlier set is
// kept in ATOLD first), then the SHELX result file and the exports through AT2X.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

void INVERT();

// The space-group symbol squeezed for the table look-ups: single blanks among the first 11
// characters removed (a run of blanks keeps one), positions 10 to 16 blank.
FStr<16> squeeze_space_group(const FStr<16>& SPGR);

// Row (1..22) of the table of enantiomorphic groups whose compact symbol equals the first six
// characters of the squeezed symbol, or 0; the partner row is PARTNER(row).
int32_t enantiomorph_row(const FStr<16>& SPGR);
inline int32_t enantiomorph_partner(int32_t row) { return row % 2 == 1 ? row + 1 : row - 1; }
// The printed form (nine characters) of a row, e.g. "P 31 2 1 ".
std::string enantiomorph_printed(int32_t row);

// Twice the inversion point, a(1..3), for the model's centre of gravity G: from the table of
// special groups when the squeezed symbol is there, else per axis from IPOLA and ISYST.
Vec3f inversion_doubled_point(const FStr<16>& SPGR, int32_t IPOLA, int32_t ISYST, const Vec3f& G);

}  // namespace tormex

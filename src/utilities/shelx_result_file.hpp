// The SHELX result file ccode.res written from the atom file and the crystal data, a complete
// instruction set for a least-squares run on the model, with the graphics exports made in the
// same pass: the SCHAKAL file SCHAKL, the plot file ccode.spf and MERCUR, a copy of the result
// file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex {

void AT2X();

// The lattice record: "-" for a noncentrosymmetric structure, then SHELX's lattice number of
// lattice type ILATT (1..7: P, A, B, C, I, F, R).
std::string shelx_lattice_record(int32_t ICENT, int32_t ILATT);

// The count of a cell-content type in the UNIT record.
int32_t shelx_unit_count(float CELALL);

// The record(s) of one atom: name (first four characters), SFAC number, x, y, z, the SHELX
// occupation code P(4) (10 + the occupation of one image), then Uiso, or U11 U22 " =" and a continuation line with U33 U23 U13 U12 when
// P(6) (U22) is above 1.0E-5. P holds slots 1 to 10 in U values.
std::vector<std::string> shelx_atom_records(std::string_view name, int32_t ISFAC, const std::array<float, 10>& P);

}  // namespace tormex

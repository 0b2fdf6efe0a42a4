// The SHELX result file ccode.res written from the atom file and the crystal data, a complete
// instruction set for a least-squares run on the model, with the graphics exports made in the
// same pass: the SCHAKAL file SCHAKL, the plot file ccode.spf and MERCUR, a copy of the result
// file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

void AT2X();

// The lattice record: "-" for a noncentrosymmetric structure, then SHELX's lattice number of
// lattice type ILATT (1..7: P, A, B, C, I, F, R).
std::string shelx_lattice_record(int32_t ICENT, int32_t ILATT);

// The count of a cell-content type in the UNIT record.
int32_t shelx_unit_count(float CELALL);

// The record(s) of atom j of a list in U values whose occupancy holds the SHELX occupation code
// (10 + the occupation of one image): name (first four characters), SFAC number, x, y, z, the
// code, then Uiso, or U11 U22 " =" and a continuation line with U33 U23 U13 U12 when U22 is above
// 1.0E-5.
std::vector<std::string> shelx_atom_records(std::string_view name, int32_t ISFAC, ConstAtomSites sites, int32_t j);

}  // namespace tormex

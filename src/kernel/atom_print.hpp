// The printed table of an atom list: a count line, a column header chosen by the parameters
// present, one line per atom (a long list only up to a given atom), and a closing line when the
// list was cut.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Prints ATXYZ(10, NAT), ATNAME and IZAT on unit IPRX (the listing spool 24 or a listing 7, 8).
// A list of up to (5 NAPR + 1) / 2 atoms is printed whole, a longer one up to atom NAPR; a NAPR
// of 0 or less prints at most three atoms. Occupancy and B (B(eq) for an anisotropic atom) are
// printed for the atoms whose B is above 1.0E-4 or whose occupancy is below 0.999.
void ATOMPR(int32_t IPRX, int32_t NAPR, ConstAtomSites ATXYZ, FSpan<const FStr<6>> ATNAME,
            FSpan<const int32_t> IZAT, int32_t NAT);

}  // namespace tormex

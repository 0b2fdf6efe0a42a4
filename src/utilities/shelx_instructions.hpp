// The records of a SHELX instruction file read into an atom list: the FVAR values, the atom
// records with their continuation lines, the element from the atom name, and the free-variable
// codes of the parameters resolved. Every other instruction is passed over; the crystal data of
// the compound come from its own crystal-data file.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

inline constexpr int32_t MFVAR = 99;

// The instruction words: the position is the keyword index. 4 (FVAR) and 9 (the continuation
// mark "=") carry meaning; every other word marks a record that is passed over. The words from
// RIGU on are instructions of current SHELXL versions.
inline constexpr int32_t kShelxKeywords = 82;
extern const FArray<FStr<6>, kShelxKeywords> SHELX_KEYWORDS;

// Reads the instruction file open on IXYZN into ATXYZ(10, MAXAT), ATNAME, IZAT; NAT atoms.
void ATSHEL(int32_t IXYZN, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, FSpan<int32_t> IZAT, int32_t MAXAT,
            int32_t& NAT);

void ATOMIS(int32_t IXYZN, FSpan<const FStr<6>> L, int32_t LMAX, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME,
            FSpan<int32_t> IZAT, int32_t MAXAT, int32_t& NAT);

// The element of the atom record in the parser registers from its name, with the checks of the
// name and of the SFAC number. IZ 1..100, or 0 / -1 when the record is not acceptable.
void ATOMSH(int32_t& IZ, int32_t& ISFAC);
// The same, with the reason in `why` when IZ is not positive (empty otherwise).
void shelx_atom_element(int32_t& IZ, int32_t& ISFAC, std::string& why);

// Resolves the free-variable codes of slots 1..NVAR of atom NAT. KI 1, or -1 at the first code
// that cannot be resolved.
void ATOSHX(FSpan<const float> FVAR, int32_t MFVAR_, int32_t NVAR, AtomSites ATXYZ, int32_t MAXAT, int32_t NAT,
            int32_t& KI);

// The value of one SHELX parameter P under the free variables FVAR (value m is free variable
// m; value 1 is the overall scale): false when the code cannot be resolved.
bool shelx_parameter_value(float P, FSpan<const float> FVAR, float& value);

}  // namespace tormex

// Names of atoms the fragment editor makes: for an atom whose element alone was named, and for
// every atom a command adds.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// ATNEW = the element symbol CHEM (one or two characters, blank-filled) followed by the smallest
// positive number for which the name equals none of ATNAME(1..NAT) in all six characters; the
// number stands right behind the symbol. NAT 0 or less: ATNEW = CHEM. CHEM and ATNEW may be the
// same field.
void ATN4C(const FStr<6>& CHEM, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW);

// ATNEW = a name for a new atom proposed as ATN that none of ATNAME(1..NAT) bears. A bare element
// symbol (the symbol followed by a blank) is numbered by ATN4C, whatever follows the blank. A
// longer proposal is taken as it stands when it is free; otherwise numbers 1, 2, ... are written
// behind its last character (from column 5 at the latest: a longer proposal is cut to four
// characters and numbered up to 98). When none of those is free either, the proposal's own
// element symbol is numbered instead, and ATN holds that symbol afterwards: the name then still
// says the atom's element, which is what the atom-file reader takes it from. NAT 0 or less:
// ATNEW = ATN.
void ATN4A(FStr<6>& ATN, FSpan<const FStr<6>> ATNAME, int32_t NAT, FStr<6>& ATNEW);

}  // namespace tormex

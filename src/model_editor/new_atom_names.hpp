// Names of atoms the fragment editor makes when the user names only their element.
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

}  // namespace tormex

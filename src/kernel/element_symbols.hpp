// Element symbols and atom names: the atomic number of a one- or two-letter element symbol, and
// the element of the atom named on an ATOM record.
#pragma once

#include <cstdint>

#include "runtime/fstr.hpp"

namespace tormex {

// LM: the first two characters of a name or symbol. NLET: 2 when the second character is a
// letter, else 1. IZ: the atomic number (1..100) when the symbol, padded to two characters, is
// written in upper case, in lower case or in the usual mixed case; -1 otherwise. The one-letter
// symbols Q (a peak), D and T count as hydrogen.
void ATOMIZ(const FStr<2>& LM, int32_t& NLET, int32_t& IZ);

// IZ: the atomic number of the atom named by the second item of the ATOM record in the parser
// registers. A bare symbol followed closely by an integer and more than two further numbers
// ("C 12 0.1 0.2 0.3") is joined to it: the record is rewritten and parsed again, so the name
// becomes C12. A name that breaks the rules ends the run (" Incorrect atomic symbol", key -6).
void ATOMCH(int32_t& IZ);

}  // namespace tormex

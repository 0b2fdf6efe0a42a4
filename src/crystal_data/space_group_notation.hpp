// Space-group symbols as files write them, in the form the symbol interpreter reads: the lattice
// letter and the symbols of the directions separated by single blanks, in upper case.
#pragma once

#include <string>
#include <string_view>

namespace tormex {

// The interpreter's form of a Hermann-Mauguin symbol written as CIFs and other programs write it:
// blanks left out (P-1, P21/c, Pna21, P31c, Fm-3m), screw axes in parentheses (P2(1)/c) or with
// an underscore (P2_1/c), lower case, a setting suffix (R -3 c :H, F d d d :2) dropped. A symbol
// without blanks is split into the directions that make a Hermann-Mauguin symbol (P3121 is
// P 31 2 1, P4212 is P 4 21 2, R32 is R 3 2). A symbol this cannot read comes back in upper case
// with its blanks as written, for the interpreter to refuse.
std::string interpreter_symbol(std::string_view symbol);

// The same when the text is a Hermann-Mauguin symbol so written; empty when it is not one.
std::string symbol_directions(std::string_view symbol);

}  // namespace tormex

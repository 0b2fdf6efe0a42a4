// The operators of a Hall space-group symbol ('-P 2ybc', '-R 3 2"c', 'P 31 2c (0 0 1)'), as
// CIF files give them beside the Hermann-Mauguin symbol. Unlike a Hermann-Mauguin symbol a Hall
// symbol names its generators and origin exactly, so it is read here by its own rules rather
// than by the symbol interpreter.
//
//   lattice      [-]L, L one of P A B C I R S T F; the minus adds the inversion at the origin
//   matrices     [-]N[screw][axis][translations], N one of 1 2 3 4 6; up to four of them
//   axis         x y z, ' and " (two-folds normal to the principal axis before, z when there is
//                none), * (the body diagonal);
//                left out: z for the first, x (after a 2 or 4) or ' (after a 3 or 6) for a
//                two-fold second, * for a three-fold third
//   translations a b c n u v w d, and a screw digit along the axis (31 is 1/3 along it)
//   origin       an optional (va vb vc) in twelfths of the cell edges
#pragma once

#include <string_view>

#include "crystal_data/space_group_file_check.hpp"

namespace tormex {

// The full group of the symbol: every operator the generators give, with the centring vectors
// and translations modulo the lattice, in 24ths. False when the text is no Hall symbol these rules
// read (a change of basis other than an origin shift, for one) or its generators make no group of
// at most 192 operators.
bool hall_symbol_group(std::string_view symbol, OperatorSet& group);

}  // namespace tormex

// The space-group record: the interpreted space group of the current compound, as the symbol
// interpreter leaves it and the crystal-data program copies and writes it.
//
// Full group: every stored operator (R, t), combined with every centring vector among the first
// NCV and, when NCENT is 1, also with the inversion through the origin: s(Rx + t) + c. The
// inverted operators are never stored, so MULTIP = (NCENT + 1) * NCV * NSYM.
//
// The crystal-data routines know four members under a second name (LAUE, ICEN, LATCEN, NEQV).
// One storage serves both: the members carry the interpreter's names, and the other names are
// accessors returning a reference to the same member.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct SpaceRecord {
    // Laue class 1..14 (0 before the first symbol):
    //  1 "1bar"   2 "2/m"   3 "mmm"   4 "4/m"   5 "4/mmm"   6 "3bar" (rhombohedral axes)
    //  7 "3barm" (rhombohedral axes)   8 "3bar" (hexagonal axes)   9 "3barm1"   10 "3bar1m"
    //  11 "6/m"   12 "6/mmm"   13 "m3bar"   14 "m3barm"
    int32_t LAUENO = 0;
    // Unique axis: 0 none, 1 a, 2 b, 3 c (set by the interpreter for monoclinic groups only);
    // 4 = the last symbol was rejected.
    int32_t NAXIS = 0;
    // 1 = centrosymmetric with the inversion centre at the origin.
    int32_t NCENT = 0;
    // Lattice centring 1..7 = P, A, B, C, I, F, R (R on hexagonal axes; an R group on
    // rhombohedral axes is held as 1).
    int32_t LCENT = 0;
    // Number of stored operators in JRT (1..24).
    int32_t NSYM = 0;
    // Polar code: 1 x, 2 y, 4 z summed, or 8 along [111]; 0 not polar. Between the interpreter's
    // return and the dialog's unpacking it holds polar * 10000 + system * 1000 + multiplicity.
    int32_t NPOL = 0;
    // Crystal system 1..8: triclinic, monoclinic, orthorhombic, tetragonal, trigonal on
    // rhombohedral axes, trigonal on hexagonal axes, hexagonal, cubic.
    int32_t NSYS = 0;
    // JRT(i, j, n), j = 1..3: coefficient of old coordinate j in new coordinate i of operator n;
    // JRT(i, 4, n): translation of coordinate i in twelfths of the cell edge (0..11).
    FArray<int32_t, 3, 4, 24> JRT;
    // CEN(k, m): component k of centring vector m; vector 1 is the null vector.
    FArray<float, 3, 4> CEN;
    // Number of centring vectors in use, the null vector included (1..4).
    int32_t NCV = 0;
    // Multiplicity of the general position (1..192).
    int32_t MULTIP = 0;

    int32_t& LAUE() { return LAUENO; }
    int32_t& ICEN() { return NCENT; }
    int32_t& LATCEN() { return LCENT; }
    int32_t& NEQV() { return NSYM; }
    int32_t LAUE() const { return LAUENO; }
    int32_t ICEN() const { return NCENT; }
    int32_t LATCEN() const { return LCENT; }
    int32_t NEQV() const { return NSYM; }
};

TORMEX_SAVED(SpaceRecord, SPACE);

}  // namespace tormex

// The crystal data that the Patterson stages read, as a value: the program's entry copies them
// from the crystal-data record once the crystal data are loaded, and hands them on `const`; the
// shared services of this folder (the symmetry images, the distances in the cell) take them as an
// argument, so no stage reads the process's record.
#pragma once

#include <cstdint>

#include "kernel/crystal_data_record.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct HolvaCrystal {
    FArray<float, 6> CELL;             // a, b, c (Angstrom), alpha, beta, gamma (degrees)
    float VOLUM = 0.0f;                // cell volume, Angstrom^3
    FArray<float, 3, 3> RRMAT;         // direct metric tensor, Angstrom^2
    int32_t ICENT = 0;                 // 1 noncentrosymmetric, 2 centrosymmetric
    int32_t ILAUE = 0;                 // Laue class
    int32_t IUNIQ = 0;                 // unique axis: 0 none, 1 a, 2 b, 3 c
    int32_t IPOLA = 0;                 // polar directions
    int32_t IMULT = 0;                 // multiplicity of the general position
    int32_t NTYPE = 0;                 // atom types of the cell contents
    int32_t NSYMM = 0;                 // stored operators; operator 1 is the identity
    FArray<int32_t, 3, 3, 24> IRSYMM;  // IRSYMM(J,K,M): row J, column K of operator M
    FArray<float, 3, 24> TSYMM;        // TSYMM(J,M): translation of operator M
    int32_t NLATT = 0;                 // lattice translations, 1..4; the first is the null vector
    FArray<float, 3, 4> TLATT;         // TLATT(J,L): component J of centring vector L

};

// The part of a crystal-data record that the Patterson stages read.
inline HolvaCrystal holva_crystal_of(const CrysaRecord& r) {
    HolvaCrystal c;
    c.CELL = r.CELL;
    c.VOLUM = r.VOLUM;
    c.RRMAT = r.RRMAT;
    c.ICENT = r.ICENT;
    c.ILAUE = r.ILAUE;
    c.IUNIQ = r.IUNIQ;
    c.IPOLA = r.IPOLA;
    c.IMULT = r.IMULT;
    c.NTYPE = r.NTYPE;
    c.NSYMM = r.NSYMM;
    c.IRSYMM = r.IRSYMM;
    c.TSYMM = r.TSYMM;
    c.NLATT = r.NLATT;
    c.TLATT = r.TLATT;
    return c;
}

}  // namespace tormex

// The crystal data of the compound as every calculation sees them: CRYSA holds the numbers and
// CRYSB the texts. Both are filled from the crystal-data file by the loader and live for the whole
// process; a main program may change some members for its own sums (the map programs reduce the
// symmetry to P1) and the next load restores them.
//
// Code tables: ILATT 1..7 = P, A, B, C, I, F, R; ISYST 1..8 = triclinic, monoclinic,
// orthorhombic, tetragonal, trigonal (rhombohedral axes), trigonal (hexagonal axes), hexagonal,
// cubic; ILAUE 1..14 = -1, 2/m, mmm, 4/m, 4/mmm, -3 (rh), -3m (rh), -3, -3m1, -31m, 6/m, 6/mmm,
// m-3, m-3m; IPOLA 0 none, 1 x, 2 y, 3 xy, 4 z, 5 xz, 6 yz, 7 xyz, 8 along 111.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct CrysaRecord {
    FArray<float, 6> CELL;     // a, b, c (Angstrom), alpha, beta, gamma (degrees)
    FArray<float, 6> CELLSD;   // their standard deviations
    FArray<float, 6> RCELL;    // a*, b*, c* (1/Angstrom), alpha*, beta*, gamma* (degrees)
    float VOLUM = 0.0f;        // cell volume, Angstrom^3
    float WAVE = 0.0f;         // wavelength, Angstrom
    FArray<float, 10> CELALL;  // atoms of type t in the cell (formula count times Z)
    float AMOLW = 0.0f;        // molecular weight of the formula unit
    float ZET = 0.0f;          // Z
    int32_t NATSYM = 0;        // non-hydrogen atoms in the asymmetric unit
    int32_t NELEC = 0;         // electrons in the cell
    float F000 = 0.0f;         // F(000), anomalous scattering included
    float ABSMU = 0.0f;        // linear absorption coefficient, 1/cm
    int32_t ICENT = 0;         // 1 noncentrosymmetric, 2 centrosymmetric (inversion not stored)
    int32_t ILATT = 0;         // lattice type
    int32_t ISYST = 0;         // crystal system
    int32_t ILAUE = 0;         // Laue class
    int32_t IMULT = 0;         // multiplicity of the general position
    float AMULT = 0.0f;        // IMULT as a real
    float ASYMM = 0.0f;        // NSYMM as a real
    float ALATT = 0.0f;        // NLATT as a real
    float ASYMCL = 0.0f;       // ICENT * NLATT as a real
    int32_t NSYMC = 0;         // ICENT * NSYMM
    float ASYMC = 0.0f;        // NSYMC as a real
    int32_t IUNIQ = 0;         // unique axis: 0 none, 1 a, 2 b, 3 c
    int32_t IPOLA = 0;         // polar directions
    int32_t NTYPE = 0;         // atom types, at most 10
    int32_t NSYMM = 0;         // stored operators, at most 24; operator 1 is the identity
    FArray<int32_t, 3, 3, 24> IRSYMM;  // IRSYMM(J,K,M): row J, column K of operator M
    FArray<float, 3, 24> TSYMM;        // TSYMM(J,M): translation, fractions of the cell edges
    int32_t NLATT = 0;                 // lattice translations, 1..4; the first is the null vector
    FArray<float, 3, 4> TLATT;         // TLATT(J,L): component J of centring vector L
    FArray<float, 3, 3> FRAC2C;        // fractional to Cartesian (Angstrom)
    FArray<float, 3, 3> CART2F;        // Cartesian to fractional
    FArray<float, 3, 3> RRMAT;         // direct metric tensor, Angstrom^2
    FArray<float, 3, 3> SSMAT;         // reciprocal metric tensor, 1/Angstrom^2
    FArray<int32_t, 10> IZTYPE;        // atomic number of type t; 0 above NTYPE, -1 no element
};

struct CrysbRecord {
    FStr<16> SPGR;               // space-group symbol
    FStr<2> WAVEAT;              // radiation symbol (anode element)
    FArray<FStr<2>, 10> CELATY;  // element symbol of each atom type, blank when not named
};

TORMEX_SAVED(CrysaRecord, CRYSA);
TORMEX_SAVED(CrysbRecord, CRYSB);

}  // namespace tormex

// Work records of the crystal-data program: the cell quantities (CELTT), the radiation (WAVETT),
// the matrices of the cell (MATRIX) and the atom types of the cell contents (ATOMS). They carry
// values from one step of the program to the next until the crystal-data writer puts them into
// the crystal-data file; every other subsystem sees the crystal data through CRYSA and CRYSB,
// loaded from that file. The interpreted space group, the fifth work record, is SPACE of
// space_group_record.hpp.
//
// The atom-type index k (1..10) is the same everywhere: CRYSB.CELATY(k) names the element,
// CRYSA.CELALL(k) counts its atoms in the cell, and every per-type member of ATOMS holds data of
// that element.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Cell quantities. CELLDT holds the direct and the reciprocal cell in one array; its elements
// also have names of their own (the accessors below).
struct CelttRecord {
    FArray<float, 25> CELLDT;
    float AHEX = 0.0f;    // hexagonal a of a rhombohedral cell given on rhombohedral axes, else 0
    float CHEX = 0.0f;    // hexagonal c of that cell, else 0
    float ARHMB = 0.0f;   // rhombohedral a of an R lattice given on hexagonal axes, else 0
    float ALPRHM = 0.0f;  // rhombohedral alpha of that lattice, else 0
    float SIGV = 0.0f;    // standard deviation of the volume

    float& A() { return CELLDT(1); }  // a, b, c in Angstrom
    float& B() { return CELLDT(2); }
    float& C() { return CELLDT(3); }
    float& CA() { return CELLDT(4); }  // cosines of alpha, beta, gamma
    float& CB() { return CELLDT(5); }
    float& CC() { return CELLDT(6); }
    float& SA() { return CELLDT(7); }  // their sines
    float& SB() { return CELLDT(8); }
    float& SC() { return CELLDT(9); }
    float& ALPHA() { return CELLDT(10); }  // angles in degrees
    float& BETA() { return CELLDT(11); }
    float& GAMMA() { return CELLDT(12); }
    float& ASTR() { return CELLDT(13); }  // reciprocal lengths
    float& BSTR() { return CELLDT(14); }
    float& CSTR() { return CELLDT(15); }
    float& CASTR() { return CELLDT(16); }  // cosines of the reciprocal angles
    float& CBSTR() { return CELLDT(17); }
    float& CCSTR() { return CELLDT(18); }
    float& SASTR() { return CELLDT(19); }  // their sines
    float& SBSTR() { return CELLDT(20); }
    float& SCSTR() { return CELLDT(21); }
    float& ALPSTR() { return CELLDT(22); }  // reciprocal angles in degrees
    float& BETSTR() { return CELLDT(23); }
    float& GAMSTR() { return CELLDT(24); }
    float& V() { return CELLDT(25); }  // volume in Angstrom^3
};

// The radiation: the four wavelengths of the chosen anode and its index in the radiation table
// (1 Ag, 2 Mo, 3 Cu, 4 Fe, 5 Cr), which is also the column of the per-radiation element tables.
struct WavettRecord {
    float RLAMB1 = 0.0f;  // K-alpha-1, Angstrom
    float RLAMB2 = 0.0f;  // K-alpha-2
    float RLAMB3 = 0.0f;  // mean K-alpha, the working wavelength of the system
    float RLAMB4 = 0.0f;  // K-beta
    int32_t IWAVE = 0;
};

// Matrices of the cell, element (i, j) = row i, column j.
struct MatrixRecord {
    int32_t KEYORI = 0;        // 1: the crystal input gave an orientation matrix
    FArray<float, 3, 3> RR;    // that orientation matrix, row i from the i-th ORIN record
    FArray<float, 3, 3> SS;    // not used by the crystal-data program
    FArray<float, 3, 3> VV;    // fractional to Cartesian: upper triangular, a along x, b in xy
    FArray<float, 3, 3> WW;    // Cartesian to fractional, the inverse of VV
    FArray<float, 3, 3> XX;    // direct metric tensor
    FArray<float, 3, 3> YY;    // reciprocal metric tensor, the inverse of XX
};

// The atom types of the cell contents with their element data (k = 1..NUMATO, at most 10).
// Not the atom file of the same type word.
struct AtomsRecord {
    int32_t NUMATO = 0;              // number of atom types
    FArray<float, 10> ATCNT;         // atoms of type k per formula unit
    FArray<int32_t, 10> IATCNT;      // ATCNT(k) as a whole number: INT(ATCNT(k) + 0.5)
    int32_t IFORM = 0;               // Z, formula units per cell, as a whole number
    std::string z_read_from;         // the item and file Z was last read from ("ZERR of a.ins"); empty when typed
    FArray<float, 10> ATWT;          // atomic weight
    FArray<int32_t, 10> IATNO;       // atomic number (1 for D and T)
    FArray<float, 10> RADIUS;        // radius of the first radius column, Angstrom
    FArray<float, 10> COVRAD;        // covalent radius
    FArray<float, 10> ATRAD;         // atomic radius
    FArray<float, 9, 10> SCTCOF;     // a1, b1, a2, b2, a3, b3, a4, b4, c
    FArray<float, 10> DFP;           // f' for the radiation
    FArray<float, 10> DFDP;          // f'' for the radiation
    FArray<float, 10> ABSCO;         // mass absorption coefficient, cm^2/g
    FArray<int32_t, 10> IATCEL;      // atoms of type k in the cell, whole number
    float ABSLIN = 0.0f;             // linear absorption coefficient, 1/cm
    float DCALC = 0.0f;              // calculated density, g/cm^3
    float F0002 = 0.0f;              // F(000) from the scattering-factor coefficients
    float AMOL = 0.0f;               // not used by the crystal-data program
};

TORMEX_SAVED(CelttRecord, CELTT);
TORMEX_SAVED(WavettRecord, WAVETT);
TORMEX_SAVED(MatrixRecord, MATRIX);
TORMEX_SAVED(AtomsRecord, ATOMS);

}  // namespace tormex

// Element data of the crystal-data program: atomic number, weight and radii by element symbol,
// and by atomic number the form-factor coefficients, the anomalous-dispersion terms and the mass
// absorption coefficient for one of the five radiations (1 Ag, 2 Mo, 3 Cu, 4 Fe, 5 Cr K-alpha).
// The look-ups keep no state and write no messages.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The constant tables, generated from published data by scripts/generate_element_tables.py
// (element_data.cpp names the sources). Element Z is at index Z, radiation J at index J.
namespace element_data {
// Chemical symbols in upper case, a one-letter symbol followed by a blank: Z = 1..100, then
// D (101) and T (102).
extern const FArray<FStr<2>, 102> ASYM;
extern const FArray<float, 102> AWGT;  // atomic weight, g/mol
extern const FArray<float, 102> ARAD;  // element radius, Angstrom
extern const FArray<float, 102> COVR;  // covalent radius, Angstrom
extern const FArray<float, 102> ATOR;  // atomic radius, Angstrom
extern const FArray<float, 100, 5> SCFCO;  // SCFCO(Z, i): a1, b1, a2, b2, a3 (zeros for Z 99, 100)
extern const FArray<float, 100, 4> SCFC1;  // SCFC1(Z, i): b3, a4, b4, c (zeros for Z 99, 100)
extern const FArray<float, 100, 5> DLFPO;  // DLFPO(Z, J): f' for radiation J
extern const FArray<float, 100, 5> DFPPO;  // DFPPO(Z, J): f'' for radiation J
extern const FArray<float, 100, 5> ABSCO;  // ABSCO(Z, J): mu/rho in cm^2/g; 2000.0 marks no value
}  // namespace element_data

// Element data by symbol (two upper-case characters, exact). D and T give atomic number 1.
// An unknown symbol gives IERRX = 1 and zeros in every other output.
void CDATWT(const FStr<2>& ASYMB, float& ATWT, int32_t& IATNO, float& RADIUS, float& COVRAD,
            float& ATRAD, int32_t& IERRX);

// a1, b1, a2, b2, a3 of element IZ (1..100) into F(1..5).
void CDSFC0(int32_t IZ, FSpan<float> F);

// b3, a4, b4, c of element IZ (1..100) into F(1..4).
void CDSFC1(int32_t IZ, FSpan<float> F);

// f' of element IZ (1..100) for radiation J (1..5).
void CDSFD1(int32_t IZ, int32_t J, float& DELFP);

// f'' of element IZ (1..100) for radiation J (1..5).
void CDSFD2(int32_t IZ, int32_t J, float& DELFPP);

// mu/rho of element IZ (1..100) for radiation J (1..5). A heavy element without a value of
// its own takes its nearest neighbour's: KEND is then that neighbour's atomic number, else 0.
void CDABSC(int32_t IZ, int32_t J, float& ABSC, int32_t& KEND);

}  // namespace tormex

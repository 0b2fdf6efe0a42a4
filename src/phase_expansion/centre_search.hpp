// Search for a centre of symmetry in the partial structure of the atom file ATOMS.
//
// The atoms are expanded over the centring vectors and the stored operators into the cell
// contents (at most 400 positions); position 1 paired with each position of similar atomic number
// gives a trial centre, and a trial holds when every position finds an unpaired partner of
// similar atomic number at its image through the centre, within 0.2 Angstrom along each axis.
#pragma once

#include <cstdint>

#include "phase_expansion/difta.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;
struct GelmorSettings;
struct GelmorAtoms;

inline constexpr int32_t kMaxCentrePositions = 400;

// Work record of one search, made by LOCCEN and handed to its steps.
struct Locpc1Record {
    FArray<float, 3, kMaxCentrePositions> XY;   // positions, coordinates in (-0.5, 0.5]
    FArray<int32_t, kMaxCentrePositions> NIZ;   // atomic number of each position
    FArray<int32_t, kMaxCentrePositions> NDEL;  // 1 when paired in the current trial
    FArray<float, 3> SYMXYZ;                    // image of the position being paired
    FArray<float, 6> DLIM;                      // 0.2 Angstrom as fractions, then 1 - those
    FArray<float, 3> CEN2;                      // twice the trial centre, in (-0.3, 0.7]
};

// KEY < 1 and a non-centrosymmetric treatment (DIFTA.IICENT != 2): reads ATOMS (the settings'
// unit) into the run's atom list and searches in the cell and symmetry of the crystal data, in P1 when the settings treat the data so; on
// success CENTER = the centre (fractions) and KEY = 1, otherwise KEY stays and CENTER holds no
// meaning. A missing ATOMS ends the run ("No ATOMS file found").
void LOCCEN(const DiftaRecord& DIFTA, const GelmorSettings& settings, const CrysaRecord& crystal, GelmorAtoms& atoms,
            int32_t& KEY, FSpan<float> CENTER);

}  // namespace tormex

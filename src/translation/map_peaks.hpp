// The peak search of the three-dimensional translation map: the map file is swept section by
// section through a ring of three sections; every grid point above its 18 nearest neighbours and
// the running threshold is placed between the grid points by a least-squares paraboloid through
// the 19 values, merged with a listed peak that coincides with it under the map's lattice
// translations, and kept in a list of at most 100 that is cut back to the 50 highest whenever it
// fills. The highest peaks, down to half the highest, become the candidate shifts of PIEK.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "runtime/farray.hpp"
#include "translation/translation_records.hpp"

namespace tormex {


inline constexpr int32_t kTranslationPeakListSize = 1020;  // capacity of the peak list
inline constexpr int32_t kTranslationRingSize = 30000;     // 16-bit values of the section ring

// The place and height of a candidate from the 19 values B (the table of kPeakNeighbours): the
// shifts in grid steps (all 0 when F is 0 or one of them would exceed a step), and the height, the
// larger of the grid value and the fitted top, which is capped at 1.05 times the grid value.
struct TranslationPeakFit {
    float DELTAX = 0.0f, DELTAY = 0.0f, DELTAZ = 0.0f;
    float height = 0.0f;
};
TranslationPeakFit translation_peak_fit(FSpan<const float> B);

// PKSRT: the peaks of the map into X(1..4, 1..NPIC) (x, y, z as fractions of the map cell, not
// brought into the cell, and the height in map units), highest first; MAXAT is the capacity of X.
// Reads S.DMPIC, S.NPIC and S.NSIZE (the list keeps 2 NSIZE entries); writes S.NPIC and S.LEVEL
// (the last threshold). Peaks are merged across the lattice translations of the map cell (its
// reciprocal cell scales the merge window); the process's crystal data must hold the map cell too,
// for the lattice translations themselves.
void PKSRT(const CrysaRecord& map_cell, SeartaRecord& S, FSpan2<float> X, int32_t MAXAT, const FourierMap& map);

// SEART: reads the map file of the translation map (on the unit of the settings), searches its
// peaks with SEARTA, deletes the file and hands the peaks down to half the highest (at most 50) to
// PIEK, with the end mark behind the last; the last threshold of the search goes to the hand-over.
// map_cell: the crystal data of the map cell, as for PKSRT.
void SEART(const KimbraSettings& settings, const CrysaRecord& map_cell, SeartaRecord& SEARTA, PiekRecord& PIEK,
           KimbraHandOver& hand_over);

}  // namespace tormex

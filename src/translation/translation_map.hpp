// The three-dimensional translation map of a group without a polar axis: the coefficients of
// BINFFT, indexed in the transformed cell that the coefficient step leaves in COTRA.CELLN, are
// transformed by the Fourier program's transform in that cell without symmetry (with the centring
// (1/2, 1/2, 0) for the class 4/mmm, whose translation function repeats so), and the map is
// searched for its peaks into PIEK, under the lattice translations of that cell.
#pragma once

#include <cstdint>

#include "fourier/fourier_map.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct CotraRecord;
struct KimbraHandOver;
struct KimbraSettings;
struct KimbraUnits;
struct PiekRecord;
struct SeartaRecord;

// Bound (exclusive) of (NX + 2)(NZ + 2): three such sections fill the ring of the peak search.
inline constexpr int32_t kTranslationSectionBound = 10000;

// The grid of the translation map for the cell edges CELL(1..3) and the index limits MH: counts
// from 2 MH + 2 at a spacing of 0.9 of the finest, fitted to the transform (NZ even, factors 2, 3
// and 5 only), coarsened while NX exceeds 250 or (NX + 2)(NZ + 2) reaches KUSER1, and MH lowered
// where the grid cannot sample it; every pass of the rule is listed. Gives the last spacing.
float translation_grid(FSpan<const float> CELL, int32_t KUSER1, Vec3i& MH, Vec3i& NPP);

// FFTRIN: the map range (the whole cell), the grid and index limits of FFTDA by the rule above
// for the edges of the map cell, and BINFFT (for reading), BINBIG and FMAPT opened on the run's
// units.
void FFTRIN(const CrysaRecord& map_cell, int32_t KUSER1, const KimbraUnits& units);

// The crystal data of the translation map's cell: the crystal's, with the cell of COTRA (and its
// reciprocal cell, metric and frame), P1 with, for the class 4/mmm, the repeat (1/2, 1/2, 0) as a
// lattice translation.
CrysaRecord translation_map_cell(const CrysaRecord& crystal, const CotraRecord& COTRA);

// FFTRIN and the transform into FMAPT of the translation map (map type 5, a whole map) in the map
// cell; gives the map.
FourierMap translation_map_transform(const KimbraSettings& settings, const CrysaRecord& map_cell, const CotraRecord& COTRA);

// D3FOUR: the transform above and its peak search (SEART) into PIEK; the pass's map type is the
// translation map's from here on (the hand-over's).
void D3FOUR(const KimbraSettings& settings, const CrysaRecord& map_cell, const CotraRecord& COTRA, SeartaRecord& SEARTA,
            PiekRecord& PIEK, KimbraHandOver& hand_over);

}  // namespace tormex

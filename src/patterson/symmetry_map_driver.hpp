// The candidate heavy-atom positions with which HOLVA's set search starts. Normally they are the
// peaks of the symmetry minimum-function map over the Harker operations, each kept once under the
// symmetry of the space group, the permitted origin shifts and the inversion. In the P1 method
// they are the Patterson vectors themselves, each with its images under the Patterson symmetry.
#pragma once

#include <cstdint>

#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/symmetry_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Entries of the candidate list (and peaks asked of the symmetry-map search).
inline constexpr int32_t kCandidatePeaks = 250;
// Images listed per Patterson vector in the P1 method.
inline constexpr int32_t kImagesPerVector = 12;
// Images of Patterson vectors closer than this (Angstrom) are one candidate.
inline constexpr float kImageCoincidence = 0.05f;
// Added to the number of the Patterson vector in the fifth value of a P1 candidate.
inline constexpr float kVectorNumberMark = 0.01f;

// The diagonal (Angstrom) of one cell of the grid NXYZ(3) over the cell edges a, b, c of the
// crystal data, taken as if the axes were at right angles.
float grid_cell_diagonal(const HolvaCrystal& crystal, FSpan<const int32_t> NXYZ);

// Removes in place every peak of the 5-value list XP(5, NP) that repeats an earlier kept one under
// the operations of the space group with the inversion and the centring, after any permitted
// origin shift of ORIGNS (and a move along a polar axis), within the grid-cell diagonal of the map
// grid NXYZ the peaks come from. The kept peaks close up in order; NP becomes their number.
void DELPKO(const HolvaCrystal& crystal, FSpan<float> XP, int32_t& NP, FSpan<const int32_t> NXYZ,
            const OrignsRecord& ORIGNS);

// The P1 candidate list from the Patterson vectors VP(4, NVPS) (x, y, z, height in map-file
// units): for each vector in order its images R v and -R v over the stored operations (no
// translations, no centring, at most 12), each entered with the vector's height on the stored
// scale PATADD + SC2DEK h (vector 1, the origin, keeps its mark 30254) and the vector number plus
// 0.01. When the next vector's images would no longer fit into the 250 entries, and after the last
// vector, images within 0.05 Angstrom of an earlier kept one are removed; if the list is still too
// full, the remaining vectors are not taken. XP holds at least 250 columns of 5.
void vector_image_candidates(const HolvaCrystal& crystal, FSpan2<const float> VP, int32_t NVPS, float SC2DEK,
                             float PATADD, FSpan2<float> XP, int32_t& NOP);

// What the candidate list of the run reads: the crystal data, the P1 method, the stored map in the
// symmetry map's read-out mode, the permitted origin shifts, the Patterson vector list and the
// scale with the limit PLIM.
struct SymmetryMapInputs {
    const HolvaCrystal& crystal;
    bool P1METH = false;
    const StoredMapReadout& map;
    const OrignsRecord& ORIGNS;
    const PatpksRecord& PATPKS;
    const PatdatRecord& PATDAT;
};

// The candidate list of the run: NOP entries in XP(5, 250) (x, y, z, height on the stored scale,
// 0 or in the P1 method the vector number plus 0.01). On the symmetry-map road it computes the map
// (the box, the store, the Harker table listed on the auxiliary listing, the map itself, with two
// screen lines), takes its peaks at or above PATDAT.PLIM, highest first, and removes the repeated
// ones. symmetry_map: the run's symmetry-map work, made whole here (its layout and Harker table)
// on the symmetry-map road and left alone in the P1 method. map: the run's stored map, which
// in.map reads; the symmetry map takes the room of its table behind the stored values.
void SYMMPK(FSpan2<float> XP, int32_t& NOP, SymmetryMapWork& symmetry_map, const SymmetryMapInputs& in,
            StoredMap& map);

}  // namespace tormex

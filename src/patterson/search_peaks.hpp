// The peak list of the heavy-atom set search: the multiplicity factor of every peak of the
// symmetry minimum-function map, with the peaks near a special position moved onto it (OCCUPA),
// and the one-atom start sets taken from the peaks when the search ends at one heavy atom (POS1S).
//
// Peak tables hold 5 reals per peak, one column each: fractional x, y, z; the height on the
// stored-map scale; the multiplicity factor (1.0 on a general position, 1/m on a site of order m)
// or, when the Patterson peaks are interpreted directly, the number of the Patterson vector + 0.01.
#pragma once

#include <cstdint>

#include "patterson/holva_setup.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Peaks whose multiplicity factor is below this are locked onto their special position.
inline constexpr float kLockInFactor = 0.99f;
// A lock-in that moves a peak farther than this (Angstrom) is reported on the listing.
inline constexpr float kLockInReport = 0.1f;

// For the peaks n = 1..NX of X1: unless SPGP1 (the peaks are Patterson vectors, no symmetry map),
// X1(5, n) becomes the peak's multiplicity factor and a peak of factor below 0.99 is moved onto
// the mean of its symmetry images within 0.7 A, with two listing lines when the move exceeds
// 0.1 A; then the five values are copied into X2(., n). Heights are never changed; the peaks of
// X1 after NX are neither read nor written.
void OCCUPA(const HolvaCrystal& crystal, bool SPGP1, FSpan2<float> X1, FSpan2<float> X2, int32_t NX);

// One-atom candidate sets from the peaks 1..NP of XP (highest first), in X (85 x 30) ranked by
// height + weight (30254 - PLIM), best first; NSETSX their number. A peak of weight at or above
// HEAVYN + 0.001 is passed over. Once a peak standing for a whole atom (weight above 0.99) or for
// the whole heavy-atom content has been taken, the height limit becomes min(PLIM, halfway between
// PATAD and that peak's height) and the first later peak below it ends the scan.
void POS1S(FSpan2<const float> XP, int32_t NP, FSpan2<float> X, int32_t& NSETSX, const PatdatRecord& PATDAT,
           const ElemaRecord& ELEMA);

}  // namespace tormex

// The value of the orientation search's Patterson map store at any interatomic vector, for the
// inner loop of the rotation scan: the vector is reduced into the cell around the origin, folded
// into the stored box by the Patterson symmetry the box was laid out for (its layout's KLAUE), and
// read from at most eight grid points. Values are stored integers over 99: the scaled map plus the
// offset. The mode is the caller's, handed as a value (the scan cycle sets it).
//
// Retrieval modes (ITPL):
//   2      the largest of the eight corners of the grid cell that holds the vector;
//   4      the four-point value of the nearest grid point and its far neighbours along the three
//          axes, but not below the mean of the four;
//   other  trilinear interpolation (8 in the scan).
// No length test and no failure: a vector no longer than the store's VMAXDE lands inside the box
// or on its faces; an index that would leave the box is held on its face in every mode.
#pragma once

#include <cstdint>

#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The map laid out by D in ITAB at ARG(1..3) (fractional, any size) in mode ITPL, folded by the
// symmetry code of D.
float patterson_store_lookup(const DekdatRecord& D, FSpan<const int16_t> ITAB, FSpan<const float> ARG, int32_t ITPL);

struct PattersonStore;

// The same on the orientation search's store S, in mode ITPL.
void RDOUT(const PattersonStore& S, int32_t ITPL, FSpan<const float> ARG, float& FUNF);

}  // namespace tormex

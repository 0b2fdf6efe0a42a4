// The model input of the translation verification: one placed model of the translation search
// read from the file of placed sets, refused when the verification cannot hold it, and handed on
// as Cartesian coordinates about its centroid with its atomic numbers.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;
struct FragmentAtoms;
struct ModelInputState;

// Reads the set at which unit IATOMS stands (header to END) into the atom list A, and takes it to
// Cartesian coordinates with the crystal data's cell (its count: the
// set's atoms); st counts the sets read. Gives ISUMZ, the sum of the atomic numbers. A set of one
// atom, of more than 213, or with an atom of no element is refused with its reason and " DUNSEL
// is bypassed" on the listing: CARXIN, XYZTIN and IZATOM are left as they were and ISUMZ is 0.
// Otherwise CARXIN(3, n) = the Cartesian coordinates (A) about the centroid (also left in the
// atom list), XYZTIN = the negative centroid (fractional), IZATOM = the atomic numbers. A set
// without atoms, or any fault of the atom file, ends the run in the atom-file reader.
int32_t MODSIN(const CrysaRecord& crystal, ModelInputState& st, FragmentAtoms& A, int32_t IATOMS, FSpan2<float> CARXIN,
               FSpan<float> XYZTIN, FSpan<int32_t> IZATOM);

}  // namespace tormex

// Records of the geometric checks and the fragments: the angle record of one centre atom, the code
// of a bond of a fragment to its own image, and a Patterson peak's shortest vector. Their tables in
// the blank record are the views of overlay_views.hpp.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The angles at one centre atom: first neighbour, second neighbour and the angle in whole degrees
// (1 to 180) of entry M. Written by the geometry step, read by the geometric check.
struct XxangRecord {
    FArray<int32_t, 64> KANG;
    FArray<int32_t, 64> LANG;
    FArray<int32_t, 64> KLANG;
};
TORMEX_SAVED(XxangRecord, XXANG);

// The code of a bond of fragment n between atom I and an image of atom J, as the structure output
// decodes it: n = code / 250000, min(I, J) = (code mod 250000) / 500, max(I, J) = code mod 500.
int32_t self_bond_code(int32_t NOFRAG, int32_t I, int32_t J);

// A Patterson peak reduced into -0.5..0.5 against the first lattice translation (XS) and its
// vector length: the shortest over all lattice translations.
float patterson_vector(FSpan<const float> peak, FSpan<float> XS);

}  // namespace tormex

// The reflection store: the one in-memory list of observed reflections that every step works on
// after the merge.
//
// Entry i is FBINX(1..6, i). Slots 1 to 3 hold the merged reflections: the packed code of the
// unique representative (Friedel mates and all rotation equivalents share it), F and sigma(F),
// in strictly ascending code, closed by the sentinel (0, -1, 0); so at most 99999 unique
// reflections. Slots 4 to 6 are free work values: the merge keeps its list of accepted input
// reflections in a list of its own that grows with the file, since the files of current
// diffractometers hold far more records than unique reflections. The merge fills the store once
// per process.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t MBINX = 100000;

struct XbinxRecord {
    FArray<float, 6, MBINX> FBINX;
};

TORMEX_SAVED(XbinxRecord, XBINX);

}  // namespace tormex

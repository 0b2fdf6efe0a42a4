// Look-ups of the partners of a reflection for the figures of merit of the symbolic-addition
// solutions: is a triple in the reflection table of the phase expansion, which row is it, and how
// does its phase relate to the phase stored for that row. Both read the address table of DIFTA
// through look_up_reflection and change nothing.
//
// Results: the address IADR is the row (1..4095) of the reflection table, or -1 when the triple
// lies outside the index box, packs to 0 or beyond MCT, or has an empty address entry. The shift
// code is +c when the triple is the equivalent entered for its packed index and -c when it is that
// equivalent's Friedel opposite (its phase changes sign); c (1..8) is the phase-shift class, the
// index of SINCOS.IDEG. When the address is -1 the shift code keeps the value it had.
#pragma once

#include <cstdint>

#include "phase_expansion/difta.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The triple H - K, component by component IH(i) - IK(i): address IADR, shift code ISHMK.
void GENERP(const DiftaRecord& DIFTA, FSpan<const int32_t> IH, FSpan<const int32_t> IK, int32_t& IADR, int32_t& ISHMK);

// The triple IHKL itself: shift code ISHIFT, address IADR.
void GENERQ(const DiftaRecord& DIFTA, FSpan<const int32_t> IHKL, int32_t& ISHIFT, int32_t& IADR);

}  // namespace tormex

// The vector-length window of the translation verification: which atom pairs of a placed model
// give Patterson vectors (those at least 0.7 A and at most VMAX apart inside the model), with VMAX
// lowered when more pairs pass than the vector set has room for under the group's operations.
//
// Pairs (J, K), J < K, are numbered 1, 2, ... in the order J = 1..NAT-1, K = J+1..NAT; the model
// vector set uses the same numbering.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CaratpRecord;
struct CrysaRecord;

// Fills LALLOW(1..number of pairs) for the model in CARATP.CARXYZ (its first NAT atoms) and may
// lower VMAX, which then holds for the later models of the run. VMAX -99.0 on return: the model cannot
// be handled (its pairs or its vectors do not fit; the listing says so) and the run is bypassed.
void VECLCO(const CrysaRecord& crystal, const CaratpRecord& CARATP, int32_t NAT, FSpan<bool> LALLOW, float& VMAX);

// 1 when the Cartesian positions XC1 and XC2 (Angstrom) are at most DMIN apart, DOUT then their
// distance; 0 otherwise (DOUT holds no distance).
int32_t ISELFC(FSpan<const float> XC1, FSpan<const float> XC2, float DMIN, float& DOUT);

}  // namespace tormex

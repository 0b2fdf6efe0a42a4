// Reflection-index symmetry: resolution, systematic absences, equivalent indices, epsilon
// factors, the unique code of a set of equivalents and the restriction of the phase.
//
// The space group comes from CRYSA. The equivalent of H under operator J is the row vector H
// times the rotation of J. HKLEX1, HKLEXS and HKLEXT keep tables made at their first call after
// the crystal data were loaded (the full space group of the compound must be loaded then, not the
// P1 reduction of the map programs) and rebuild them only after the next load.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct CrysaRecord;

// Rotation copy of HKLEX1.
struct Hklex1State {
    FArray<float, 3, 3, 24> RSYMM;
    bool IRSW = false;
    int32_t load = -1;  // the crystal-data load the copy was made from
};
TORMEX_SAVED(Hklex1State, hklex1_state);

// Rotation copy of HKLEXS.
struct HklexsState {
    FArray<float, 3, 3, 24> RSYMM;
    bool IRSW = false;
    int32_t load = -1;
};
TORMEX_SAVED(HklexsState, hklexs_state);

// HKLEXT's table of the operators that carry a translation.
struct HklextState {
    int32_t NST = 0;
    FArray<int32_t, 3, 3, 24> KSYMM;
    FArray<float, 3, 24> TT;
    bool IRSW = false;  // table built
    bool SKIP = false;  // nothing to test: every reflection is allowed
    int32_t load = -1;
};
TORMEX_SAVED(HklextState, hklext_state);

// Packed codes stand for a triple only inside this range (k, l in -99..100, h from -99; h up to
// 418 keeps the code exact in a real).
bool packable_triple(float h, float k, float l);

// STL2 = (sin(theta)/lambda)^2, STL = sin(theta)/lambda, in the cell of the crystal data given or
// of those loaded.
void HKLSTL(const CrysaRecord& crystal, FSpan<const float> HKL, float& STL, float& STL2);
void HKLSTL(FSpan<const float> HKL, float& STL, float& STL2);

// KEND -1 when the lattice centring extinguishes the reflection, else 0.
void HKLAXT(FSpan<const float> HKL, int32_t& KEND);

// KEND -1 when a screw axis or glide plane extinguishes the reflection, else 0. The centring is
// not considered: callers test HKLAXT first.
void HKLEXT(FSpan<const float> HKL, int32_t& KEND);

// The NSYMM equivalents of H into HKLX(3, 24); column 1 is H itself (H may be that column).
// Columns above NSYMM are not touched.
void HKLEX1(FSpan<const float> HKL, FSpan2<float> HKLX);

// Marks of repeats (K) and Friedel opposites (-K) among the equivalents, and the epsilon
// factors: IEPS2 in the centrosymmetric point group, IEPS in the group itself.
void HKLEX2(FSpan2<const float> HKL, FSpan<int32_t> IDHKL, int32_t& IEPS, int32_t& IEPS2);

// The packed code of the greatest equivalent (with SWITCH also over the Friedel opposites), the
// code that every member of the set of equivalents shares.
void HKLEXS(bool SWITCH, FSpan<const float> HKL, float& HCODE);

// Phase restriction: 1 none, 2..9 the restricted pair of phases, -1 no valid restriction; under
// the operators of the crystal data given (a program that has moved its origin passes its own
// copy) or of those loaded.
int32_t IPHFIX(const CrysaRecord& crystal, FSpan<const float> HKL);
int32_t IPHFIX(FSpan<const float> HKL);

}  // namespace tormex

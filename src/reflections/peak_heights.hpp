// Expected heights of atomic peaks in a Fourier map of the measured data on the absolute scale,
// per atom type and for five isotropic B values around the Wilson B, and the systematically
// absent reflections that add to them.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The saved state of WRPEAK for the process.
struct WrpeakState {
    int32_t NCALL = 0;               // 0 before the first call, 1 accumulating, 2 table made
    FArray<int32_t, 100, 2> NWRP;    // per shell of 0.01 in sin(theta)/lambda: observed, others
    float STLPH = 0.0f;              // limit of the sums
    FArray<float, 5, 10> FHSUM;      // sum over merged reflections of f_J exp(-B_I s^2) / eps
    FArray<float, 5, 10> FHSYS;      // the same over the systematically absent reflections
    FArray<int32_t, 111> ISYSAR;     // absent reflections per class code 100[h] + 10[k] + [l]
    FArray<int32_t, 3> IKSYS;        // scan flags handed to SYSEX
    int32_t INREPS = 0;              // merged reflections within STLPH with epsilon > 1
    float FMULTT = 0.0f;             // 2 NSYMM NLATT
};
TORMEX_SAVED(WrpeakState, wrpeak_state);

// Scans the rows or zones that IKSYS selects (h >= 0; a zero flag holds that index at 0) for
// reflections that screw axes and glide planes make absent (the lattice centring's absences are
// not counted) up to s = min(STLPH, 0.9 STLMAX), and adds them to ISYSAR by class and to FHSYS
// (trial B I, atom type J). IKSYS holds 3 flags, FHSYS is 5 x 10, ISYSAR holds 111 counts.
void SYSEX(FSpan<const int32_t> IKSYS, FSpan2<float> FHSYS, FSpan<int32_t> ISYSAR, float STLPH);

// KEY <= 0: counts the reflection in FCALCA (STL, FOBS, SIG) as observed (F > 2 sigma) or not in
// its shell. KEY > 0 (the number of accepted reflections): makes, stores (RECYXX.BFAC, PHFAC)
// and prints the table from the merged store. Once the table is made every call returns at once.
void WRPEAK(int32_t KEY);

}  // namespace tormex

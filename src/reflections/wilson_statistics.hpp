// Wilson statistics: per shell of (sin(theta)/lambda)^2 the observed intensity over the
// intensity that the cell contents give on average, and (after a structure-factor pass) a 7 x 7
// table by resolution and by the normalised amplitude Ep of the known partial structure.
//
// Shell K (1..9) takes the reflections with 10 STL2 / STLMAX^2 in K-1 .. K; shell 9 also takes
// everything beyond. Bin I of the 7 x 7 table takes the reflections whose resolution coordinate
// 8 (STL2 / STLMAX^2)^1.5 lies in I-1 .. I+1, bin J likewise in the Ep coordinate 8 N(Ep), N the
// cumulative distribution of normalised amplitudes; neighbouring bins overlap by half.
//
// The accumulators are armed, not cleared, by a reset: the next adding call clears them before
// it adds.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct WilsRecord {
    FArray<int32_t, 9> NOW;     // reflections per shell
    FArray<int32_t, 9> NUW;     // of them unobserved (FOBS < 5 SIG)
    FArray<float, 9> AW;        // sum of observed over expected intensity
    FArray<float, 9> AAW;       // sum of calculated (known part + random rest) over expected
    FArray<float, 9> BW;        // sum of STL2
    FArray<int32_t, 7, 7> NOV;  // per bin (resolution, Ep): reflections
    FArray<int32_t, 7, 7> NUV;  // of them unobserved
    FArray<float, 7, 7> VA;     // sum of FOBS^2 / TUMF2
    FArray<float, 7, 7> VB;     // sum of FP^2 / TUMF2
    FArray<float, 7, 7> VC;     // sum of TUMF2R / TUMF2
    FArray<float, 7, 7> VS;     // sum of STL2
    float FHMN = 0.0f;          // sum of the known part's share of the scattering power
    float BPMAX = 0.0f;
    float BPMIN = 0.0f;
    float BRMAX = 0.0f;
    float BRMIN = 0.0f;
    float BPINP = 0.0f;         // Bp of the pass (after the merge: the overall B)
    float BRINP = 0.0f;         // Br of the pass
    float EPMAX = 0.0f;
    float EPMIN = 0.0f;
};
TORMEX_SAVED(WilsRecord, WILS);

// The saved values of the two adding routines; their flags are independent.
struct WilsinState {
    bool SWIL = false;  // collecting since the last reset
    float STLM2 = 0.0f;
    float FNRF1 = 8.0f;
    float FNRS3 = 10.0f;
};
TORMEX_SAVED(WilsinState, wilsin_state);

struct WilsimState {
    bool SWIL = false;  // the merge statistics have begun
    float STLM2 = 0.0f;
    float FNRS3 = 10.0f;
};
TORMEX_SAVED(WilsimState, wilsim_state);

// KEY 999 arms a new pass; any other KEY adds the reflection held in FCALCA (equivalents in
// HKLX, FOBS, SIG, FP, STL2, ISS set; the FCALX tables built for the current BP and BR). Sets
// FCALCA.EPSIL.
void WILSIN(int32_t KEY);

// Adds the reflection held in FCALCA to the merge statistics (HKLX(.,1), FOBS, SIG, STL, STL2
// set). Sets FCALCA.ISS, EPSIL and HKLX, leaves the normalised intensity in FCALCA.FOBS, and
// sets the WILSON code to -1 on the first call of the process.
void WILSIM();

}  // namespace tormex

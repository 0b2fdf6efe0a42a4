// The significance step after every scan cycle: the rotation map of the cycle read back, every
// minimum-function value turned into its significance (hundredths of a standard deviation above
// the function's mean over the whole scan), and the (A, B, C) points whose first function reaches
// a cut that rises with the best row read so far kept in the point list.
#pragma once

#include <cstdint>

namespace tormex {

struct ModelSearch;

// The significance of the value V of a minimum function of mean AAA and spread SSS (SSS >= 1):
// 100.1 (V - AAA) / SSS in single precision, truncated toward zero, negative results as 0.
int32_t map_significance(int32_t V, float AAA, float SSS);

// The cut with which the first scan run of a model starts: 200 when the program chose the scan
// sets (MPARIN <= 0), 0 when the control data gave them; NPOINT / 20 for a scan of fewer than
// 1000 points either way.
int32_t first_run_cut(int32_t MPARIN, int32_t NPOINT);

// MAPSIG: reads the model's rotation map from its start for the sets 1..MPAR of SCANDA (those it
// holds), overwrites SCANDA.LMINC with the significances of each row and SCANDA.MM, MMM with the
// functions of the set, builds the point list (NPKS, NPIK, APIK, BPIK, CPIK, ISIG, ISIG3, MMM3,
// IMIN) and empties the scan-set table (MPAR = 0). Reads NRUN, MPARIN, NPOINT, AAA, SSS and the
// print level SCANDA.IPRSIG; SWPRI lists the parameters of each set.
void MAPSIG(bool SWPRI, ModelSearch& work);

}  // namespace tormex

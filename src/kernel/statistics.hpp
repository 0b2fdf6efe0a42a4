// Statistics of normalised structure factors: the error function by table, the Sim weight and
// the expected E squared between two bounds.
#pragma once

#include <cstdint>

namespace tormex {

// erf(X) by linear interpolation in a table at steps of 0.1; exactly 1.0 from X = 3 on. The
// interpolation point lies 1.0E-6 above X. A negative X gives -ERFU(-X).
float ERFU(float X);

// The Sim weight I1(Q)/I0(Q): a cubic up to Q = 5, a straight line above (not capped at 1).
float SIMW(float Q);

// Expected E^2 of an amplitude between E1 and E2; ITYP 0 for an unrestricted phase, any other
// value for a restricted one.
float E2EXP(int32_t ITYP, float E1, float E2);

}  // namespace tormex
